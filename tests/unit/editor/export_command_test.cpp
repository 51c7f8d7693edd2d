// Exporting the scale on show through the editor's background commands, with fake save dialogs alone
// on PATH, the real runtime and the real files.
#include <cmath>
#include <fstream>
#include <sstream>

#include <harmel_core/interchange.hpp>

#include "editor/background.hpp"
#include "editor/scale_panel_parts.hpp"
#include "set_rig.hpp"

namespace {

using namespace harmel;
namespace fs = std::filesystem;
using Rig = test::SetRig;

// A just major scale whose mapping puts its root on D and note 69 at 432 Hz: an export that drops the
// mapping or the reference shows in every frequency.
const char* JUST_SCL = "! just.scl\nJust major / test\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
const char* JUST_KBM = "! just.kbm\n7\n0\n127\n62\n69\n432.0\n7\n0\n1\n2\n3\n4\n5\n6\n";

// Reads a whole file byte for byte. A file that cannot be opened yields an empty string rather
// than an error, so a missing export shows up as a failed comparison.
std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Puts fake dialog programs alone on PATH while it lives; each records its arguments, one per line.
class FakeDialogs {
public:
    // Saves PATH, using an empty string when it is unset, and then makes the fake bin folder the
    // only PATH entry. The code under test can then start only the dialogs installed here.
    explicit FakeDialogs(fs::path bin) : bin_(std::move(bin)) {
        fs::create_directories(bin_);
        saved_ = std::getenv("PATH") ? std::getenv("PATH") : "";
        ::setenv("PATH", bin_.c_str(), 1);
    }
    // Restores the saved PATH. Because each loop iteration builds its own FakeDialogs, every case
    // starts from the outer PATH. When PATH was unset, it comes back as an empty string.
    ~FakeDialogs() { ::setenv("PATH", saved_.c_str(), 1); }
    // Writes a /bin/sh script that first writes each argument on its own line to <program>.args
    // and then runs body. Whatever body prints to stdout is the dialog's answer. owner_all makes
    // the script executable.
    void install(const std::string& program, const std::string& body) {
        std::ofstream(bin_ / program) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '"
                                      << (bin_ / (program + ".args")).string() << "'\n"
                                      << body << "\n";
        fs::permissions(bin_ / program, fs::perms::owner_all);
    }
    std::string args_of(const std::string& program) const { return slurp(bin_ / (program + ".args")); }

private:
    fs::path bin_;
    std::string saved_;
};

class ExportRig : public Rig {
protected:
    // Uses EXPECT rather than ASSERT because gtest's ASSERT macros only work in functions
    // returning void.
    harmel_core::ValidatedScale just() {
        harmel_core::Preset preset;
        preset.display_name = "Just major / test";
        preset.scl_text = JUST_SCL;
        preset.kbm_text = JUST_KBM;
        auto scale = harmel_core::ValidatedScale::create(std::move(preset));
        EXPECT_TRUE(scale.has_value()) << scale.error();
        return *scale;
    }
    // Shows slot 3 holding the just scale and queues its export with the dialog opening in root/out.
    void export_slot(editor::ExportFormat format) {
        // Slot 3 is filled and then made the view target, so that shown_scale finds the just
        // scale. export_command returns no command when nothing is on show, which the ASSERT at 71
        // guards against.
        const auto scale = just();
        ASSERT_TRUE(shared->assign_prepared(3, scale));
        editor->view_target = editor_model::SlotTarget{3};
        auto command = editor::export_command(editor::shown_scale(*editor), format, root / "out");
        ASSERT_TRUE(command.has_value());
        editor->enqueue(std::move(*command));
    }
    // Compares the two preparations note by note with a relative tolerance of 1e-9. At 432 Hz, for
    // example, the allowed drift is 4.32e-7 Hz. The loop runs over the expected size, so the
    // result must have at least that many notes.
    static void expect_same_frequencies(const harmel_core::Prepared& expected,
                                        const harmel_core::Prepared& got) {
        const auto want = harmel_core::interchange::source_frequencies(expected);
        const auto have = harmel_core::interchange::source_frequencies(got);
        for (std::size_t note = 0; note < want.size(); ++note) {
            EXPECT_NEAR(have[note], want[note], want[note] * 1e-9) << "note " << note;
        }
    }
};

TEST_F(ExportRig, TheChosenFileReadsBackToTheSameFrequencies) {
    struct Case {
        const char* label;
        editor::ExportFormat format;
        const char* answer;   // what the dialog prints, below root/out
        const char* expected; // the status after "Exported to ", with root/out for @
    };
    // The third case shows that the chosen file's extension decides the format over the dialog's
    // own format. An upper-case .SCL answer in a tun dialog writes a Scala pair, and the mapping
    // file gets a lower-case .kbm.
    const Case cases[] = {
        {"tun with its extension", editor::ExportFormat::Tun, "mine.tun", "@/mine.tun"},
        {"scala, extension added", editor::ExportFormat::Scala, "mine", "@/mine.scl and @/mine.kbm"},
        {"scala chosen in a tun dialog", editor::ExportFormat::Tun, "other.SCL",
         "@/other.SCL and @/other.kbm"},
    };
    const auto out = root / "out";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeDialogs fakes(root / "bin");
        // The fake zenity prints the chosen path under root/out, and that output is the dialog's
        // answer.
        fakes.install("zenity", "printf '%s\\n' '" + (out / c.answer).string() + "'");
        // Clearing the status stops a message left from the previous case from passing this case's
        // check.
        editor->status_message.reset();
        export_slot(c.format);
        // The export runs as a background command, so the checks wait until settle reports that
        // the work finished.
        ASSERT_TRUE(settle());

        std::string expected = std::string("Exported to ") + c.expected;
        // Replaces every @ with the out folder. For example, "@/mine.tun" becomes
        // "<root>/out/mine.tun".
        for (std::size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, out.string());
        EXPECT_EQ(editor->status_message, expected);
        // The dialog's suggested file is the cleaned display name plus the requested format's
        // extension. For example, "Just major / test" becomes "Just major test.tun" for Tun.
        const std::string extension = c.format == editor::ExportFormat::Tun ? ".tun" : ".scl";
        EXPECT_NE(
            fakes.args_of("zenity").find("--filename=" + (out / ("Just major test" + extension)).string()),
            std::string::npos)
            << fakes.args_of("zenity");

        fs::path chosen = out / c.answer;
        // An answer with no extension was saved as Scala, so .scl is added to find the file the
        // status names.
        if (!chosen.has_extension()) chosen += ".scl";
        harmel_core::Preset read;
        // The extension comparison is case-sensitive, so "other.SCL" takes the Scala branch.
        if (chosen.extension() == ".tun") {
            auto preset =
                harmel_core::interchange::preset_from_tun(slurp(chosen), chosen.filename().string());
            ASSERT_TRUE(preset.has_value()) << preset.error();
            read = *preset;
            EXPECT_EQ(read.display_name, "Just major / test");
        } else {
            read.display_name = "read back";
            read.scl_text = slurp(chosen);
            fs::path mapping = chosen;
            // replace_extension turns the .scl or .SCL path into its .kbm partner, matching the
            // second file in the status.
            read.kbm_text = slurp(mapping.replace_extension(".kbm"));
        }
        auto prepared = read.prepare();
        ASSERT_TRUE(prepared.has_value()) << prepared.error();
        // Both sides go through the same preparation, so any mapping or reference lost in export
        // shows up as a frequency mismatch.
        expect_same_frequencies(just().prepared(), *prepared);
    }
}

