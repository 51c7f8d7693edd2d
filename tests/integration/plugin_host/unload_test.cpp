// A host that closes the editor while its library task runs, destroys the last instance and unloads the
// binary at once: no thread of the plug-in may run on afterwards. Run in a forked child, so that code
// running in the unloaded binary shows as the child's crash.
#include <clap/ext/gui.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "clap_host.hpp"
#include "library.hpp"
#include "test_env.hpp"

namespace {

enum ChildResult : int { PASSED = 0, NO_PLUGIN = 10, NO_EDITOR = 11 };

int close_editor_then_unload() {
    // Enough user scales that the rescan the editor starts on opening is still running when it closes.
    const auto folder = std::filesystem::path(std::getenv("XDG_DATA_HOME")) / "veltoaudio" / "harmel" / "scales";
    std::filesystem::create_directories(folder);
    for (int i = 0; i < 8000; ++i) {
        std::ofstream(folder / ("scale-" + std::to_string(i) + ".scl")) << "! s\nScale " << i << "\n1\n2/1\n";
    }
    {
        auto binary = std::make_unique<test_host::Library>();
        const clap_plugin_factory_t* factory = binary->clap_factory();
        const char* id = factory->get_plugin_descriptor(factory, 0)->id;
        {
            test_host::ClapHost host;
            test_host::ClapInstance instance(factory, id, host);
            if (instance.plugin() == nullptr) return NO_PLUGIN;
            const auto* gui = static_cast<const clap_plugin_gui_t*>(instance.plugin()->get_extension(instance.plugin(), CLAP_EXT_GUI));
            if (gui == nullptr || !gui->create(instance.plugin(), CLAP_WINDOW_API_X11, false)) return NO_EDITOR;
            const auto closing = std::chrono::steady_clock::now();
            gui->destroy(instance.plugin());
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - closing);
            std::printf("closing the editor waited %lld ms for its library task\n", static_cast<long long>(ms.count()));
        }
        binary->entry->deinit();
    } // dlclose
    std::this_thread::sleep_for(std::chrono::seconds(1));
    return PASSED;
}

} // namespace

TEST(PluginUnload, NoEditorThreadOutlivesTheUnloadedBinary) {
    ASSERT_TRUE(test_host::environment_ready);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::fflush(stdout);
        const int result = close_editor_then_unload();
        std::fflush(stdout);
        _exit(result);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the process died of signal " << WTERMSIG(status) << " after the unload";
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), PASSED);
}
