/*
 * Draws the editor's header bar and the about popup with Dear ImGui inside the current frame.
 * header() paints the title, brand and theme icon on the window draw list and lays invisible
 * buttons over them, restoring the layout cursor afterwards. The HeaderResponse it returns carries
 * open_about and the bar's rectangle into about_menu() in the same frame, which opens the popup
 * under the bar. about_menu() places the scale steps on a layout::Columns grid and puts the
 * remaining entries in a child sized from measured text.
 */
#include "velto_ui/chrome.hpp"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <string>

#include <imgui_internal.h>

#include "velto_ui/scale.hpp"
#include "velto_ui/theme.hpp"

namespace velto_ui::chrome {

namespace {
// Dark or light text, whichever reads on `fill` (the theme's text colour can be as dark as a dark fill).
ImVec4 text_on(ImU32 fill) {
    const ImVec4 c = ImGui::ColorConvertU32ToFloat4(fill);
    // Weights red, green and blue by perceived brightness on the stored values without
    // linearising: white gives 1.0 and dark text, while pure red gives 0.2126 and light text.
    const float luminance = 0.2126f * c.x + 0.7152f * c.y + 0.0722f * c.z;
    return luminance > 0.45f ? ImVec4(0.09f, 0.094f, 0.09f, 1.0f) : ImVec4(0.965f, 0.965f, 0.95f, 1.0f);
}
} // namespace

void tooltip(const char* format, ...) {
    va_list args;
    // The arguments are formatted twice, first into a null buffer to measure, so the measuring
    // pass needs its own copy; a va_list used by one vsnprintf cannot be reused.
    va_start(args, format);
    va_list counting;
    va_copy(counting, args);
    const int length = std::vsnprintf(nullptr, 0, format, counting);
    va_end(counting);
    // A negative length (a formatting error) gives an empty text. The write gets size + 1 because
    // vsnprintf stores a terminator, which std::string has room for at data()[size()].
    std::string text(static_cast<std::size_t>(std::max(length, 0)), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    const ImGuiStyle& style = ImGui::GetStyle();
    const float room =
        ImGui::GetIO().DisplaySize.x - 2.0f * style.WindowPadding.x - 2.0f * style.DisplaySafeAreaPadding.x;
    // With a 420-point display, window padding 8 and safe-area padding 3, room is 398 and is
    // clamped to 320; a very narrow display still wraps at 40.
    const float width = std::clamp(room, 40.0f, 320.0f);
    ImGui::BeginTooltipEx(ImGuiTooltipFlags_OverridePreviousTooltip, ImGuiWindowFlags_None);
    ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + width);
    ImGui::TextUnformatted(text.c_str(), text.c_str() + text.size());
    ImGui::PopTextWrapPos();
    ImGui::EndTooltip();
}

const char* theme_tooltip(bool dark) {
    return dark ? "Switch to light theme" : "Switch to dark theme";
}

namespace {
constexpr float PI = 3.14159265358979f;

// A clickable area at a given rectangle that keeps the layout cursor where it was.
bool hit_area(const char* id, ImVec2 min, ImVec2 size, bool& hovered) {
    // Moves the layout cursor, which header() saves first and restores afterwards. Each id must be
    // unique within the window.
    ImGui::SetCursorScreenPos(min);
    bool clicked = ImGui::InvisibleButton(id, size);
    hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
    }
    return clicked;
}

void text_at(ImDrawList& list, ImFont* font, float size, ImVec2 pos, ImU32 colour, const char* text) {
    list.AddText(font != nullptr ? font : ImGui::GetFont(), size, pos, colour, text);
}

ImVec2 text_extent(ImFont* font, float size, const char* text) {
    return (font != nullptr ? font : ImGui::GetFont())->CalcTextSizeA(size, 1e9f, 0.0f, text);
}

void draw_theme_icon(ImDrawList& list, ImVec2 c, bool dark, bool hovered) {
    const theme::Colors colours = theme::colors(dark);
    if (dark) {
        // A moon: a smaller disc in the background colour, shifted up and right, cuts the full
        // disc. It takes the hover colour when hovered so it matches the highlight drawn beneath.
        list.AddCircleFilled(c, 6.0f, theme::rgb(0xA7AAA1), 32);
        list.AddCircleFilled(ImVec2(c.x + 3.0f, c.y - 2.0f), 5.5f, hovered ? colours.hover : colours.panel,
                             32);
        return;
    }
    const ImU32 ink = theme::rgb(0x4A4D46);
    // A sun: a ring of radius 4.5 with eight rays from 7 to 9 points out, 45 degrees apart.
    list.AddCircle(c, 4.5f, ink, 32, 1.4f);
    for (int i = 0; i < 8; ++i) {
        const float a = static_cast<float>(i) * PI / 4.0f;
        const ImVec2 dir(std::cos(a), std::sin(a));
        list.AddLine(ImVec2(c.x + dir.x * 7.0f, c.y + dir.y * 7.0f),
                     ImVec2(c.x + dir.x * 9.0f, c.y + dir.y * 9.0f), ink, 1.2f);
    }
}
} // namespace

