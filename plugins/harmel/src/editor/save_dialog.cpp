/*
 * Builds argument lists for zenity and for kdialog, and runs zenity through run_child under the
 * caller's ChooserControl. kdialog runs only when zenity could not be started at all. The child's
 * exit becomes a path, an empty optional for a cancel, or an error text. The requested export
 * format leads the filter list and supplies the extension used both for the suggested name and for
 * a typed name that lacks a known one.
 */
#include "editor/save_dialog.hpp"

#include <vector>

#include "library/library_text.hpp"

namespace harmel::editor {

namespace {

struct FormatInfo {
    ExportFormat format;
    const char* extension;
    const char* filter;
};
constexpr FormatInfo FORMATS[] = {
    {ExportFormat::Scala, ".scl", "Scala scale with its .kbm mapping"},
    {ExportFormat::Tun, ".tun", "AnaMark tuning file"},
    {ExportFormat::MidiDump, ".syx", "MIDI tuning dump"},
};

// Compares the extension case-insensitively for ASCII letters only, so "a.SCL" counts while
// "a.sclx" or a name with no extension does not.
bool has_export_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    for (const FormatInfo& f : FORMATS)
        if (ext == f.extension) return true;
    return false;
}

// Produces the upper-case twin of each filter pattern, ".tun" becoming ".TUN", so files with
// upper-case extensions still match the filter.
std::string upper(std::string text) {
    for (char& c : text)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return text;
}

} // namespace

std::expected<std::optional<std::filesystem::path>, std::string>
run_save_dialog(const SaveDialogRequest& request, ChooserControl& control) {
    // The format the user asked for is listed first, so it is the one the dialog starts with.
    std::vector<FormatInfo> formats;
    // With format Tun the order becomes Tun, Scala, MidiDump, so the suggested name ends in .tun.
    for (const FormatInfo& f : FORMATS)
        if (f.format == request.format) formats.insert(formats.begin(), f);
        else formats.push_back(f);
    const std::string extension = formats.front().extension;
    const std::string suggested = (request.folder / (request.file_stem + extension)).string();

    std::vector<std::string> zenity = {"--file-selection", "--save", "--confirm-overwrite",
                                       "--title=Velto Harmel — Export Scale", "--filename=" + suggested};
    std::string kde_filters;
    for (const FormatInfo& f : formats) {
        const std::string patterns = std::string("*") + f.extension + " *" + upper(f.extension);
        zenity.push_back("--file-filter=" + std::string(f.filter) + " | " + patterns);
        kde_filters += (kde_filters.empty() ? "" : "\n") + patterns + "|" + f.filter;
    }
    // A zenity that started and then failed is reported as a failure and is not retried with
    // kdialog.
    std::optional<ChildExit> run = run_child("zenity", zenity, control);
    if (!run) {
        run = run_child("kdialog", {"--title", "Velto Harmel — Export Scale", "--getsavefilename", suggested, kde_filters},
                        control);
    }
    // Ended by the editor closing: nobody waits for an answer.
    if (control.cancelled()) return std::nullopt;
    if (!run) return std::unexpected(std::string(SAVE_DIALOG_UNAVAILABLE));
    if (run->signalled) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    // Exit status 1 is taken as the user cancelling.
    if (run->status == 1) return std::nullopt;
    if (run->status != 0) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    if (!library::is_valid_utf8(run->output))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));

    const std::string_view chosen = library::trim(run->output);
    if (chosen.empty()) return std::nullopt;
    std::filesystem::path path{std::string(chosen)};
    // A name without a known extension gets the requested one appended: "mine" becomes "mine.tun",
    // and "mine.txt" becomes "mine.txt.tun".
    if (!has_export_extension(path)) path += extension;
    return path;
}

} // namespace harmel::editor
