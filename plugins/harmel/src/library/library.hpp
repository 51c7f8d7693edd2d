#pragma once
// The scale catalogue of the browser: the factory collection followed by the user's .scl files (with
// paired .kbm files) and .tun files found below the user scale folder. Entries are listed and searched without
// touching the disk; a scale is read and validated on first load and the outcome is cached per file
// version.
//
// Sharing: the library travels as std::shared_ptr<const Library>. While shared, only the load cache
// changes (under its mutex). rescan and import need exclusive access: take it with make_exclusive,
// which copies the library when anyone else still holds it.

#include <chrono>
#include <compare>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <harmel_core/tuning.hpp>

namespace harmel::library {

struct FileStamp {
    struct Time {
        std::int64_t seconds = 0;
        std::uint32_t nanoseconds = 0;
        bool operator==(const Time&) const = default;
    };
    std::uint64_t size = 0;
    std::optional<Time> modified; // absent when the file system cannot tell
    bool operator==(const FileStamp&) const = default;
};

struct Entry {
    std::string id;       // "factory:<slug>" or "user:<.scl or .tun path>"
    std::string name;
    std::string category; // "Factory/<category>", "User" or "User/<sub-folder>"
    std::string description;
    std::vector<std::string> tags;
    std::vector<std::string> aliases;
    std::vector<FileStamp> stamps; // user entries: the .scl, then the .kbm if paired
    std::optional<std::filesystem::path> scl_path; // the .scl or .tun file; absent exactly for factory entries
    std::optional<std::filesystem::path> kbm_path;
    std::optional<harmel_core::Preset> preset; // factory entries only

    bool is_factory() const { return !scl_path.has_value(); }
};

using LoadOutcome = std::expected<harmel_core::ValidatedScale, std::string>;

struct CheckFailure {
    std::string id;
    std::string error;
    bool operator==(const CheckFailure&) const = default;
};
struct CheckBatch {
    std::vector<CheckFailure> failures;
    std::size_t checked = 0;                 // entries read and validated in this batch
    std::optional<std::string> resume_after; // the last entry looked at, when more remain
};

inline constexpr std::string_view NOT_IN_LIBRARY = "Scale is no longer in this library; rescan";

class Library {
public:
    // The factory entries only, with an empty cache.
    static Library factory();

    Library() = default;
    Library(const Library& other);
    Library& operator=(const Library& other);

    const std::vector<Entry>& entries() const { return entries_; }

    // Rebuilds the user entries from `folder`. On error the library is unchanged. Exclusive access.
    std::expected<void, std::string> rescan(const std::filesystem::path& folder);

    // Copies `source` (a .scl file with its .kbm companion, or a .tun file) into `folder` under a free
    // name and rescans; returns the new entry's id. Nothing is written unless the scale validates.
    std::expected<std::string, std::string> import(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder);

    // Entries whose text contains every word of the query, in library order.
    std::vector<const Entry*> search(std::string_view query) const;

    // The validated scale of an entry, from the cache or read and validated now (no lock held while
    // reading or validating).
    LoadOutcome load_prepared(std::string_view id) const;

    // The cached error of an entry; absent when never loaded or loaded successfully.
    std::optional<std::string> cached_error(std::string_view id) const;

    // Checks user entries in library order, starting after the entry `after_id` (from the first user
    // entry when empty or no longer listed): each one not yet loaded is read and validated exactly as
    // loading would, without keeping the scale. Stops once `budget` has passed (after at least one
    // entry). Nothing is stored: the editor hands the failures to remember_errors between frames.
    CheckBatch check_user_entries(std::string_view after_id,
                                  std::chrono::steady_clock::duration budget) const;
    // Caches check failures as load errors, except for entries that have an outcome meanwhile.
    void remember_errors(const std::vector<CheckFailure>& failures) const;

private:
    const Entry* find(std::string_view id) const;
    LoadOutcome load_tun(const Entry& entry) const;
    // Reads and validates an entry (no cache involved).
    LoadOutcome build_outcome(const Entry& entry) const;
    void set_entries(std::vector<Entry> entries);
    void refresh_loaded_text_locked();

    std::vector<Entry> entries_;
    // Lowercased search text of each entry (name, category, description, tags, aliases, path), built
    // when the entries are set, so a keystroke in the browser's search field lowercases nothing.
    std::vector<std::string> search_text_;
    mutable std::mutex cache_mutex_;
    mutable std::unordered_map<std::string, LoadOutcome> load_cache_;
    // Per entry, the lowercased description of its cached scale when it loaded successfully, else
    // empty. Guarded by cache_mutex_, kept in step with load_cache_.
    mutable std::vector<std::string> loaded_text_;
};

// Exclusive access to a shared library: copies it first when another holder exists.
Library& make_exclusive(std::shared_ptr<const Library>& library);

// Reads a .tun file into a preset (not yet validated; errors name the file).
std::expected<harmel_core::Preset, std::string> read_tun(const std::filesystem::path& path);
// The text of a .tun preset that failed to prepare, naming the file.
std::string tun_preparation_error(const std::filesystem::path& path, const std::string& error);

// Reads a tuning file as UTF-8 text of at most 1 MiB.
std::expected<std::string, std::string> read_text(const std::filesystem::path& path);

// The first line of a Scala text that is not a "!" comment, trimmed (empty if there is none).
std::string description_line(std::string_view scl_text);

} // namespace harmel::library
