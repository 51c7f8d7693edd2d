#include "editor/embedded_font.hpp"

#include <cstddef>

// Generated at build time from third_party/fonts/Ubuntu-R.ttf.
extern const unsigned char harmel_ubuntu_regular_ttf[];
extern const std::size_t harmel_ubuntu_regular_ttf_size;

namespace harmel::editor {

std::span<const unsigned char> ubuntu_regular_font() {
    return {harmel_ubuntu_regular_ttf, harmel_ubuntu_regular_ttf_size};
}

} // namespace harmel::editor
