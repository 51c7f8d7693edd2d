#pragma once
// A hash of everything a frame's draw data asks the renderer to draw (vertices, indices, commands, display
// size), so the window host can tell a frame identical to the one on screen and skip rendering it.

#include <cstdint>

struct ImDrawData;

namespace velto_ui::detail {

std::uint64_t draw_data_hash(const ImDrawData& data);

} // namespace velto_ui::detail
