// The binary exports exactly the four entry symbols.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>

TEST(Exports, OnlyTheFourEntrySymbols) {
    // nm -D --defined-only prints one line per symbol defined in the binary's dynamic table, with
    // the name as its last field.
    const std::string command = std::string("nm -D --defined-only ") + HARMEL_PLUGIN_PATH;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> symbols;
    char line[512];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string s(line);
        while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
        // A line without a space gives npos + 1 = 0 here, so the whole line is kept.
        symbols.insert(s.substr(s.rfind(' ') + 1));
    }
    ASSERT_EQ(pclose(pipe), 0);
    EXPECT_EQ(symbols, (std::set<std::string>{"GetPluginFactory", "ModuleEntry", "ModuleExit", "clap_entry"}));
}
