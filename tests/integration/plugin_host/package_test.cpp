// The release archive: its contents, its install script, and the installed CLAP copy in the test host.
#include "clap_host.hpp"
#include "library.hpp"
#include "package_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

using namespace test_host;
using namespace package_test;

namespace package_test {

// Loads the library and initialises its CLAP entry with the file's own path. It then checks the
// first descriptor's version against VERSION, runs one process block through the test host, and
// deinitialises the entry.
void expect_clap_loads_and_processes(const fs::path& clap_path) {
    const std::string path = clap_path.string();
    // The Library must outlive every use of entry, factory and descriptor below; declaring it
    // first makes it destroyed last.
    Library library(path.c_str());
    ASSERT_NE(library.entry, nullptr);
    ASSERT_TRUE(library.entry->init(path.c_str()));
    {
        // The inner block closes before deinit, so the instance and the host are destroyed while
        // the entry is still initialised.
        const auto* factory =
            static_cast<const clap_plugin_factory_t*>(library.entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
        ASSERT_NE(factory, nullptr);
        // Only descriptor index 0 is checked, and its id creates the instance.
        const clap_plugin_descriptor_t* d = factory->get_plugin_descriptor(factory, 0);
        ASSERT_NE(d, nullptr);
        EXPECT_STREQ(d->version, VERSION.c_str());
        ClapHost host;
        ClapInstance instance(factory, d->id, host);
        ASSERT_NE(instance.plugin(), nullptr);
        EventList in;
        // The output must hold exactly this event, so the note passes through unchanged.
        const clap_event_note_t on = note(CLAP_EVENT_NOTE_ON, 3, 60, 0.8);
        in.add(&on.header);
        EventList out = instance.process(in);
        EXPECT_EQ(instance.last_status, CLAP_PROCESS_CONTINUE);
        ASSERT_EQ(out.events.size(), 1u);
        // memcmp over the whole struct compares every byte of the event, header included.
        EXPECT_EQ(std::memcmp(out.events[0].data(), &on, sizeof on), 0);
        // One sample checks the audio: channel 0, frame 10, must be exactly 0.25.
        EXPECT_EQ(instance.output()[0][10], 0.25f);
    }
    // One deinit for the one init, made after every object from the factory is gone.
    library.entry->deinit();
}

} // namespace package_test

namespace {

TEST_F(ReleaseArchive, HoldsTheBinariesLicencesAndLauncher) {
    // Each file needs both the owner and the other execute bits; install.sh is included because
    // the fixture runs it directly.
    for (const char* file : {"Harmel.clap", "Harmel.vst3/Contents/x86_64-linux/Harmel.so", "bin/harmel-standalone",
                             "bin/harmel-cli", "install.sh"}) {
        EXPECT_TRUE(executable(unpacked_ / file)) << file;
    }
    // Stripped release binaries: no symbol table, no debug information, a size for downloading.
    for (const char* binary : {"Harmel.clap", "bin/harmel-standalone", "bin/harmel-cli"}) {
        // An ASSERT here means a file that elf_sections cannot read fails the test. Such a file is
        // either shorter than an ELF header or has its section table past the end.
        const auto sections = elf_sections(unpacked_ / binary);
        ASSERT_FALSE(sections.empty()) << binary;
        for (const std::string& name : sections) {
            EXPECT_NE(name, ".symtab") << binary;
            EXPECT_FALSE(name.starts_with(".debug")) << binary << " " << name;
        }
    }
    // 6u << 20 is 6 MiB, or 6291456 bytes, and the stripped CLAP file must be smaller.
    EXPECT_LT(fs::file_size(unpacked_ / "Harmel.clap"), 6u << 20);
    // The VST3 shared object must be byte-identical to the CLAP file.
    EXPECT_EQ(read_file(unpacked_ / "Harmel.clap"), read_file(unpacked_ / "Harmel.vst3/Contents/x86_64-linux/Harmel.so"));

    // Each licence is checked by a phrase from its own text, so a swapped or empty file fails.
    EXPECT_NE(read_file(unpacked_ / "LICENSE").find("MIT License"), std::string::npos);
    EXPECT_NE(read_file(unpacked_ / "licenses/UBUNTU-FONT-LICENCE.txt").find("UBUNTU FONT LICENCE Version 1.0"), std::string::npos);
    EXPECT_NE(read_file(unpacked_ / "licenses/Dear-ImGui.txt").find("Omar Cornut"), std::string::npos);
    EXPECT_NE(read_file(unpacked_ / "licenses/pugl.txt").find("Permission to use"), std::string::npos);

    const std::string desktop = read_file(unpacked_ / "share/applications/harmel-standalone.desktop");
    // rfind at 0 is a prefix test: the group header must be the first line.
    EXPECT_EQ(desktop.rfind("[Desktop Entry]\n", 0), 0u);
    // Newlines on both sides require each key to be a whole line with exactly this value.
    for (const char* line : {"\nType=Application\n", "\nName=Harmel\n", "\nExec=harmel-standalone\n"})
        EXPECT_NE(desktop.find(line), std::string::npos) << line;
}

// The fixture has already run install.sh --user into home_. This test checks those paths,
// reinstalls over a planted file, then stages a system-wide install.
TEST_F(ReleaseArchive, InstallsPerUserAndSystemWideWhereHostsLook) {
    EXPECT_TRUE(executable(home_ / ".clap/Harmel.clap"));
    EXPECT_TRUE(executable(home_ / ".vst3/Harmel.vst3/Contents/x86_64-linux/Harmel.so"));
    EXPECT_TRUE(fs::exists(home_ / ".vst3/Harmel.vst3/Contents/Resources/moduleinfo.json"));
    EXPECT_TRUE(executable(home_ / ".local/bin/harmel-standalone"));
    EXPECT_TRUE(fs::exists(home_ / ".local/share/doc/harmel/licenses/UBUNTU-FONT-LICENCE.txt"));
    const std::string launcher = read_file(home_ / ".local/share/applications/harmel-standalone.desktop");
    // The per-user launcher must name the absolute installed path in Exec, unlike the bare name in
    // the archive's own launcher.
    EXPECT_NE(launcher.find("\nExec=" + (home_ / ".local/bin/harmel-standalone").string() + "\n"), std::string::npos) << launcher;

    // Installing again over an older bundle leaves none of its files behind.
    std::ofstream(home_ / ".vst3/Harmel.vst3/Contents/Resources/stale.txt") << "old";
    // XDG_DATA_HOME is unset as in the fixture, so the data paths follow HOME. The file planted
    // just before must be gone afterwards, so the bundle is replaced, not merged.
    ASSERT_EQ(run("env -u XDG_DATA_HOME HOME='" + home_.string() + "' '" + (unpacked_ / "install.sh").string() + "'"
                  " --user"), 0);
    EXPECT_FALSE(fs::exists(home_ / ".vst3/Harmel.vst3/Contents/Resources/stale.txt"));

    // System-wide, staged under DESTDIR as a packager would.
    const fs::path stage = root_ / "stage";
    // DESTDIR prefixes every target. Plug-ins go under usr/lib, and binaries and the launcher
    // under usr/local; Exec names the final path without the stage prefix.
    ASSERT_EQ(run("DESTDIR='" + stage.string() + "' '" + (unpacked_ / "install.sh").string() + "' --system"), 0);
    EXPECT_TRUE(executable(stage / "usr/lib/clap/Harmel.clap"));
    EXPECT_TRUE(executable(stage / "usr/lib/vst3/Harmel.vst3/Contents/x86_64-linux/Harmel.so"));
    EXPECT_TRUE(executable(stage / "usr/local/bin/harmel-cli"));
    EXPECT_NE(read_file(stage / "usr/local/share/applications/harmel-standalone.desktop")
                  .find("\nExec=/usr/local/bin/harmel-standalone\n"),
              std::string::npos);

    // An unknown option must end with exit status 2. Standard error is discarded here, and run
    // discards standard output.
    EXPECT_EQ(run("'" + (unpacked_ / "install.sh").string() + "' --bogus 2>/dev/null"), 2);
}

TEST_F(ReleaseArchive, InstalledClapCopyLoadsAndProcesses) {
    // The same host check as in the Debian test, on the per-user installed copy.
    expect_clap_loads_and_processes(home_ / ".clap/Harmel.clap");
}

} // namespace
