/*
 * Tests for Preferences: the defaults and file location derived from the XDG folders, the exact
 * JSON layout written by save_to and to_text, round trips through load_from and parse, the
 * reader's error texts, and how view.scale is snapped to a zoom step. File work happens inside a
 * TempHome, so preferences_path resolves under its config folder.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "library/preferences.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;
using harmel::preferences::Preferences;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::write_file;

TEST(Preferences, Defaults) {
    TempHome home;
    Preferences defaults = Preferences::defaults();
    EXPECT_EQ(defaults.view, harmel::preferences::ViewPreferences{});
    // The default scale folder follows XDG_DATA_HOME and the preferences file follows
    // XDG_CONFIG_HOME, both under veltoaudio/harmel.
    EXPECT_EQ(defaults.folder, home.root() / "data/veltoaudio/harmel/scales");
    EXPECT_EQ(defaults.favorites,
              (std::set<std::string>{"factory:13ed3", "factory:19edo", "factory:22edo", "factory:31edo",
                                     "factory:7edo", "factory:detune-soft-circuit", "factory:quarter-comma"}));
    EXPECT_EQ(harmel::preferences::preferences_path(), home.root() / "config/veltoaudio/harmel/preferences.json");
}

TEST(Preferences, SaveLayoutAndRoundTrip) {
    TempHome home;
    fs::path path = harmel::preferences::preferences_path();
    Preferences prefs = Preferences::defaults();
    prefs.folder = "/home/u/.local/share/veltoaudio/harmel/scales";
    prefs.favorites = {"factory:19edo", "factory:13ed3"};
    ASSERT_TRUE(prefs.save_to(path));
    // The text pins the layout: two-space indents, the view keys in a fixed order, scale written
    // as 1.0, and favorites sorted ("13ed3" before "19edo") because they are held in a std::set.
    EXPECT_EQ(read_file(path), R"({
  "view": {
    "dark": true,
    "browser_open": false,
    "illustration": true,
    "listening_ideas": false,
    "scale": 1.0
  },
  "folder": "/home/u/.local/share/veltoaudio/harmel/scales",
  "favorites": [
    "factory:13ed3",
    "factory:19edo"
  ]
})");
    auto loaded = Preferences::load_from(path);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(*loaded, prefs);

    // Saving, loading and saving again must give identical bytes, so a load-and-save cycle never
    // alters a file.
    Preferences defaults = Preferences::defaults();
    ASSERT_TRUE(defaults.save_to(path));
    std::string first = read_file(path);
    auto again = Preferences::load_from(path);
    ASSERT_TRUE(again);
    EXPECT_EQ(*again, defaults);
    ASSERT_TRUE(again->save_to(path));
    EXPECT_EQ(read_file(path), first);

    Preferences odd = defaults;
    odd.favorites.clear();
    // 1.75 comes back unchanged through parse, so it is one of the zoom steps that snapping keeps.
    odd.view = {false, true, false, true, 1.75};
    odd.folder = "/tmp/Quote \" back\\slash\ttab/é";
    auto text = odd.to_text();
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("\"favorites\": []\n}"), std::string::npos);
    EXPECT_NE(text->find("\"scale\": 1.75\n"), std::string::npos);
    EXPECT_NE(text->find(R"("folder": "/tmp/Quote \" back\\slash\ttab/é")"), std::string::npos);
    EXPECT_EQ(Preferences::parse(*text).value(), odd);

    // A lone \xFF byte is not valid UTF-8, so save_to fails with that message. The earlier file
    // contents must survive.
    odd.folder = "/tmp/bad\xFF";
    auto bad = odd.save_to(path);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "path contains invalid UTF-8 characters");
    EXPECT_EQ(read_file(path), first);
}

TEST(Preferences, ReaderMessages) {
    TempHome home;
    // A missing file is reported with the operating system's text and error number.
    auto missing_file = Preferences::load_from(home.root() / "absent.json");
    ASSERT_FALSE(missing_file);
    EXPECT_EQ(missing_file.error(), "No such file or directory (os error 2)");

    struct Case {
        const char* text;
        const char* error_start;
    };
    const Case cases[] = {
        {R"({"folder": "/x"})", "missing field `favorites` at line 1 column "},
        {R"({"favorites": []})", "missing field `folder` at line 1 column "},
        {"{\"folder\": \"/x\",\n \"folder\": \"/y\", \"favorites\": []}", "duplicate field `folder` at line 2 column "},
        {R"({"folder": 5, "favorites": []})", "invalid type: integer `5`, expected a string at line 1 column "},
        {R"({"folder": "/x", "favorites": [], "view": {"dark": "yes"}})", "invalid type: string, expected a boolean at line 1 column "},
        {"not json", ""},
    };
    for (const auto& c : cases) {
        auto parsed = Preferences::parse(c.text);
        ASSERT_FALSE(parsed) << c.text;
        EXPECT_TRUE(parsed.error().starts_with(c.error_start)) << parsed.error();
        // Messages end in "line N column M" with no comma before "column". For "not json" the
        // prefix is empty, so only this rule is checked.
        EXPECT_EQ(parsed.error().find(", column"), std::string::npos) << parsed.error();
    }
}

TEST(Preferences, ViewDefaultsExtraKeysAndZoomSnapping) {
    // Without "view", parsing falls back to the default ViewPreferences. An unknown key such as
    // "version" is accepted when reading but not written back.
    auto minimal = Preferences::parse(R"({"folder": "/s", "favorites": [], "version": 3})");
    ASSERT_TRUE(minimal) << minimal.error();
    EXPECT_EQ(minimal->view, harmel::preferences::ViewPreferences{});
    EXPECT_EQ(minimal->folder, "/s");
    EXPECT_TRUE(minimal->favorites.empty());
    EXPECT_EQ(minimal->to_text()->find("version"), std::string::npos);

    struct Zoom {
        const char* json;
        double expected;
    };
    // Snapping clamps to 0.5..2.0 and moves to a nearby step. For example, 3.0 becomes 2.0 and
    // both 0.1 and -4 become 0.5. 1.3 becomes 1.25 and 1.9 becomes 2.0. The midpoints 0.625 and
    // 1.125 go to the lower neighbour. A null scale reads as 1.0.
    const Zoom zooms[] = {{"1.3", 1.25}, {"0.625", 0.5}, {"3.0", 2.0}, {"0.1", 0.5}, {"1.125", 1.0},
                          {"1", 1.0},    {"-4", 0.5},    {"1.9", 2.0}, {"null", 1.0}};
    for (const auto& z : zooms) {
        std::string text = std::string(R"({"folder": "/s", "favorites": [], "view": {"scale": )") + z.json + "}}";
        auto parsed = Preferences::parse(text);
        ASSERT_TRUE(parsed) << z.json << ": " << parsed.error();
        EXPECT_EQ(parsed->view.scale, z.expected) << z.json;
    }
    // Non-finite values become 1.0 rather than being clamped, so infinity does not turn into 2.0.
    EXPECT_EQ(harmel::preferences::snap_zoom(NAN), 1.0);
    EXPECT_EQ(harmel::preferences::snap_zoom(INFINITY), 1.0);

    Preferences unfinite;
    unfinite.view.scale = NAN;
    // A NaN scale is written as JSON null, and that null reads back as 1.0.
    EXPECT_NE(unfinite.to_text()->find("\"scale\": null\n"), std::string::npos);
    EXPECT_EQ(Preferences::parse(*unfinite.to_text())->view.scale, 1.0);

    // favorites is a set, so the repeated "b" collapses to one entry.
    auto duplicates = Preferences::parse(R"({"folder": "/s", "favorites": ["b", "a", "b"]})");
    ASSERT_TRUE(duplicates);
    EXPECT_EQ(duplicates->favorites, (std::set<std::string>{"a", "b"}));
}