HeaderResponse header(const layout::Rect& area, const char* title, bool& dark,
                      const typography::Fonts& fonts) {
    HeaderResponse response;
    const ImVec2 min = area.min;
    const float width = area.width();
    response.rect = layout::Rect{min, ImVec2(min.x + width, min.y + HEADER_HEIGHT)};
    const theme::Colors colours = theme::colors(dark);
    ImDrawList& list = *ImGui::GetWindowDrawList();
    const float centre_y = min.y + HEADER_HEIGHT * 0.5f;
    const ImVec2 saved = ImGui::GetCursorScreenPos();

    // Title: left, 12 points in, size 18; the first 100 points open the about menu.
    ImFont* heading = fonts.get(typography::TextStyle::Heading);
    const ImVec2 title_size = text_extent(heading, 18.0f, title);
    text_at(list, heading, 18.0f, ImVec2(min.x + 12.0f, centre_y - title_size.y * 0.5f), colours.text, title);
    bool title_hovered = false;
    // The title's hit area is the first 100 points, or the whole bar when the bar is narrower.
    if (hit_area("velto-header-title", min, ImVec2(std::min(100.0f, width), HEADER_HEIGHT), title_hovered)) {
        response.open_about = true;
    }
    if (title_hovered) tooltip("%s", ABOUT_TOOLTIP);

    // Brand, centred; 100 x 32 clickable around the centre.
    const ImVec2 centre(min.x + width * 0.5f, centre_y);
    bool brand_hovered = false;
    if (hit_area("velto-header-about", ImVec2(centre.x - 50.0f, centre.y - 16.0f), ImVec2(100.0f, 32.0f),
                 brand_hovered)) {
        response.open_about = true;
    }
    if (brand_hovered) tooltip("%s", ABOUT_TOOLTIP);
    ImFont* small = fonts.get(typography::TextStyle::Small);
    const char* brand = "VELTO AUDIO";
    const ImVec2 brand_size = text_extent(small, 11.0f, brand);
    text_at(list, small, 11.0f, ImVec2(centre.x - brand_size.x * 0.5f, centre.y - brand_size.y * 0.5f),
            brand_hovered ? colours.text : colours.muted, brand);

    // Theme switch: 30 x 28, centred 24 points from the right edge.
    const ImVec2 switch_centre(min.x + width - 24.0f, centre_y);
    const ImVec2 switch_min(switch_centre.x - 15.0f, switch_centre.y - 14.0f);
    bool switch_hovered = false;
    if (hit_area("velto-header-theme", switch_min, ImVec2(30.0f, 28.0f), switch_hovered)) {
        // Flipped at once, so the tooltip below names the next switch. Colours and the icon still
        // follow the theme the frame began with.
        dark = !dark;
        response.theme_clicked = true;
    }
    if (switch_hovered) {
        tooltip("%s", theme_tooltip(dark));
        list.AddRectFilled(switch_min, ImVec2(switch_min.x + 30.0f, switch_min.y + 28.0f), colours.hover,
                           3.0f);
    }
    // Drawn for the theme in effect this frame; a click shows the new icon from the next frame.
    draw_theme_icon(list, switch_centre, response.theme_clicked ? !dark : dark, switch_hovered);

    // A secondary click anywhere in the bar opens the about menu.
    if (ImGui::IsMouseClicked(ImGuiMouseButton_Right) &&
        ImGui::IsMouseHoveringRect(response.rect.min, response.rect.max) &&
        ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem)) {
        response.open_about = true;
    }
    ImGui::SetCursorScreenPos(saved);
    // Reserves the bar's height in the layout so widgets after the header start below it.
    ImGui::Dummy(ImVec2(width, HEADER_HEIGHT));
    return response;
}

