/*
 * Reads and writes the preferences JSON file. parse checks keys through the shared field reader
 * and requires folder and favorites. load_from reads the whole file with POSIX calls before
 * parsing. to_text writes a fixed layout that save_to passes to the user storage atomic_write. The
 * zoom is snapped to a ZOOM_STEPS value on every parse. A non-finite zoom is saved as null and
 * read back as NaN, which snapping turns into 1.0. Defaults use the scales folder under the data
 * home and the favourites marked in the factory records.
 */
#include "library/preferences.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <fcntl.h>
#include <unistd.h>

#include <harmel_core/json_reader.hpp>
#include <nlohmann/json.hpp>
#include <velto_plugin/user_storage.hpp>

#include "library/factory.hpp"
#include "library/library_text.hpp"

namespace harmel::preferences {

namespace fs = std::filesystem;
namespace us = velto_plugin::user_storage;
using harmel_core::json::FieldReader;
using harmel_core::json::Value;
using Result = std::expected<void, std::string>;

fs::path preferences_path() { return us::storage_home(us::HomeKind::Config) / "preferences.json"; }

fs::path default_scale_folder() { return us::storage_home(us::HomeKind::Data) / "scales"; }

double snap_zoom(double scale) {
    // NaN and infinities map to 1.0 rather than to a step.
    if (!std::isfinite(scale)) return 1.0;
    double best = ZOOM_STEPS[0];
    for (double step : ZOOM_STEPS) {
        // Strictly closer only, so a tie keeps the smaller step.
        if (std::fabs(step - scale) < std::fabs(best - scale)) best = step;
    }
    return best;
}

Preferences Preferences::defaults() {
    Preferences preferences;
    preferences.folder = default_scale_folder();
    for (const auto& record : factory::records()) {
        if (record.favorite) preferences.favorites.insert(*record.preset.source_id);
    }
    return preferences;
}

namespace {

// The shared reader writes positions as "line L, column C"; this file's messages read "line L column C".
std::string positioned(std::string text) {
    if (auto at = text.rfind(" at line "); at != std::string::npos) {
        if (auto comma = text.find(", column ", at); comma != std::string::npos) text.erase(comma, 1);
    }
    return text;
}

Result read_view(const Value& object, ViewPreferences& view) {
    // The key index follows this list. Index 4 is "scale", and indices 0–3 must stay in the same
    // order as `targets` below. View keys that are absent keep their default values.
    FieldReader fields(object, {"dark", "browser_open", "illustration", "listening_ideas", "scale"});
    return fields.read([&](std::size_t key, const Value& value) -> Result {
        if (key == 4) {
            // A zoom that was not finite is saved as null; it reads back as "not finite".
            if (value.is_null()) {
                // The NaN is turned into 1.0 by snap_zoom at the end of parse.
                view.scale = NAN;
                return {};
            }
            auto number = value.get_double();
            if (!number) return std::unexpected(number.error());
            view.scale = *number;
            return {};
        }
        auto flag = value.get_bool();
        if (!flag) return std::unexpected(flag.error());
        bool* targets[] = {&view.dark, &view.browser_open, &view.illustration, &view.listening_ideas};
        *targets[key] = *flag;
        return {};
    });
}

} // namespace

std::expected<Preferences, std::string> Preferences::parse(std::string_view text) {
    auto document = harmel_core::json::Document::parse(text);
    if (!document) return std::unexpected(positioned(document.error()));
    Preferences preferences;
    FieldReader fields(document->root(), {"view", "folder", "favorites"});
    auto read = fields.read([&](std::size_t key, const Value& value) -> Result {
        // The view object is optional, unlike folder and favorites.
        if (key == 0) return read_view(value, preferences.view);
        if (key == 1) {
            auto folder = value.get_string();
            if (!folder) return std::unexpected(folder.error());
            preferences.folder = *folder;
            return {};
        }
        auto ids = value.get_string_list();
        if (!ids) return std::unexpected(ids.error());
        // Building a std::set drops duplicate ids and sorts them, so they are saved in that order.
        preferences.favorites = std::set<std::string>(ids->begin(), ids->end());
        return {};
    });
    if (!read) return std::unexpected(positioned(read.error()));
    if (!fields.seen(1)) return std::unexpected(positioned(fields.missing(1)));
    if (!fields.seen(2)) return std::unexpected(positioned(fields.missing(2)));
    // Runs even when no scale key was read, so the default zoom is snapped as well.
    preferences.view.scale = snap_zoom(preferences.view.scale);
    return preferences;
}

std::expected<Preferences, std::string> Preferences::load_from(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(us::os_error_text(errno));
    std::string text;
    std::array<char, 16384> buffer;
    for (;;) {
        ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close, which may overwrite it.
            int error = errno;
            ::close(fd);
            return std::unexpected(us::os_error_text(error));
        }
        if (got == 0) break;
        text.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return parse(text);
}

namespace {

std::string json_string(std::string_view text) {
    // ensure_ascii is off, and the replace handler substitutes invalid UTF-8 instead of throwing.
    // Favourite ids are therefore written even if their bytes are malformed.
    return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string zoom_text(double scale) {
    if (!std::isfinite(scale)) return "null";
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, scale);
    std::string text(buffer, end);
    // A whole number such as 2 is written as "2.0"; a text containing "e" is left alone.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace

std::expected<std::string, std::string> Preferences::to_text() const {
    // The folder is checked up front because replacing bytes in it would save a different path; an
    // invalid folder fails the save instead.
    if (!library::is_valid_utf8(folder.native()))
        return std::unexpected(std::string("path contains invalid UTF-8 characters"));
    auto flag = [](bool value) { return value ? "true" : "false"; };
    std::string out = "{\n  \"view\": {\n";
    out += std::string("    \"dark\": ") + flag(view.dark) + ",\n";
    out += std::string("    \"browser_open\": ") + flag(view.browser_open) + ",\n";
    out += std::string("    \"illustration\": ") + flag(view.illustration) + ",\n";
    out += std::string("    \"listening_ideas\": ") + flag(view.listening_ideas) + ",\n";
    out += "    \"scale\": " + zoom_text(view.scale) + "\n  },\n";
    out += "  \"folder\": " + json_string(folder.native()) + ",\n";
    out += "  \"favorites\": [";
    bool first = true;
    for (const auto& id : favorites) {
        out += first ? "\n    " : ",\n    ";
        out += json_string(id);
        first = false;
    }
    // An empty set is written as "[]" on one line.
    out += favorites.empty() ? "]" : "\n  ]";
    out += "\n}";
    return out;
}

std::expected<void, std::string> Preferences::save_to(const fs::path& path) const {
    auto text = to_text();
    if (!text) return std::unexpected(text.error());
    return us::atomic_write(path, *text);
}

} // namespace harmel::preferences
