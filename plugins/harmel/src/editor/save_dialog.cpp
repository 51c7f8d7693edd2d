#include "editor/save_dialog.hpp"

#include <vector>

#include "library/library_text.hpp"

namespace harmel::editor {

namespace {

bool has_export_extension(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    for (char& c : ext) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return ext == ".scl" || ext == ".tun";
}

} // namespace

std::expected<std::optional<std::filesystem::path>, std::string>
run_save_dialog(const SaveDialogRequest& request, ChooserControl& control) {
    const bool tun = request.format == ExportFormat::Tun;
    const std::string extension = tun ? ".tun" : ".scl";
    const std::string suggested = (request.folder / (request.file_stem + extension)).string();
    const std::string scala_filter = "Scala scale with its .kbm mapping";
    const std::string tun_filter = "AnaMark tuning file";

    // The format the user asked for is listed first, so it is the one the dialog starts with.
    std::vector<std::string> zenity_filters = {"--file-filter=" + scala_filter + " | *.scl *.SCL",
                                               "--file-filter=" + tun_filter + " | *.tun *.TUN"};
    if (tun) std::swap(zenity_filters[0], zenity_filters[1]);
    std::vector<std::string> zenity = {"--file-selection", "--save", "--confirm-overwrite",
                                       "--title=Velto Harmel — Export Scale", "--filename=" + suggested};
    zenity.insert(zenity.end(), zenity_filters.begin(), zenity_filters.end());
    std::optional<ChildExit> run = run_child("zenity", zenity, control);
    if (!run) {
        const std::string scala_kde = "*.scl *.SCL|" + scala_filter, tun_kde = "*.tun *.TUN|" + tun_filter;
        run = run_child("kdialog",
                        {"--title", "Velto Harmel — Export Scale", "--getsavefilename", suggested,
                         tun ? tun_kde + "\n" + scala_kde : scala_kde + "\n" + tun_kde},
                        control);
    }
    // Ended by the editor closing: nobody waits for an answer.
    if (control.cancelled()) return std::nullopt;
    if (!run) return std::unexpected(std::string(SAVE_DIALOG_UNAVAILABLE));
    if (run->signalled) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    if (run->status == 1) return std::nullopt;
    if (run->status != 0) return std::unexpected(std::string(SAVE_DIALOG_FAILED));
    if (!library::is_valid_utf8(run->output))
        return std::unexpected(std::string("stream did not contain valid UTF-8"));

    const std::string_view chosen = library::trim(run->output);
    if (chosen.empty()) return std::nullopt;
    std::filesystem::path path{std::string(chosen)};
    if (!has_export_extension(path)) path += extension;
    return path;
}

} // namespace harmel::editor
