#pragma once
// This process's operator new and delete are replaced (counting_allocator.cpp): allocations made by a
// thread while it counts are tallied. The plug-in binary's operator new resolves to the same functions.

namespace counting_allocator {

// Starts counting on the calling thread, from zero.
void start();
// Stops counting on the calling thread; returns the allocations made since start().
long stop();
// The allocations made since start() so far, without stopping.
long counted();

} // namespace counting_allocator
