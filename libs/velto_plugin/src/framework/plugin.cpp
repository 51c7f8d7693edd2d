/*
 * A process-wide flag that logging setup has run; release and acquire make earlier writes visible
 * to any thread that sees it set.
 */
#include "velto_plugin/framework/plugin.hpp"

#include <atomic>

namespace velto_plugin::framework {

namespace {
std::atomic<bool> logging_done{false};
}

void mark_logging_initialised() { logging_done.store(true, std::memory_order_release); }
bool logging_initialised() { return logging_done.load(std::memory_order_acquire); }

} // namespace velto_plugin::framework
