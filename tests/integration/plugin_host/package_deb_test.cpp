// The Debian package, made with cpack from this build (or taken from HARMEL_DEBIAN_PACKAGE): its control
// fields and file list as dpkg-deb reads them, and its contents unpacked with dpkg -x into a temporary
// root, where the CLAP copy loads as a host loads it.
#include "harmel_test/command_output.hpp"
#include "package_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace package_test;
using harmel_test::command_output;

namespace {

// Debian orders "~" before everything: the beta comes before the release.
std::string debian_version() {
    // VERSION comes from HARMEL_PRODUCT_VERSION, and every hyphen becomes a tilde. For example,
    // 0.5.0-beta.3 becomes 0.5.0~beta.3, which is the form the Version field and the cpack file
    // name are compared against.
    std::string v = VERSION;
    std::replace(v.begin(), v.end(), '-', '~');
    return v;
}

// Suite-wide state for every DebianPackage test: the temporary root, the package path and the
// unpack root. They are namespace-scope inline variables so that the static setup functions can
// fill them once.
inline fs::path deb_root_, deb_, unpacked_root_;
// Empty on success; otherwise it holds the text of the first setup failure, which SetUp reports in
// each test.
inline std::string deb_error_;

class DebianPackage : public ::testing::Test {
protected:
    // The error is stored rather than asserted here, so each test fails with the message.
    static void SetUpTestSuite() { deb_error_ = build_and_unpack(); }
    void SetUp() override { ASSERT_TRUE(deb_error_.empty()) << deb_error_; }
    // Removes the whole temporary root, including the cpack output and the unpacked tree. A
    // package named by HARMEL_DEBIAN_PACKAGE lies outside it and is kept.
    static void TearDownTestSuite() { fs::remove_all(deb_root_); }

