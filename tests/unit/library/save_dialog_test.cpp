// The export save dialog against fake zenity and kdialog programs placed alone on PATH.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

#include "editor/save_dialog.hpp"
#include "temp_home.hpp"

namespace fs = std::filesystem;
using harmel::editor::ExportFormat;
using harmel::editor::run_save_dialog;
using harmel::editor::SaveDialogRequest;
using harmel_test::read_file;
using harmel_test::TempHome;
using harmel_test::write_file;

namespace {

// A PATH holding only the fakes; each fake writes its arguments, one per line, next to itself.
class FakeDialogs {
public:
    // home_ is declared before bin_, so it is constructed first and home_.root() is ready for
    // bin_. PATH is replaced by bin_ alone, so only installed fakes can be found.
    FakeDialogs() : bin_(home_.root() / "bin") {
        fs::create_directories(bin_);
        const char* path = std::getenv("PATH");
        saved_path_ = path ? path : "";
        ::setenv("PATH", bin_.c_str(), 1);
    }
    // PATH is restored before the members are destroyed in reverse order, so TempHome restores its
    // variables and removes the folder last.
    ~FakeDialogs() { ::setenv("PATH", saved_path_.c_str(), 1); }

    // body: shell commands after the arguments are recorded.
    void install(const std::string& program, const std::string& body) {
        // Each argument goes on its own line into program.args, because the redirect covers the
        // whole loop, and then body runs. The existence of that args file is what ran() checks.
        // chmod 0755 makes the script executable so a PATH lookup can start it.
        const fs::path file = bin_ / program;
        write_file(file, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                             (bin_ / (program + ".args")).string() + "'\n" + body + "\n");
        ::chmod(file.c_str(), 0755);
    }
    std::string args_of(const std::string& program) const { return read_file(bin_ / (program + ".args")); }
    bool ran(const std::string& program) const { return fs::exists(bin_ / (program + ".args")); }

private:
    TempHome home_;
    fs::path bin_;
    std::string saved_path_;
};

// The name holds a semicolon and shell words. The zenity test sees it unchanged inside --filename,
// which shows it reached the program as one literal argument.
const SaveDialogRequest TUN_REQUEST{"/home/u/My Scales", "Just; rm -rf ~", ExportFormat::Tun};

} // namespace

// zenity is tried first. Its printed path, minus the trailing newline, is the answer, and kdialog
// never runs. The arguments join the folder, the name and the format's extension. There is one
// filter per format, with the requested format first.
TEST(SaveDialog, ZenityGetsAnArgumentVectorAndItsAnswerIsThePath) {
    harmel::editor::ChooserControl control;
    FakeDialogs fakes;
    fakes.install("zenity", "printf '/home/u/out/Just.tun\\n'");
    fakes.install("kdialog", "exit 0");
    const auto chosen = run_save_dialog(TUN_REQUEST, control);
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(*chosen, fs::path("/home/u/out/Just.tun"));
    EXPECT_EQ(fakes.args_of("zenity"), "--file-selection\n--save\n--confirm-overwrite\n"
                                       "--title=Velto Harmel — Export Scale\n"
                                       "--filename=/home/u/My Scales/Just; rm -rf ~.tun\n"
                                       "--file-filter=AnaMark tuning file | *.tun *.TUN\n"
                                       "--file-filter=Scala scale with its .kbm mapping | *.scl *.SCL\n"
                                       "--file-filter=MIDI tuning dump | *.syx *.SYX\n");
    EXPECT_FALSE(fakes.ran("kdialog"));
}