TEST_F(ExportRig, CancellingChangesNothingAndFailuresShowTheirText) {
    // A regular file, so any path below it cannot be created.
    std::ofstream(root / "plain-file") << "not a folder";
    struct Case {
        const char* label;
        const char* zenity; // absent: neither dialog exists
        std::optional<std::string> status;
    };
    // In the case with a null zenity, the dialog answers with a path below the plain file, and the
    // write fails with the OS's text. In the case with an empty string, nothing is installed, so
    // no dialog program exists.
    const Case cases[] = {
        {"cancelled", "exit 1", "kept"},
        {"a path below a plain file", nullptr, "File exists (os error 17)"},
        {"the dialog fails", "exit 4", editor::SAVE_DIALOG_FAILED},
        {"no dialog program", "", editor::SAVE_DIALOG_UNAVAILABLE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous case's fake, so that the "no dialog program" case really has no
        // zenity.
        fs::remove_all(root / "bin");
        FakeDialogs fakes(root / "bin");
        if (c.zenity == nullptr) {
            fakes.install("zenity", "printf '%s\\n' '" + (root / "plain-file" / "x.tun").string() + "'");
        } else if (*c.zenity != '\0') {
            fakes.install("zenity", c.zenity);
        }
        // Seeding "kept" makes a cancel visible: only a cancel leaves this text in place.
        editor->status_message = "kept";
        export_slot(editor::ExportFormat::Tun);
        ASSERT_TRUE(settle());
        EXPECT_EQ(editor->status_message, c.status);
        // The starting folder root/out is never created in any case, including the failing write,
        // which targets a path below the plain file.
        EXPECT_FALSE(fs::exists(root / "out"));
        // The Set and the view are untouched either way.
        EXPECT_EQ(editor->view_target, editor_model::ViewTarget{editor_model::SlotTarget{3}});
        EXPECT_EQ(slot_name(3), "Just major / test");
    }
}

TEST_F(ExportRig, NothingToExportWithoutAScaleOnShow) {
    // Slot 5 is never assigned here, so nothing is on show, and export_command returns no command.
    editor->view_target = editor_model::SlotTarget{5}; // an empty slot (a held tuning has no scale either)
    EXPECT_FALSE(
        editor::export_command(editor::shown_scale(*editor), editor::ExportFormat::Tun, root).has_value());
    editor->view_target = editor_model::LibraryEntryTarget{factory_id(0)}; // a preview not loaded yet
    EXPECT_FALSE(
        editor::export_command(editor::shown_scale(*editor), editor::ExportFormat::Tun, root).has_value());
}

TEST_F(ExportRig, ClosingTheEditorEndsARunningSaveDialogAndJoinsTheWorker) {
    FakeDialogs fakes(root / "bin");
    // The dialog's answer would come only after 30 seconds, so the editor is closed while the
    // dialog is still running.
    fakes.install("zenity", "/bin/sleep 30\nprintf '%s\\n' '" + (root / "late.tun").string() + "'");
    // The weak pointer shows whether tearing down the editor released its library.
    std::weak_ptr<const library::Library> library = editor->library;
    export_slot(editor::ExportFormat::Tun);
    std::this_thread::sleep_for(std::chrono::milliseconds(200)); // the dialog is up
    const auto closing = std::chrono::steady_clock::now();
    // Resetting the editor must end the dialog and join the worker. The 10 second bound is far
    // below the fake's 30 second sleep.
    editor.reset();
    const auto took = std::chrono::steady_clock::now() - closing;
    EXPECT_LT(took, std::chrono::seconds(10));
    EXPECT_TRUE(library.expired());
    // If the dialog had outlived the editor and answered, this file would have been written.
    EXPECT_FALSE(fs::exists(root / "late.tun"));
}

TEST(ExportFileStem, ASuggestionIsOnePlainFileName) {
    // Slashes and line breaks are dropped or turned into single spaces, leading dots and trailing
    // spaces are trimmed, and multibyte UTF-8 is kept as is. A name that ends up empty becomes
    // "scale".
    const std::pair<std::string, std::string> cases[] = {
        {"Just major / test", "Just major test"},
        {"..hidden", "hidden"},
        {"a\nb\\c", "a b c"},
        {"Bohlen\xE2\x80\x93Pierce 13", "Bohlen\xE2\x80\x93Pierce 13"},
        {"/", "scale"},
        {"", "scale"},
        {"v1.2 ", "v1.2"},
    };
    for (const auto& [name, stem] : cases)
        EXPECT_EQ(harmel::editor::export_file_stem(name), stem) << name;
}

} // namespace
