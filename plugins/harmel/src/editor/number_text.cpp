#include "editor/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <optional>

#include <imgui.h>
#include <imgui_internal.h>

namespace harmel::editor {

namespace {

std::string non_finite(double value) { return std::isnan(value) ? "nan" : (value > 0 ? "inf" : "-inf"); }

// A value that rounds to zero loses its sign: "0.0", never "-0.0".
std::string without_negative_zero(std::string text) {
    const std::string_view mantissa = std::string_view(text).substr(0, text.find('e'));
    if (mantissa.starts_with('-') && mantissa.find_first_not_of("-0.") == std::string_view::npos) text.erase(0, 1);
    return text;
}

std::string to_text(double value, std::chars_format format, int precision) {
    if (!std::isfinite(value)) return non_finite(value);
    std::array<char, 400> buffer{}; // the widest double in fixed notation fits
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
    if (ec != std::errc{}) return {};
    return without_negative_zero(std::string(buffer.data(), end));
}

} // namespace

std::string format_number(double value, int decimals) {
    return to_text(value, std::chars_format::fixed, std::clamp(decimals, 0, 17));
}

std::string format_general(double value, int significant) {
    return to_text(value, std::chars_format::general, std::clamp(significant, 1, 17));
}

std::string format_scientific(double value, int decimals) {
    return to_text(value, std::chars_format::scientific, std::clamp(decimals, 0, 17));
}

std::string format_shortest(double value) {
    std::array<char, 64> buffer{};
    auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (ec != std::errc{}) return {};
    return std::string(buffer.data(), end);
}

std::string field_text(double value, const NumberStyle& style) {
    return (style.general ? format_general(value, style.decimals) : format_number(value, style.decimals)) + style.unit;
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

// The value as the field shows it, read back: dragging never lands between two shown values.
double shown(double value, const NumberStyle& style) {
    return parse_number(field_text(value, style), style.unit).value_or(value);
}

// The value as a field shows it while typing: the number alone, no unit, or the field's own text.
void typing_text(char (&buffer)[64], double value, const NumberStyle& style, const FieldText* own) {
    if (own != nullptr) {
        std::snprintf(buffer, sizeof buffer, "%.*s", static_cast<int>(own->shown.size()), own->shown.data());
        return;
    }
    const std::string text = field_text(value, NumberStyle{style.decimals, "", style.general});
    std::snprintf(buffer, sizeof buffer, "%s", text.c_str());
}

// What a field's typing holds between frames: whether it was typing, and the value its text reads as.
// Tab hands the focus on before the field is drawn again, so the end of typing is found by comparing
// with the last frame rather than asked of the toolkit.
struct TypingMemory {
    ImGuiStorage& storage;
    ImGuiID key;

    bool was_typing() const { return storage.GetBool(key); }
    void set_typing(bool typing) { storage.SetBool(key, typing); }
    std::optional<double> pending() const {
        if (!storage.GetBool(key + 1)) return std::nullopt;
        std::uint64_t bits = static_cast<std::uint32_t>(storage.GetInt(key + 2));
        bits |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(storage.GetInt(key + 3))) << 32;
        double value = 0.0;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    }
    void set_pending(std::optional<double> value) {
        storage.SetBool(key + 1, value.has_value());
        if (!value) return;
        std::uint64_t bits = 0;
        std::memcpy(&bits, &*value, sizeof bits);
        storage.SetInt(key + 2, static_cast<int>(static_cast<std::uint32_t>(bits)));
        storage.SetInt(key + 3, static_cast<int>(static_cast<std::uint32_t>(bits >> 32)));
    }
};

// The field's text as typed so far, clamped; nothing when it does not read as a number.
std::optional<double> typed_value(const char* text, double min, double max, const NumberStyle& style) {
    const auto typed = parse_number(text, style.unit);
    if (!typed) return std::nullopt;
    return std::clamp(*typed, min, max);
}

} // namespace

