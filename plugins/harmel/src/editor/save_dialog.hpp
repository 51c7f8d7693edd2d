#pragma once
// The desktop's save dialog for exporting a scale: zenity, or kdialog when zenity cannot be started.
// Blocks until the user answers, so it runs on the editor's worker thread, never on the GUI thread;
// the editor ends it through the control when it closes meanwhile.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "editor/file_chooser.hpp"

namespace harmel::editor {

inline constexpr const char* SAVE_DIALOG_UNAVAILABLE =
    "File dialog unavailable. Install zenity or kdialog, or use harmel-cli export.";
inline constexpr const char* SAVE_DIALOG_FAILED = "File dialog failed. Try again, or use harmel-cli export.";

enum class ExportFormat { Scala, Tun, MidiDump };

struct SaveDialogRequest {
    std::filesystem::path folder; // where the dialog opens
    std::string file_stem;        // suggested name, without extension
    ExportFormat format = ExportFormat::Tun;
};

// The path chosen, ending in .scl, .tun or .syx (the request's extension is added when the user typed none),
// nothing when the user cancelled (or the control ended the dialog), or an error text.
std::expected<std::optional<std::filesystem::path>, std::string> run_save_dialog(const SaveDialogRequest& request,
                                                                                 ChooserControl& control);

} // namespace harmel::editor
