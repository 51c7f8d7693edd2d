#include "view_keys.hpp"

namespace velto_plugin::vst3 {

namespace {

using framework::HostKey;

// The SDK's virtual key codes the editor knows.
enum VirtualKey : std::int16_t {
    KEY_BACK = 1, KEY_TAB = 2, KEY_RETURN = 4, KEY_ESCAPE = 6, KEY_SPACE = 7, KEY_END = 9, KEY_HOME = 10,
    KEY_LEFT = 11, KEY_UP = 12, KEY_RIGHT = 13, KEY_DOWN = 14, KEY_PAGEUP = 15, KEY_PAGEDOWN = 16,
    KEY_ENTER = 19, KEY_INSERT = 21, KEY_DELETE = 22, KEY_NUMPAD0 = 24, KEY_NUMPAD9 = 33, KEY_MULTIPLY = 34,
    KEY_ADD = 35, KEY_SUBTRACT = 37, KEY_DECIMAL = 38, KEY_DIVIDE = 39, KEY_F1 = 40, KEY_F12 = 51,
    KEY_SHIFT = 54, KEY_CONTROL = 55, KEY_ALT = 56,
};

constexpr std::int16_t MOD_SHIFT = 1, MOD_ALTERNATE = 2, MOD_COMMAND = 4, MOD_CONTROL = 8;

// The key and the character it types, for a virtual key code; {0, 0} for codes the editor has no use for.
struct Translated {
    std::uint32_t key = 0;
    std::uint32_t character = 0;
};

Translated virtual_key_of(std::int16_t code) {
    if (code >= KEY_NUMPAD0 && code <= KEY_NUMPAD9) {
        const auto digit = static_cast<std::uint32_t>('0' + (code - KEY_NUMPAD0));
        return {digit, digit};
    }
    if (code >= KEY_F1 && code <= KEY_F12) return {HostKey::f1 + static_cast<std::uint32_t>(code - KEY_F1), 0};
    switch (code) {
    case KEY_BACK: return {8, 0};
    case KEY_TAB: return {9, 0};
    case KEY_RETURN:
    case KEY_ENTER: return {13, 0};
    case KEY_ESCAPE: return {27, 0};
    case KEY_SPACE: return {' ', ' '};
    case KEY_END: return {HostKey::end, 0};
    case KEY_HOME: return {HostKey::home, 0};
    case KEY_LEFT: return {HostKey::left, 0};
    case KEY_UP: return {HostKey::up, 0};
    case KEY_RIGHT: return {HostKey::right, 0};
    case KEY_DOWN: return {HostKey::down, 0};
    case KEY_PAGEUP: return {HostKey::page_up, 0};
    case KEY_PAGEDOWN: return {HostKey::page_down, 0};
    case KEY_INSERT: return {HostKey::insert, 0};
    case KEY_DELETE: return {127, 0};
    case KEY_MULTIPLY: return {'*', '*'};
    case KEY_ADD: return {'+', '+'};
    case KEY_SUBTRACT: return {'-', '-'};
    case KEY_DECIMAL: return {'.', '.'};
    case KEY_DIVIDE: return {'/', '/'};
    case KEY_SHIFT: return {HostKey::shift, 0};
    case KEY_CONTROL: return {HostKey::ctrl, 0};
    case KEY_ALT: return {HostKey::alt, 0};
    default: return {};
    }
}

} // namespace

HostKey host_key(bool press, std::int16_t character, std::int16_t virtual_key, std::int16_t modifiers) {
    HostKey out;
    out.press = press;
    out.shift_down = (modifiers & MOD_SHIFT) != 0;
    out.alt_down = (modifiers & MOD_ALTERNATE) != 0;
    // On Linux both the command and the control bit mean Ctrl (hosts differ in which one they set).
    out.ctrl_down = (modifiers & (MOD_COMMAND | MOD_CONTROL)) != 0;
    if (virtual_key != 0) {
        const Translated t = virtual_key_of(virtual_key);
        out.key = t.key;
        out.character = t.character;
        return out;
    }
    const auto c = static_cast<std::uint32_t>(static_cast<std::uint16_t>(character));
    // Control characters come as virtual keys; a lone surrogate half is no character of its own.
    if (c < 0x20 || c == 0x7F || (c >= 0xD800 && c <= 0xDFFF)) return out;
    out.key = (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    out.character = c;
    return out;
}

} // namespace velto_plugin::vst3
