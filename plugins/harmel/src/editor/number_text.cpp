#include "editor/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui.h>
#include <imgui_internal.h>

namespace harmel::editor {

std::string format_number(double value, int decimals) {
    decimals = std::clamp(decimals, 0, 17);
    if (!std::isfinite(value)) return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf");
    std::array<char, 400> buffer{}; // the widest double in fixed notation fits
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed, decimals);
    if (ec != std::errc{}) return {};
    std::string text(buffer.data(), end);
    if (text.front() == '-' && text.find_first_not_of("-0.") == std::string::npos) text.erase(0, 1);
    return text;
}

std::string format_shortest(double value) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

namespace {

std::string_view trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<double> parse_number(std::string_view text, std::string_view unit) {
    text = trim(text);
    const std::string_view bare_unit = trim(unit);
    if (!bare_unit.empty() && text.ends_with(bare_unit)) text = trim(text.substr(0, text.size() - bare_unit.size()));
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 64 || text.starts_with('+')) return std::nullopt;
    std::string number(text);
    if (std::count(number.begin(), number.end(), ',') + std::count(number.begin(), number.end(), '.') > 1)
        return std::nullopt;
    std::replace(number.begin(), number.end(), ',', '.');
    double value = 0.0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value, std::chars_format::general);
    if (ec != std::errc{} || end != number.data() + number.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

namespace {

// As ImGui's own drag value types: all selected at first, no "edited" mark for every keystroke.
constexpr ImGuiInputTextFlags TYPING_FLAGS =
    static_cast<ImGuiInputTextFlags>(ImGuiInputTextFlags_AutoSelectAll) | ImGuiInputTextFlags_NoMarkEdited;

double round_to(double value, int decimals) {
    const double scale = std::pow(10.0, std::clamp(decimals, 0, 12));
    return std::round(value * scale) / scale;
}

// The typed text of a field, applied when it reads as a number.
bool apply_typed(const char* text, double& value, double min, double max, const NumberStyle& style) {
    const auto typed = parse_number(text, style.unit);
    if (!typed) return false;
    const double next = std::clamp(*typed, min, max);
    if (next == value) return false;
    value = next;
    return true;
}

// The value as a field shows it while typing: the number alone, no unit.
void typing_text(char (&buffer)[64], double value, const NumberStyle& style) {
    const std::string text = format_number(value, style.decimals);
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
}

} // namespace

bool drag_number(const char* label, double& value, float speed, double min, double max, NumberStyle style) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    const ImGuiID id = window->GetID(label);
    const ImGuiStyle& imgui_style = ImGui::GetStyle();
    char buffer[64];

    // Typing: the same text field ImGui's own drag value opens, but read and written with a decimal point.
    if (ImGui::TempInputIsActive(id)) {
        const ImVec2 origin = window->DC.CursorPos;
        const ImRect frame(origin, ImVec2(origin.x + ImGui::CalcItemWidth(), origin.y + ImGui::GetFrameHeight()));
        ImGui::ItemSize(frame, imgui_style.FramePadding.y);
        if (!ImGui::ItemAdd(frame, id, &frame, ImGuiItemFlags_Inputable)) return false;
        typing_text(buffer, value, style);
        if (!ImGui::TempInputText(frame, id, label, buffer, sizeof buffer,
                                  TYPING_FLAGS))
            return false;
        return apply_typed(buffer, value, min, max, style);
    }

    // Dragging: ImGui rounds to the format's precision through printf and atof, which agree with each other
    // under any locale; its own text is hidden and the value drawn here with a decimal point instead.
    char rounding[16];
    std::snprintf(rounding, sizeof rounding, "%%.%df", std::clamp(style.decimals, 0, 12));
    const double before = value;
    // The hidden text is not the field's text: keep it out of ImGui's text log too.
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const bool logging = context.LogEnabled;
    context.LogEnabled = false;
    ImGui::PushStyleColor(ImGuiCol_Text, IM_COL32(0, 0, 0, 0));
    bool changed = ImGui::DragScalar(label, ImGuiDataType_Double, &value, speed, &min, &max, rounding,
                                     ImGuiSliderFlags_AlwaysClamp | ImGuiSliderFlags_NoInput);
    ImGui::PopStyleColor();
    context.LogEnabled = logging;
    if (changed) {
        value = std::clamp(round_to(value, style.decimals), min, max);
        changed = value != before;
    }
    const ImRect frame(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const std::string text = format_number(value, style.decimals) + style.unit;
    ImGui::RenderTextClipped(frame.Min, frame.Max, text.c_str(), nullptr, nullptr, ImVec2(0.5f, 0.5f));

    const ImGuiIO& io = ImGui::GetIO();
    const bool hovered = ImGui::IsItemHovered();
    if (hovered && (io.MouseDoubleClicked[0] || (io.MouseClicked[0] && io.KeyCtrl))) {
        typing_text(buffer, value, style);
        if (ImGui::TempInputText(frame, id, label, buffer, sizeof buffer,
                                 TYPING_FLAGS))
            changed = apply_typed(buffer, value, min, max, style) || changed;
    }
    return changed;
}

bool input_number(const char* label, double& value, double min, double max, NumberStyle style) {
    char buffer[64];
    const std::string text = format_number(value, style.decimals) + style.unit;
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
    if (!ImGui::InputText(label, buffer, sizeof buffer, ImGuiInputTextFlags_AutoSelectAll)) return false;
    return apply_typed(buffer, value, min, max, style);
}

} // namespace harmel::editor
