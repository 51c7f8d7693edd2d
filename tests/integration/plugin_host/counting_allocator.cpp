// A replacement of the global allocation functions that counts. It lives in a file of its own so the
// compiler never sees a delete of ours inlined next to a call of its builtin new: it would take the two
// for a mismatched pair, though both sides are malloc and free here.
#include "counting_allocator.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
thread_local bool counting = false;
std::atomic<long> allocations{0};
} // namespace

namespace counting_allocator {

void start() {
    allocations = 0;
    counting = true;
}

long stop() {
    counting = false;
    return allocations.load();
}

long counted() { return allocations.load(); }

} // namespace counting_allocator

void* operator new(std::size_t size) {
    if (counting) allocations.fetch_add(1);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
