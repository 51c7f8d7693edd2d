/*
 * Copies the core's shared state into the editor's values for one frame, and computes how far a
 * transition has run. When there is no parameter snapshot, the parameters keep their defaults.
 * When there is no status report, the status falls back to Unavailable.
 */
#include "editor/editor.hpp"

namespace harmel::editor {

editor_model::FrameParameters read_parameters(const harmel_core::Shared& shared) {
    editor_model::FrameParameters out;
    // When the mailbox has no snapshot, `out` is returned with its default-constructed fields.
    if (const auto parameters = shared.mailbox().read()) {
        out.set_position = static_cast<double>(parameters->position);
        out.morph_ms = parameters->morph_ms;
        out.reference_hz = parameters->reference;
        out.transpose = static_cast<double>(parameters->transpose);
        out.mts_enabled = parameters->enabled;
    }
    return out;
}

editor_model::StatusPair read_status(const harmel_core::Shared& shared) {
    if (const auto report = shared.try_status()) {
        return editor_model::StatusPair{static_cast<std::uint8_t>(report->status), report->clients};
    }
    // No report this frame reads as Unavailable with zero clients.
    return editor_model::StatusPair{static_cast<std::uint8_t>(editor_model::StatusCode::Unavailable), 0};
}

double transition_progress(double elapsed, double total) {
    // The negated test also catches a NaN total, so zero, negative and NaN totals all count as
    // finished.
    if (!(total > 0.0)) return 1.0;
    const double progress = elapsed / total;
    if (!(progress >= 0.0)) return 0.0;
    // Elapsed 50 of 200 gives 0.25, and 300 of 200 gives 1.0. A negative or NaN ratio fails the
    // test above and gives 0.
    return progress < 1.0 ? progress : 1.0;
}

} // namespace harmel::editor
