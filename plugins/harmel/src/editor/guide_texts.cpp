/*
 * Exposes the embedded guide bytes as string views. Each length comes from its size constant, so
 * the arrays need no terminator and nothing is copied.
 */
#include "editor/guide_texts.hpp"

#include <cstddef>

// Generated at build time from resources/guide/*.md.
extern const unsigned char harmel_listening_guide_md[];
extern const std::size_t harmel_listening_guide_md_size;
extern const unsigned char harmel_quick_guide_md[];
extern const std::size_t harmel_quick_guide_md_size;

namespace harmel::editor {

std::string_view listening_guide_text() {
    // The view points straight into the static array, so it stays valid for the life of the
    // program.
    return {reinterpret_cast<const char*>(harmel_listening_guide_md), harmel_listening_guide_md_size};
}

std::string_view quick_guide_text() {
    return {reinterpret_cast<const char*>(harmel_quick_guide_md), harmel_quick_guide_md_size};
}

} // namespace harmel::editor
