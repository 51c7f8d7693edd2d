/*
 * Maps an MTS-ESP status code and client count to the footer's label, tooltip and colour; every
 * function first passes the code through `known`, so codes above 4 read as the error state.
 */
#include "editor/status_display.hpp"

namespace harmel::editor {

namespace {
// Codes outside the known range come from a newer runtime; show them as an error.
std::uint8_t known(std::uint8_t code) { return code <= 4 ? code : 4; }
} // namespace

std::string status_label(editor_model::StatusPair status) {
    switch (known(status.code)) {
    case 0: return "Disabled";
    // One client reads "1 client"; any other count, 0 included, takes the plural.
    case 1: return std::to_string(status.clients) + (status.clients == 1 ? " client" : " clients");
    case 2: return "Tuning blocked";
    case 3: return "Unavailable";
    default: return "MTS error";
    }
}

const char* status_description(std::uint8_t code) {
    switch (known(code)) {
    case 0: return "Disabled";
    case 1: return "Master active";
    case 2: return "Tuning blocked";
    case 3: return "MTS library unavailable";
    default: return "MTS error";
    }
}

std::string status_tooltip(editor_model::StatusPair status) {
    // The blocked state gets its own longer explanation instead of the description and count.
    if (known(status.code) == 2) return BLOCKED_TOOLTIP;
    return std::string(status_description(status.code)) + " \xC2\xB7 " + std::to_string(status.clients) +
           " registered MTS clients.";
}

ImU32 status_colour(std::uint8_t code, const editor_theme::Palette& palette) {
    switch (known(code)) {
    case 1: return palette.selection;
    case 2: return palette.accent;
    // Disabled, unavailable and error codes all share the muted colour.
    default: return palette.muted;
    }
}

} // namespace harmel::editor
