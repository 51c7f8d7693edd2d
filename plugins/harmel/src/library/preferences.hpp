#pragma once
// The per-user settings in preferences.json: the editor's look, the browser state, the zoom, the user
// scale folder and the favourite scales. Read whole, written whole and atomically.

#include <expected>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace harmel::preferences {

struct ViewPreferences {
    bool dark = true;
    bool browser_open = false;
    bool illustration = true;
    bool listening_ideas = false;
    double scale = 1.0; // interface zoom, one of the ZOOM_STEPS after loading

    bool operator==(const ViewPreferences&) const = default;
};

inline constexpr double ZOOM_STEPS[] = {0.5, 0.75, 1.0, 1.25, 1.5, 1.75, 2.0};

// The nearest zoom step (a tie goes to the smaller one); 1.0 for a value that is not finite.
double snap_zoom(double scale);

struct Preferences {
    ViewPreferences view;
    std::filesystem::path folder;   // the user scale folder
    std::set<std::string> favorites; // entry ids, kept in ascending byte order

    bool operator==(const Preferences&) const = default;

    // The default view, the default user scale folder and the factory's default favourites.
    static Preferences defaults();

    static std::expected<Preferences, std::string> load_from(const std::filesystem::path& path);
    // Parses the text of a preferences file (what load_from does after reading it).
    static std::expected<Preferences, std::string> parse(std::string_view text);

    // The file's bytes in their fixed layout; fails when the folder is not valid UTF-8.
    std::expected<std::string, std::string> to_text() const;
    std::expected<void, std::string> save_to(const std::filesystem::path& path) const;
};

// storage home (Config) / "preferences.json".
std::filesystem::path preferences_path();

// storage home (Data) / "scales".
std::filesystem::path default_scale_folder();

} // namespace harmel::preferences
