#pragma once
// Test helper: puts LC_NUMERIC on a decimal-comma locale for a scope, as a host may do for its own
// user interface (Qt and GTK hosts call setlocale from the user's environment).

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <stdlib.h>

namespace harmel_test {

// When none is installed, one is compiled with localedef into a private folder (LOCPATH).
class CommaDecimalLocale {
public:
    CommaDecimalLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
        if (try_names()) return;
        char folder[] = "/tmp/harmel-locale-XXXXXX";
        if (mkdtemp(folder) == nullptr) return;
        folder_ = folder;
        const std::string command = "localedef -i de_DE -f UTF-8 " + folder_ + "/de_DE.UTF-8 >/dev/null 2>&1";
        [[maybe_unused]] const int status = std::system(command.c_str()); // warnings give a non-zero status
        setenv("LOCPATH", folder_.c_str(), 1);
        try_names();
    }
    ~CommaDecimalLocale() {
        std::setlocale(LC_NUMERIC, previous_.c_str());
        if (!folder_.empty()) {
            unsetenv("LOCPATH");
            std::error_code ignored;
            std::filesystem::remove_all(folder_, ignored);
        }
    }
    bool active() const { return active_; }

private:
    bool try_names() {
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
            if (std::setlocale(LC_NUMERIC, name) != nullptr && *std::localeconv()->decimal_point == ',') {
                active_ = true;
                return true;
            }
        }
        return false;
    }
    std::string previous_;
    std::string folder_;
    bool active_ = false;
};

} // namespace harmel_test