NumberEdit drag_number(const char* label, double& value, float speed, double min, double max,
                       NumberStyle style, const FieldText* own) {
    NumberEdit edit;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return edit;
    ImGuiContext& context = *ImGui::GetCurrentContext();
    const ImGuiID id = window->GetID(label);
    const ImVec2 origin = window->DC.CursorPos;
    const ImRect frame(origin, ImVec2(origin.x + ImGui::CalcItemWidth(), origin.y + ImGui::GetFrameHeight()));
    TypingMemory memory{*ImGui::GetStateStorage(), ImHashStr("typed", 0, id)};
    char buffer[64];
    bool text_changed = false;

    // ImGui's drag value, built from its own parts so that its text is never printed or read by the
    // C library: the field is a tab stop, and Tab, a double-click or Ctrl+click open it for typing.
    ImGui::ItemSize(frame, ImGui::GetStyle().FramePadding.y);
    if (!ImGui::ItemAdd(frame, id, &frame, ImGuiItemFlags_Inputable)) return edit;
    const bool hovered = ImGui::ItemHoverable(frame, id);
    bool typing = ImGui::TempInputIsActive(id);
    bool starts_typing = false;
    if (!typing) {
        const ImGuiIO& io = ImGui::GetIO();
        const bool tabbed = (context.LastItemData.StatusFlags & ImGuiItemStatusFlags_FocusedByTabbing) != 0 ||
                            context.NavActivateInputId == id;
        const bool clicked = hovered && io.MouseClicked[0];
        const bool double_clicked = hovered && io.MouseDoubleClicked[0];
        if (tabbed || clicked || double_clicked || context.NavActivateId == id) {
            ImGui::SetActiveID(id, window);
            ImGui::SetFocusID(id, window);
            ImGui::FocusWindow(window);
            context.ActiveIdUsingNavDirMask = (1 << ImGuiDir_Left) | (1 << ImGuiDir_Right);
            starts_typing = tabbed || (clicked && io.KeyCtrl) || double_clicked;
            // The press that opens the text field is not the start of a drag.
            edit.began = !starts_typing;
        }
    }
    if (typing || starts_typing) {
        typing_text(buffer, value, style, own);
        text_changed = ImGui::TempInputText(frame, id, label, buffer, sizeof buffer, TYPING_FLAGS);
    } else {
        ImGui::RenderNavHighlight(frame, id);
        const ImU32 fill = ImGui::GetColorU32(context.ActiveId == id ? ImGuiCol_FrameBgActive
                                              : hovered              ? ImGuiCol_FrameBgHovered
                                                                     : ImGuiCol_FrameBg);
        ImGui::RenderFrame(frame.Min, frame.Max, fill, true, ImGui::GetStyle().FrameRounding);
        // DragBehavior rounds to the format's precision through printf and atof, which agree with each
        // other under any locale; the step is then put on a value the field shows.
        char rounding[16];
        std::snprintf(rounding, sizeof rounding, style.general ? "%%.%dg" : "%%.%df",
                      std::clamp(style.decimals, style.general ? 1 : 0, 12));
        const bool bounded = std::isfinite(min) && std::isfinite(max);
        const double before = value;
        if (ImGui::DragBehavior(id, ImGuiDataType_Double, &value, speed, bounded ? &min : nullptr,
                                bounded ? &max : nullptr, rounding, bounded ? ImGuiSliderFlags_AlwaysClamp : 0)) {
            value = std::clamp(shown(value, style), min, max);
            edit.changed = value != before;
            if (edit.changed) ImGui::MarkItemEdited(id);
        }
        const std::string text =
            own != nullptr && !edit.changed ? std::string(own->shown) : field_text(value, style);
        if (context.LogEnabled) ImGui::LogSetNextTextDecoration("{", "}");
        ImGui::RenderTextClipped(frame.Min, frame.Max, text.c_str(), nullptr, nullptr, ImVec2(0.5f, 0.5f));
    }

    if (text_changed && own != nullptr) {
        *own->typed = buffer;
        memory.set_pending(0.0); // marks new text; the caller reads it
    } else if (text_changed) {
        memory.set_pending(typed_value(buffer, min, max, style));
    }
    typing = ImGui::TempInputIsActive(id);
    if (memory.was_typing() && !typing) {
        // Escape has put the text back and ended the typing in this same frame.
        const bool cancelled = ImGui::IsKeyPressed(ImGui::GetKeyIndex(ImGuiKey_Escape), false);
        const auto pending = memory.pending();
        if (own != nullptr) {
            edit.text_entered = pending.has_value() && !cancelled;
        } else if (pending && !cancelled && *pending != value) {
            value = *pending;
            edit.changed = edit.typed = true;
        }
        memory.set_pending(std::nullopt);
    }
    memory.set_typing(typing);
    return edit;
}

bool number_typing_active() {
    const ImGuiID active = ImGui::GetActiveID();
    return active != 0 && ImGui::TempInputIsActive(active); // with nothing active both ids are 0
}

bool field_typing_active() {
    const ImGuiID active = ImGui::GetActiveID();
    return active != 0 && ImGui::GetInputTextState(active) != nullptr;
}

} // namespace harmel::editor