    // Returns an empty string on success, or the text of the first failing step. Each step needs
    // the one before, so it stops at the first failure.
    static std::string build_and_unpack() {
        // The process id keeps concurrent runs from sharing a root, and remove_all clears anything
        // left over under the same name.
        deb_root_ = fs::temp_directory_path() / ("harmel-deb-" + std::to_string(getpid()));
        fs::remove_all(deb_root_);
        fs::create_directories(deb_root_);
        // A set, non-empty variable names a ready package and skips cpack; an empty value counts
        // as unset.
        if (const char* ready = std::getenv("HARMEL_DEBIAN_PACKAGE"); ready && *ready) {
            deb_ = ready;
        } else {
            // run discards standard output and returns the exit status, or -1 if cpack did not
            // exit normally. Any non-zero result ends setup.
            if (run("cd '" HARMEL_BINARY_DIR "' && '" HARMEL_CPACK "' -G DEB -B '" +
                    (deb_root_ / "out").string() + "'") != 0)
                return "cpack -G DEB failed";
            // The expected cpack output name is built from the tilde version, for example
            // harmel_0.5.0~beta.3_amd64.deb.
            deb_ = deb_root_ / "out" / ("harmel_" + debian_version() + "_amd64.deb");
        }
        // Catches both a cpack output under a different name and a wrong HARMEL_DEBIAN_PACKAGE
        // path.
        if (!fs::exists(deb_)) return "no package at " + deb_.string();
        unpacked_root_ = deb_root_ / "root";
        // dpkg -x only extracts the files into the given root; nothing is installed into the
        // system.
        if (run("dpkg -x '" + deb_.string() + "' '" + unpacked_root_.string() + "'") != 0)
            return "dpkg -x failed";
        return {};
    }
    // Reads one control field with dpkg-deb -f and strips trailing newlines so the result compares
    // with plain strings.
    static std::string field(const char* name) {
        std::string value = command_output("dpkg-deb -f '" + deb_.string() + "' " + name);
        while (!value.empty() && value.back() == '\n')
            value.pop_back();
        return value;
    }
};

// The exact set of regular files the package must hold, relative to the root. Both the dpkg-deb
// listing and the unpacked tree must equal it, so any extra or missing file fails.
const std::set<std::string> FILES = {
    "usr/bin/harmel-cli",
    "usr/bin/harmel-standalone",
    "usr/lib/clap/Harmel.clap",
    "usr/lib/vst3/Harmel.vst3/Contents/Resources/moduleinfo.json",
    "usr/lib/vst3/Harmel.vst3/Contents/x86_64-linux/Harmel.so",
    "usr/share/applications/harmel-standalone.desktop",
    "usr/share/doc/harmel/LICENSE",
    "usr/share/doc/harmel/copyright",
    "usr/share/doc/harmel/licenses/Dear-ImGui.txt",
    "usr/share/doc/harmel/licenses/UBUNTU-FONT-LICENCE.txt",
    "usr/share/doc/harmel/licenses/pugl.txt",
};

TEST_F(DebianPackage, ControlFieldsNameTheVersionAndTheRuntimeDependencies) {
    EXPECT_EQ(field("Package"), "harmel");
    EXPECT_EQ(field("Version"), debian_version());
    EXPECT_EQ(field("Architecture"), "amd64");
    EXPECT_EQ(field("Section"), "sound");
    EXPECT_FALSE(field("Maintainer").empty());
    // rfind starting at 0 is a prefix test: it returns 0 only if the description opens with this
    // synopsis line, whatever extended text follows.
    EXPECT_EQ(field("Description").rfind("Microtonal library, project Set and MTS-ESP tuning source\n", 0),
              0u)
        << field("Description");
    // What the binaries link, found by dpkg-shlibdeps; JACK is loaded at run time, so only recommended.
    const std::string depends = field("Depends");
    // Entries ending in " (" require a version constraint after the package name; libgcc-s1 and
    // libx11-6 are matched by name alone.
    for (const char* library : {"libc6 (", "libstdc++6 (", "libgcc-s1", "libx11-6"})
        EXPECT_NE(depends.find(library), std::string::npos) << library << " in " << depends;
    // Any package whose name contains "jack" fails this check.
    EXPECT_EQ(depends.find("jack"), std::string::npos) << depends;
    EXPECT_NE(field("Recommends").find("libjack-jackd2-0"), std::string::npos) << field("Recommends");
}

TEST_F(DebianPackage, HoldsExactlyTheFilesWhereDebianKeepsThem) {
    // As dpkg-deb lists the archive: regular files start with "-".
    std::set<std::string> listed;
    // The path is taken from after " ./" and kept only for lines starting with "-", so directories
    // and links are left out.
    std::istringstream listing(command_output("dpkg-deb -c '" + deb_.string() + "'"));
    for (std::string line; std::getline(listing, line);) {
        const auto at = line.find(" ./");
        if (!line.empty() && line[0] == '-' && at != std::string::npos) listed.insert(line.substr(at + 3));
    }
    EXPECT_EQ(listed, FILES);
    // As dpkg -x unpacked it.
    std::set<std::string> unpacked;
    // The same set built from disk: regular files only, with paths relative to the unpack root.
    for (const auto& entry : fs::recursive_directory_iterator(unpacked_root_))
        if (entry.is_regular_file()) unpacked.insert(fs::relative(entry.path(), unpacked_root_).string());
    EXPECT_EQ(unpacked, FILES);

    const fs::path& r = unpacked_root_;
    for (const char* binary :
         {"usr/lib/clap/Harmel.clap", "usr/bin/harmel-standalone", "usr/bin/harmel-cli"}) {
        // executable requires both the owner and the other execute bits.
        EXPECT_TRUE(executable(r / binary)) << binary;
        for (const std::string& name : elf_sections(r / binary)) {
            EXPECT_NE(name, ".symtab") << binary;
            EXPECT_FALSE(name.starts_with(".debug")) << binary << " " << name;
        }
    }
    // The CLAP file and the VST3 shared object must be byte-identical.
    EXPECT_EQ(read_file(r / "usr/lib/clap/Harmel.clap"),
              read_file(r / "usr/lib/vst3/Harmel.vst3/Contents/x86_64-linux/Harmel.so"));
    // Newlines on both sides require Exec to be a whole line naming the bare command, not a path.
    EXPECT_NE(
        read_file(r / "usr/share/applications/harmel-standalone.desktop").find("\nExec=harmel-standalone\n"),
        std::string::npos);
    const std::string copyright = read_file(r / "usr/share/doc/harmel/copyright");
    EXPECT_EQ(
        copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0),
        0u);
    EXPECT_NE(
        read_file(r / "usr/share/doc/harmel/licenses/UBUNTU-FONT-LICENCE.txt").find("UBUNTU FONT LICENCE"),
        std::string::npos);
}

TEST_F(DebianPackage, UnpackedClapCopyLoadsAndProcesses) {
    // The same host check as for the release archive, run on the copy dpkg -x unpacked.
    expect_clap_loads_and_processes(unpacked_root_ / "usr/lib/clap/Harmel.clap");
}

} // namespace
