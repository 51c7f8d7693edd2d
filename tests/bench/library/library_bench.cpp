// Library speed: a warm rescan of 10,000 .scl files in 100 folders, a two-word search over 5,000
// entries, and loading every factory entry once.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "library/library.hpp"

namespace fs = std::filesystem;
using harmel::library::Library;

namespace {

class ScaleTree {
public:
    ScaleTree(int folders, int files_per_folder) {
        std::string pattern = (fs::temp_directory_path() / "harmel-library-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const std::string text = "! bench\nBench\n1\n2/1\n";
        for (int f = 0; f < folders; ++f) {
            fs::path folder = root_ / ("folder-" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < files_per_folder; ++i) {
                std::ofstream(folder / ("scale-" + std::to_string(i) + (i % 7 == 0 ? " bright" : "") + ".scl")) << text;
            }
        }
    }
    ~ScaleTree() {
        std::error_code ec;
        fs::remove_all(root_, ec);
    }
    const fs::path& root() const { return root_; }

private:
    fs::path root_;
};

void BM_RescanWarm10000(benchmark::State& state) {
    ScaleTree tree(100, 100);
    Library library = Library::factory();
    if (!library.rescan(tree.root())) state.SkipWithError("rescan failed");
    for (auto _ : state) {
        auto result = library.rescan(tree.root());
        benchmark::DoNotOptimize(result);
    }
    state.counters["entries"] = static_cast<double>(library.entries().size());
}
BENCHMARK(BM_RescanWarm10000)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_SearchTwoWords5000(benchmark::State& state) {
    ScaleTree tree(50, 100 - 1); // 4,950 user entries + 49 factory entries
    Library library = Library::factory();
    if (!library.rescan(tree.root())) state.SkipWithError("rescan failed");
    std::size_t found = 0;
    for (auto _ : state) {
        auto matches = library.search("Folder-1 BRIGHT");
        found = matches.size();
        benchmark::DoNotOptimize(matches);
    }
    state.counters["entries"] = static_cast<double>(library.entries().size());
    state.counters["matches"] = static_cast<double>(found);
}
BENCHMARK(BM_SearchTwoWords5000)->Unit(benchmark::kMillisecond);

void BM_LoadEveryFactoryEntry(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Library library = Library::factory();
        state.ResumeTiming();
        for (const auto& entry : library.entries()) {
            auto loaded = library.load_prepared(entry.id);
            benchmark::DoNotOptimize(loaded);
        }
    }
}
BENCHMARK(BM_LoadEveryFactoryEntry)->Unit(benchmark::kMillisecond);

void BM_FactoryLibrary(benchmark::State& state) {
    for (auto _ : state) {
        auto library = Library::factory();
        benchmark::DoNotOptimize(library);
    }
}
BENCHMARK(BM_FactoryLibrary)->Unit(benchmark::kMillisecond);

} // namespace
