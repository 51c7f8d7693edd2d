#pragma once
// The two built-in guide texts, in the Markdown subset of markdown.hpp, compiled into the plug-in.

#include <string_view>

namespace harmel::editor {

std::string_view listening_guide_text();
std::string_view quick_guide_text();

} // namespace harmel::editor
