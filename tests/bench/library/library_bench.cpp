// Library speed: a warm rescan of 10,000 .scl files in 100 folders, a two-word search over 5,000
// entries, loading every factory entry once, and the background check of 10,000 user files in the
// editor's 20 ms batches.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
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
    // Every `broken_every`-th file (when not 0) is no valid scale.
    ScaleTree(int folders, int files_per_folder, int broken_every = 0) {
        std::string pattern = (fs::temp_directory_path() / "harmel-library-bench-XXXXXX").string();
        root_ = ::mkdtemp(pattern.data());
        const std::string text = "! bench\nBench\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
        const std::string broken = "! bench\nBroken\nfive\n";
        for (int f = 0; f < folders; ++f) {
            fs::path folder = root_ / ("folder-" + std::to_string(f));
            fs::create_directories(folder);
            for (int i = 0; i < files_per_folder; ++i) {
                const bool bad = broken_every > 0 && (f * files_per_folder + i) % broken_every == 0;
                std::ofstream(folder /
                              ("scale-" + std::to_string(i) + (i % 7 == 0 ? " bright" : "") + ".scl"))
                    << (bad ? broken : text);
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

// The whole check of a freshly scanned folder, batch after batch as the editor runs it, with the
// failures stored between batches as the GUI thread does. Counters: the slowest batch (the longest the
// worker holds the queue before a user's command can run) and the slowest storing of a batch's
// failures (GUI thread).
void BM_CheckUserFiles10000(benchmark::State& state) {
    ScaleTree tree(100, 100, 10);
    Library scanned = Library::factory();
    if (!scanned.rescan(tree.root())) state.SkipWithError("rescan failed");
    using Clock = std::chrono::steady_clock;
    double slowest_batch_ms = 0, slowest_store_ms = 0;
    std::size_t batches = 0, failures = 0, checked = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const Library library = scanned; // nothing loaded yet
        batches = failures = checked = 0;
        state.ResumeTiming();
        std::string after;
        for (;;) {
            const auto start = Clock::now();
            auto batch = library.check_user_entries(after, std::chrono::milliseconds(20));
            const auto stored = Clock::now();
            library.remember_errors(batch.failures);
            const auto end = Clock::now();
            slowest_batch_ms =
                std::max(slowest_batch_ms, std::chrono::duration<double, std::milli>(stored - start).count());
            slowest_store_ms =
                std::max(slowest_store_ms, std::chrono::duration<double, std::milli>(end - stored).count());
            ++batches;
            failures += batch.failures.size();
            checked += batch.checked;
            if (!batch.resume_after) break;
            after = *batch.resume_after;
        }
    }
    state.counters["files"] = static_cast<double>(checked);
    state.counters["invalid"] = static_cast<double>(failures);
    state.counters["batches"] = static_cast<double>(batches);
    state.counters["slowest_batch_ms"] = slowest_batch_ms;
    state.counters["slowest_store_ms"] = slowest_store_ms;
}
BENCHMARK(BM_CheckUserFiles10000)->Unit(benchmark::kMillisecond);

void BM_FactoryLibrary(benchmark::State& state) {
    for (auto _ : state) {
        auto library = Library::factory();
        benchmark::DoNotOptimize(library);
    }
}
BENCHMARK(BM_FactoryLibrary)->Unit(benchmark::kMillisecond);

} // namespace