unsigned scale_columns(float inner_width, float button_width) {
    // n buttons need n widths and n - 1 gaps of 3, so n * (button + 3) <= inner + 3. For example,
    // inner 280 and button 40 give floor(283 / 43) = 6. This also keeps 3 * (n - 1) <= inner, as
    // Columns::equal requires.
    const float raw = std::floor((inner_width + 3.0f) / (button_width + 3.0f));
    // NaN, zero or negative results fall back to one column; seven columns put every step on one
    // row.
    if (!(raw >= 1.0f)) return 1;
    return static_cast<unsigned>(std::min(raw, 7.0f));
}

float about_menu_width(float content_width) {
    // The popup sits 6 points in from the left, so subtracting 12 leaves that margin on both
    // sides. about_menu() clamps small or negative results to 1.
    return std::min(content_width - 12.0f, 304.0f);
}

namespace {
bool link(const char* text, ImU32 colour) {
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text);
    ImGui::PopStyleColor();
    const ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered) {
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        ImGui::GetWindowDrawList()->AddLine(ImVec2(min.x, max.y), max, colour, 1.0f);
    }
    return hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
}
} // namespace

AboutResult about_menu(const HeaderResponse& header, const ProductTexts& product, const AboutContext& context,
                       float current_scale, const typography::Fonts& fonts) {
    AboutResult result;
    if (header.open_about) ImGui::OpenPopup(ABOUT_POPUP_ID);

    const ImGuiStyle& style = ImGui::GetStyle();
    const float width = std::max(about_menu_width(context.content_width), 1.0f);
    // The content height less 12, but never below one point of content plus the vertical padding
    // on both sides.
    const float max_height = std::max(context.content_height - 12.0f - 2.0f * style.WindowPadding.y, 1.0f) +
                             2.0f * style.WindowPadding.y;
    ImGui::SetNextWindowPos(ImVec2(header.rect.min.x + 6.0f, header.rect.max.y));
    ImGui::SetNextWindowSizeConstraints(ImVec2(width, 0.0f), ImVec2(width, std::max(max_height, 1.0f)));
    // A closed popup returns an empty result with open false; the End calls below run only when it
    // is open.
    if (!ImGui::BeginPopup(ABOUT_POPUP_ID, ImGuiWindowFlags_AlwaysAutoResize)) return result;
    result.open = true;

    ImGui::PushFont(fonts.get(typography::TextStyle::Heading));
    ImGui::TextUnformatted(product.name);
    ImGui::PopFont();

    ImGui::TextUnformatted("Interface scale");
    const float inner = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImFont* button_font = fonts.get(typography::TextStyle::Button);
    // Every button is as wide as the widest label, 200%, at the button text size, plus frame
    // padding on both sides.
    const float button_width =
        (button_font != nullptr ? button_font : ImGui::GetFont())
            ->CalcTextSizeA(typography::text_style_size(typography::TextStyle::Button), 1e9f, 0.0f, "200%")
            .x +
        2.0f * style.FramePadding.x;
    const unsigned columns = scale_columns(inner, button_width);
    const layout::Columns grid = layout::Columns::equal(columns, ImGui::GetCursorScreenPos().x, inner, 3.0f);
    const float grid_top = ImGui::GetCursorScreenPos().y;
    const double nearest = scale::nearest_scale(static_cast<double>(current_scale));
    ImGui::PushFont(button_font);
    for (std::size_t i = 0; i < scale::STEPS.size(); ++i) {
        const unsigned row = static_cast<unsigned>(i) / columns;
        const unsigned column = static_cast<unsigned>(i) % columns;
        // Rows are 24 points apart with 21-point cells, leaving a 3-point gap. With 3 columns, the
        // 200% step (index 6) lands at row 2, column 0, 48 points below the grid top.
        const layout::Rect cell = grid.cell(column, grid_top + 24.0f * static_cast<float>(row), 21.0f);
        ImGui::SetCursorScreenPos(cell.min);
        // Exact comparison works because nearest_scale() returns one of the STEPS values.
        const bool selected = scale::STEPS[i] == nearest;
        if (selected) {
            ImGui::PushStyleColor(ImGuiCol_Button, theme::to_vec4(context.selection_colour));
            ImGui::PushStyleColor(ImGuiCol_Text, text_on(context.selection_colour));
        }
        auto label = scale::percent_label(scale::STEPS[i]);
        // The small tolerance keeps a step equal to max_scale enabled despite rounding.
        const bool fits = scale::STEPS[i] <= context.max_scale + 1e-6;
        ImGui::BeginDisabled(!fits);
        if (ImGui::Button(label.data(), ImVec2(cell.width(), cell.height()))) {
            result.chosen_scale = static_cast<float>(scale::STEPS[i]);
            ImGui::CloseCurrentPopup();
        }
        ImGui::EndDisabled();
        // Disabled items report no hover without AllowWhenDisabled, so the reason would never
        // show.
        if (!fits && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
            tooltip("%s", SCALE_TOO_LARGE_TOOLTIP);
        if (selected) ImGui::PopStyleColor(2);
    }
    ImGui::PopFont();
    // Rows round up: 7 steps in 3 columns need 3 rows, which moves the cursor 72 points below the
    // grid top.
    const unsigned rows = (static_cast<unsigned>(scale::STEPS.size()) + columns - 1) / columns;
    ImGui::SetCursorScreenPos(ImVec2(grid.left, grid_top + 24.0f * static_cast<float>(rows)));
    // The zero-height Dummy submits an item at the new cursor so the auto-resizing popup's content
    // covers the whole grid.
    ImGui::Dummy(ImVec2(inner, 0.0f));
    ImGui::Separator();

    // The rest scrolls when the menu is height-limited: measure what it needs first.
    const float line = ImGui::GetTextLineHeightWithSpacing();
    const float frame = ImGui::GetFrameHeightWithSpacing();
    // Three text lines (version, maker, link), the separator's spacing and two button rows, plus
    // any wrapped texts measured at the child's width.
    float needed = 3.0f * line + style.ItemSpacing.y + 2.0f * frame;
    if (context.mts_library_missing)
        needed += ImGui::CalcTextSize(MTS_INSTALL_HINT, nullptr, false, inner).y + style.ItemSpacing.y;
    const bool has_status = context.status_message != nullptr && context.status_message->has_value();
    if (has_status) {
        needed += ImGui::CalcTextSize((*context.status_message)->c_str(), nullptr, false, inner).y +
                  style.ItemSpacing.y;
    }
    const float used = ImGui::GetCursorScreenPos().y - ImGui::GetWindowPos().y;
    // The height left below the content already placed, less the bottom padding, but at least one
    // button row. The child takes the smaller of this and needed, so it scrolls only when the menu
    // is height-limited.
    const float room = std::max(max_height - used - style.WindowPadding.y, frame);
    ImGui::BeginChild("velto-about-scroll", ImVec2(inner, std::min(needed, room)), false);
    ImGui::Text("Version %s", product.version);
    ImGui::TextUnformatted(product.maker);
    if (link("Website", context.selection_colour)) result.website_clicked = true;
    ImGui::Separator();
    if (ImGui::Button("Listening guide")) {
        result.open_listening_guide = true;
        ImGui::CloseCurrentPopup();
    }
    if (ImGui::Button("Quick guide")) {
        result.open_quick_guide = true;
        ImGui::CloseCurrentPopup();
    }
    if (context.mts_library_missing) ImGui::TextWrapped("%s", MTS_INSTALL_HINT);
    if (has_status) {
        ImGui::PushStyleColor(ImGuiCol_Text, context.status_colour);
        ImGui::TextWrapped("%s", (*context.status_message)->c_str());
        ImGui::PopStyleColor();
    }
    ImGui::EndChild();
    ImGui::EndPopup();
    return result;
}

} // namespace velto_ui::chrome
