#include "editor_theme.hpp"

#include "velto_ui/theme.hpp"

namespace harmel::editor_theme {

using velto_ui::theme::rgb;

Palette palette(bool dark) {
    if (dark) {
        return Palette{rgb(0x171817), rgb(0x202220), rgb(0xEEEEE8), rgb(0xA7AAA1), rgb(0x3A3D38),
                       rgb(0x171817), rgb(0x30332F), rgb(0xFFAD5C), rgb(0xEB5B46), rgb(0x5BAACF),
                       rgb(0x2A2D29), rgb(0x1A1C1A), rgb(0x343732)};
    }
    return Palette{rgb(0xE8E8E5), rgb(0xF6F6F2), rgb(0x161715), rgb(0x4A4D46), rgb(0xAEB3AA),
                   rgb(0xD7D9D3), rgb(0xC5C9C0), rgb(0xA63D05), rgb(0xB02A20), rgb(0x123797),
                   rgb(0xE1E3DD), rgb(0xA5AAA0), rgb(0xC5C9C0)};
}

} // namespace harmel::editor_theme
