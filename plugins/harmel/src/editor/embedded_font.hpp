#pragma once
// The Ubuntu Regular font compiled into the plug-in.

#include <span>

namespace harmel::editor {

std::span<const unsigned char> ubuntu_regular_font();

} // namespace harmel::editor
