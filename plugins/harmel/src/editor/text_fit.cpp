/*
 * Fits UTF-8 text to a width with ImGui font metrics. ellipsize binary-searches the longest prefix
 * that fits with an ellipsis, wrap_rows breaks rows with the font's word wrap and hands its last
 * row to ellipsize, and fit_block derives the row count from a height. Cuts fall only on character
 * boundaries, found by stepping over UTF-8 continuation bytes.
 */
#include "editor/text_fit.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace harmel::editor {

namespace {
constexpr std::string_view ELLIPSIS = "\xE2\x80\xA6";

float text_width(ImFont& font, float size, std::string_view text) {
    return font.CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size()).x;
}
bool continuation(char c) {
    // UTF-8 continuation bytes have the form 10xxxxxx; a cut must not land on one.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}
} // namespace

std::string ellipsize(ImFont& font, float size, std::string_view text, float width) {
    if (text_width(font, size, text) <= width) return std::string(text);
    // Longest prefix (on a character boundary) that leaves room for the ellipsis.
    std::size_t low = 0, high = text.size();
    while (low < high) {
        // Rounding up makes `mid` exceed `low`, so each step narrows the range; for a 10-byte text
        // the first try is 5 bytes.
        std::size_t mid = (low + high + 1) / 2;
        while (mid > 0 && mid < text.size() && continuation(text[mid]))
            --mid;
        // Backing off to a character boundary reached `low` again, so no longer prefix is left to
        // try.
        if (mid <= low) {
            high = low;
            break;
        }
        std::string candidate(text.substr(0, mid));
        candidate += ELLIPSIS;
        if (text_width(font, size, candidate) <= width) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    // When even the ellipsis alone is too wide, `low` stays 0 and the result is the ellipsis by
    // itself.
    while (low > 0 && low < text.size() && continuation(text[low]))
        --low;
    std::string out(text.substr(0, low));
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out + std::string(ELLIPSIS);
}

std::vector<std::string> wrap_rows(ImFont& font, float size, std::string_view text, float width,
                                   std::size_t max_rows) {
    std::vector<std::string> rows;
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    // CalcWordWrapPositionA takes a scale of the font's own size, not a point size.
    const float scale = size / font.FontSize;
    while (cursor < end && rows.size() < max_rows) {
        if (rows.size() + 1 == max_rows) {
            // The last row is one line: line breaks in what is left become spaces.
            std::string rest(cursor, end);
            for (char& c : rest)
                c = c == '\n' ? ' ' : c;
            rows.push_back(ellipsize(font, size, rest, width));
            break;
        }
        const char* cut = font.CalcWordWrapPositionA(scale, cursor, end, width);
        if (cut == cursor) cut = cursor + 1; // a character wider than the row still takes one
        while (cut < end && continuation(*cut))
            ++cut;
        const char* newline =
            static_cast<const char*>(memchr(cursor, '\n', static_cast<std::size_t>(cut - cursor)));
        // A line break before the wrap point ends the row there.
        if (newline != nullptr) cut = newline;
        std::string row(cursor, cut);
        while (!row.empty() && row.back() == ' ')
            row.pop_back();
        rows.push_back(std::move(row));
        cursor = cut;
        // Spaces and line breaks after a row are skipped, so consecutive line breaks leave no
        // empty rows.
        while (cursor < end && (*cursor == ' ' || *cursor == '\n'))
            ++cursor;
    }
    return rows;
}

FittedBlock fit_block(ImFont& font, float size, std::string_view text, float width, float height) {
    // The small bias keeps a quotient a hair under a whole number, from float rounding, from
    // losing a row; height 40 at size 14 gives 2 rows.
    const auto max_rows = static_cast<std::size_t>(std::max(std::floor(height / size + 1e-3f), 1.0f));
    const std::vector<std::string> rows = wrap_rows(font, size, text, width, max_rows);
    FittedBlock block;
    // Wrapping again with one row more shows whether the text needs more rows than fit; the kept
    // rows come from the first wrap, whose last row is the ellipsized one.
    block.cut = wrap_rows(font, size, text, width, max_rows + 1).size() > max_rows;
    for (const std::string& row : rows) {
        if (!block.text.empty()) block.text += '\n';
        block.text += row;
    }
    return block;
}

ImFont* font_for_size(const velto_ui::typography::Fonts& fonts, float size) {
    using velto_ui::typography::TextStyle;
    if (size <= 11.5f) return fonts.get(TextStyle::Small);
    if (size <= 16.0f) return fonts.get(TextStyle::Body);
    return fonts.get(TextStyle::Heading);
}

bool sized_text(const velto_ui::typography::Fonts& fonts, float size, ImU32 colour, std::string_view text,
                float wrap_width) {
    ImFont* font = font_for_size(fonts, size);
    if (font != nullptr) ImGui::PushFont(font);
    // The faces exist at the text-style sizes; other sizes scale the nearest one.
    const float nominal = ImGui::GetFontSize();
    // The pushed face is rescaled only when its size differs from the wanted one by more than 0.01
    // points.
    const bool scaled = nominal > 0.0f && std::abs(nominal - size) > 0.01f;
    if (scaled) ImGui::SetWindowFontScale(size / nominal);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    if (wrap_width > 0.0f) ImGui::PushTextWrapPos(ImGui::GetCursorPosX() + wrap_width);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (wrap_width > 0.0f) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (scaled) ImGui::SetWindowFontScale(1.0f);
    if (font != nullptr) ImGui::PopFont();
    return ImGui::IsItemHovered();
}

} // namespace harmel::editor
