#pragma once
// The keys a VST3 host hands to the plug view (IPlugView::onKeyDown/onKeyUp), in the editor's terms.

#include <cstdint>

#include "velto_plugin/framework/editor.hpp"

namespace velto_plugin::vst3 {

// `character` is the UTF-16 character (0 when none), `virtual_key` the SDK's virtual key code (0 for
// plain characters), `modifiers` the SDK's modifier bits (shift 1, alternate 2, command 4, control 8).
framework::HostKey host_key(bool press, std::int16_t character, std::int16_t virtual_key, std::int16_t modifiers);

} // namespace velto_plugin::vst3