// The result holds an error, or a success whose inner optional is empty when the user cancelled.
TEST(SaveDialog, AnswersOfTheDialog) {
    harmel::editor::ChooserControl control;
    struct Case {
        const char* label;
        std::string body;
        ExportFormat format;
        std::optional<std::string> path; // absent: cancelled
        std::optional<std::string> error;
    };
    // Answers are trimmed of spaces and newlines. An extension of any export format, in either
    // letter case, is kept. Any other extension gets the requested one appended, so
    // "/tmp/scale.txt" in a tun dialog becomes "/tmp/scale.txt.tun".
    const Case cases[] = {
        {"a name without extension gets the requested one", "printf '  /tmp/scale \\n'", ExportFormat::Scala,
         "/tmp/scale.scl", std::nullopt},
        {"an extension of the other format is kept", "printf '/tmp/scale.TUN'", ExportFormat::Scala, "/tmp/scale.TUN",
         std::nullopt},
        {"another extension is not one", "printf '/tmp/scale.txt'", ExportFormat::Tun, "/tmp/scale.txt.tun",
         std::nullopt},
        {"a MIDI dump gets .syx", "printf '/tmp/scale'", ExportFormat::MidiDump, "/tmp/scale.syx", std::nullopt},
        {"a .syx answer in a tun dialog is kept", "printf '/tmp/scale.SYX'", ExportFormat::Tun, "/tmp/scale.SYX",
         std::nullopt},
        {"cancel", "exit 1", ExportFormat::Tun, std::nullopt, std::nullopt},
        {"empty answer", "printf '\\n'", ExportFormat::Tun, std::nullopt, std::nullopt},
        {"failure status", "printf '/tmp/x.tun'; exit 5", ExportFormat::Tun, std::nullopt,
         harmel::editor::SAVE_DIALOG_FAILED},
        {"killed by a signal", "kill -9 $$", ExportFormat::Tun, std::nullopt, harmel::editor::SAVE_DIALOG_FAILED},
        {"output that is not UTF-8", "printf '/tmp/caf\\351.tun'", ExportFormat::Tun, std::nullopt,
         "stream did not contain valid UTF-8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A fresh FakeDialogs per case keeps one case's args file and PATH from leaking into the
        // next.
        FakeDialogs fakes;
        fakes.install("zenity", c.body);
        const auto chosen = run_save_dialog({"/tmp", "scale", c.format}, control);
        if (c.error) {
            ASSERT_FALSE(chosen.has_value());
            EXPECT_EQ(chosen.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(chosen.has_value()) << chosen.error();
        EXPECT_EQ(chosen->has_value(), c.path.has_value());
        // The path is compared only when both are present; a difference in presence is already
        // reported by the line above.
        if (c.path && *chosen) {
            EXPECT_EQ(chosen->value(), fs::path(*c.path));
        }
    }
}

// With no zenity on PATH, kdialog runs. It takes the title and the mode as separate arguments, the
// start path as a bare argument, and filters as "patterns|label" lines with the requested format
// first.
TEST(SaveDialog, KdialogOnlyWhenZenityCannotStart) {
    harmel::editor::ChooserControl control;
    FakeDialogs fakes;
    fakes.install("kdialog", "printf '/home/u/out/Just.scl\\n'");
    const auto chosen = run_save_dialog({"/home/u", "Just", ExportFormat::Scala}, control);
    ASSERT_TRUE(chosen.has_value()) << chosen.error();
    EXPECT_EQ(*chosen, fs::path("/home/u/out/Just.scl"));
    EXPECT_EQ(fakes.args_of("kdialog"), "--title\nVelto Harmel — Export Scale\n--getsavefilename\n/home/u/Just.scl\n"
                                        "*.scl *.SCL|Scala scale with its .kbm mapping\n"
                                        "*.tun *.TUN|AnaMark tuning file\n"
                                        "*.syx *.SYX|MIDI tuning dump\n");

    // A zenity that starts and fails is an answer: kdialog is not tried.
    FakeDialogs failing;
    failing.install("zenity", "exit 3");
    failing.install("kdialog", "printf '/tmp/x.tun'");
    // A zenity that started and exited with 3 is reported as SAVE_DIALOG_FAILED, not as
    // unavailable.
    EXPECT_EQ(run_save_dialog(TUN_REQUEST, control).error(), harmel::editor::SAVE_DIALOG_FAILED);
    EXPECT_FALSE(failing.ran("kdialog"));
}

// With an empty bin folder on PATH, neither program can start, and the result is
// SAVE_DIALOG_UNAVAILABLE, which is distinct from a failure.
TEST(SaveDialog, NeitherProgramIsUnavailable) {
    harmel::editor::ChooserControl control;
    FakeDialogs none;
    const auto chosen = run_save_dialog(TUN_REQUEST, control);
    ASSERT_FALSE(chosen.has_value());
    EXPECT_EQ(chosen.error(), harmel::editor::SAVE_DIALOG_UNAVAILABLE);
}
