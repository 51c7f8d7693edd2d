/*
 * Keeps the scales the editor can browse: factory presets from the binary and user .scl and .tun
 * files found under a folder, each with a lowercase search text. rescan walks the folder, keeps
 * the factory entries, rebuilds the user entries and drops cached load results whose file stamps
 * or mapping changed. load_prepared builds a ValidatedScale on demand and caches the outcome,
 * success or error, under cache_mutex_, which also guards loaded_text_, the searchable
 * descriptions of loaded entries. check_user_entries tests user files in time-limited batches, and
 * remember_errors stores the failures it finds.
 */
#include "library/library.hpp"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <harmel_core/interchange.hpp>
#include <velto_plugin/user_storage.hpp>

#include "library/factory.hpp"
#include "library/library_text.hpp"

namespace harmel::library {

namespace fs = std::filesystem;
using velto_plugin::user_storage::os_error_text;

namespace {

// read_text refuses any file longer than this.
constexpr std::size_t MAX_TUNING_BYTES = 1048576;

// This cuts off the extension by its length and keeps the folder, so "/a/b.scl" becomes "/a/b",
// the key that pairs a scale with "/a/b.kbm".
std::string without_extension(const fs::path& path) {
    std::string text = path.native();
    return text.substr(0, text.size() - path.extension().native().size());
}

// Holds the size and the modification time to the nanosecond; rescan compares these to tell
// whether a cached load is out of date.
std::expected<FileStamp, std::string> stamp_of(const fs::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::unexpected(os_error_text(errno));
    FileStamp stamp;
    stamp.size = static_cast<std::uint64_t>(info.st_size);
    stamp.modified = FileStamp::Time{info.st_mtim.tv_sec, static_cast<std::uint32_t>(info.st_mtim.tv_nsec)};
    return stamp;
}

// Collects the regular files below `root`; symbolic links and special files are ignored.
std::expected<std::vector<fs::path>, std::string> collect_files(const fs::path& root) {
    std::vector<fs::path> files;
    // An explicit stack of folders replaces recursion. The order of the result does not matter,
    // because rescan sorts it.
    std::vector<fs::path> folders{root};
    while (!folders.empty()) {
        fs::path folder = std::move(folders.back());
        folders.pop_back();
        std::error_code ec;
        fs::directory_iterator it(folder, ec);
        if (ec) return std::unexpected(os_error_text(ec.value()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec) return std::unexpected(os_error_text(ec.value()));
            // symlink_status looks at the entry itself, so a link to a file or folder is neither
            // collected nor descended into, and a cycle of links cannot loop.
            fs::file_status status = it->symlink_status(ec);
            if (ec) return std::unexpected(os_error_text(ec.value()));
            if (fs::is_regular_file(status)) files.push_back(it->path());
            else if (fs::is_directory(status)) folders.push_back(it->path());
        }
        // An error from the last increment ends the loop before the check inside it runs, so it is
        // caught here.
        if (ec) return std::unexpected(os_error_text(ec.value()));
    }
    return files;
}

// The haystack parts that depend on the entry alone, joined with single blanks and lowercased. Parts
// are lowercased one by one: a blank next to a capital sigma ends its word either way.
std::string search_text_of(const Entry& entry) {
    std::string text;
    append_lowercase(text, entry.name);
    text += ' ';
    append_lowercase(text, entry.category);
    text += ' ';
    append_lowercase(text, entry.description);
    text += ' ';
    for (std::size_t i = 0; i < entry.tags.size(); ++i) {
        if (i) text += ' ';
        append_lowercase(text, entry.tags[i]);
    }
    text += ' ';
    for (std::size_t i = 0; i < entry.aliases.size(); ++i) {
        if (i) text += ' ';
        append_lowercase(text, entry.aliases[i]);
    }
    text += ' ';
    // The full path makes folder names searchable as well.
    if (entry.scl_path) append_lowercase(text, lossy_utf8(entry.scl_path->native()));
    text.shrink_to_fit();
    return text;
}

std::string loaded_text_of(const LoadOutcome& outcome) {
    // A failed load adds nothing to the searchable text.
    return outcome ? lowercase(outcome->preset().description) : std::string();
}

} // namespace

// Entries and their search texts are replaced together, so index i in one always matches index i
// in the other. loaded_text_ is left alone, and callers resize it afterwards.
void Library::set_entries(std::vector<Entry> entries) {
    std::vector<std::string> texts;
    texts.reserve(entries.size());
    for (const auto& entry : entries) texts.push_back(search_text_of(entry));
    entries_ = std::move(entries);
    search_text_ = std::move(texts);
}

// Rebuilds loaded_text_ from the cache after the entries changed. Caller holds cache_mutex_.
void Library::refresh_loaded_text_locked() {
    // Every slot is reset first, so an entry without a cached outcome gets an empty text, and the
    // vector matches entries_ in length.
    loaded_text_.assign(entries_.size(), std::string());
    if (load_cache_.empty()) return;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        if (auto it = load_cache_.find(entries_[i].id); it != load_cache_.end())
            loaded_text_[i] = loaded_text_of(it->second);
    }
}

// Each factory entry keeps its preset inline, and its id is the preset's source id, which
// records() guarantees is present.
Library Library::factory() {
    Library library;
    std::vector<Entry> entries;
    for (auto& record : factory::records()) {
        auto& preset = record.preset;
        Entry entry;
        entry.id = *preset.source_id;
        entry.name = preset.display_name;
        entry.category = "Factory/" + preset.category;
        entry.description = preset.description;
        entry.tags = preset.tags;
        entry.aliases = preset.aliases;
        entry.preset = std::move(preset);
        entries.push_back(std::move(entry));
    }
    library.set_entries(std::move(entries));
    // Nothing has been loaded yet, so every searchable description starts empty.
    library.loaded_text_.assign(library.entries_.size(), std::string());
    return library;
}

// The cached members are read under the other library's lock, because its const load methods write
// them under that lock; the entries are copied without it.
Library::Library(const Library& other) : entries_(other.entries_), search_text_(other.search_text_) {
    std::lock_guard lock(other.cache_mutex_);
    load_cache_ = other.load_cache_;
    loaded_text_ = other.loaded_text_;
}

Library& Library::operator=(const Library& other) {
    if (this == &other) return *this;
    // The other library's cache is copied under its lock alone and then installed under this
    // one's. The two mutexes are never held together, so two libraries assigned to each other
    // cannot deadlock.
    std::unordered_map<std::string, LoadOutcome> cache;
    std::vector<std::string> loaded;
    {
        std::lock_guard lock(other.cache_mutex_);
        cache = other.load_cache_;
        loaded = other.loaded_text_;
    }
    entries_ = other.entries_;
    search_text_ = other.search_text_;
    std::lock_guard lock(cache_mutex_);
    load_cache_ = std::move(cache);
    loaded_text_ = std::move(loaded);
    return *this;
}

Library& make_exclusive(std::shared_ptr<const Library>& library) {
    // Copy-on-write: an empty handle gets the factory library, a shared one gets its own copy, and
    // only a sole owner is changed in place.
    if (!library) library = std::make_shared<const Library>(Library::factory());
    else if (library.use_count() != 1) library = std::make_shared<const Library>(*library);
    // Every library handle is created from a non-const object (make_shared<const Library> constructs a
    // plain Library), and this holder is now the only one, so changing it is safe.
    return const_cast<Library&>(*library);
}

std::expected<void, std::string> Library::rescan(const fs::path& folder) {
    std::error_code ec;
    // Resolving links first lets every path found in the walk start with the root's exact
    // spelling.
    fs::path root = fs::canonical(folder, ec);
    if (ec) return std::unexpected(folder.string() + ": " + os_error_text(ec.value()));

    auto collected = collect_files(root);
    if (!collected) return std::unexpected(collected.error());
    std::vector<fs::path>& files = *collected;
    // Component by component in byte order: the same as comparing the texts with the separator
    // ranked below every other byte (the walk never doubles a separator).
    std::sort(files.begin(), files.end(), [](const fs::path& a, const fs::path& b) {
        const std::string& x = a.native();
        const std::string& y = b.native();
        std::size_t n = std::min(x.size(), y.size());
        for (std::size_t i = 0; i < n; ++i) {
            auto cx = static_cast<unsigned char>(x[i]), cy = static_cast<unsigned char>(y[i]);
            if (cx == cy) continue;
            // For example, "a/b" sorts before "a-c" because the separator ranks first, even though
            // '-' is the lower byte.
            if (cx == '/') return true;
            if (cy == '/') return false;
            return cx < cy;
        }
        // When one path is a prefix of the other, the shorter one comes first.
        return x.size() < y.size();
    });

    std::unordered_map<std::string, const fs::path*> mappings;
    for (const auto& file : files) {
        // try_emplace keeps the first mapping met for a stem in sorted order; later mappings with
        // the same stem are ignored.
        if (has_extension(file, "kbm")) mappings.try_emplace(without_extension(file), &file);
    }

    // A root of "/" already ends in a separator, so no second one is added.
    const std::string root_prefix = root.native() == "/" ? root.native() : root.native() + "/";
    std::vector<Entry> next;
    next.reserve(entries_.size());
    for (const auto& entry : entries_) {
        // Factory entries carry over unchanged; only user entries are rebuilt from the walk.
        if (entry.is_factory()) next.push_back(entry);
    }
    for (const auto& file : files) {
        const bool tun = has_extension(file, "tun");
        if (!tun && !has_extension(file, "scl")) continue;
        Entry entry;
        // The stamps of the file and of its mapping decide below whether a cached outcome still
        // holds.
        auto scl_stamp = stamp_of(file);
        if (!scl_stamp) return std::unexpected(scl_stamp.error());
        entry.stamps.push_back(*scl_stamp);
        // A .tun file holds its whole tuning; a .kbm beside it belongs to a .scl file of the same name.
        if (auto it = mappings.find(without_extension(file)); !tun && it != mappings.end()) {
            auto kbm_stamp = stamp_of(*it->second);
            if (!kbm_stamp) return std::unexpected(kbm_stamp.error());
            entry.stamps.push_back(*kbm_stamp);
            entry.kbm_path = *it->second;
        }
        entry.id = "user:" + lossy_utf8(file.native());
        entry.name = lossy_utf8(file.stem().native());
        // The walk builds every path as root / relative part, so the folder is a plain suffix.
        const fs::path folder_of_file = file.parent_path();
        const std::string& parent = folder_of_file.native();
        // Cutting at the prefix length leaves the folder below the root. With root /u and file
        // /u/Jazz/x.scl, the result is "Jazz" and the category is "User/Jazz". A file directly in
        // /u has the parent /u, shorter than the prefix, so min leaves an empty text and the
        // category "User".
        std::string_view relative_folder = std::string_view(parent).substr(std::min(parent.size(), root_prefix.size()));
        entry.category = relative_folder.empty() ? std::string("User") : "User/" + lossy_utf8(relative_folder);
        entry.scl_path = file;
        next.push_back(std::move(entry));
    }

    {
        // These views point into ids held by entries_ and next, both of which stay alive until
        // set_entries runs after the erase.
        std::unordered_map<std::string_view, const Entry*> old_by_id;
        for (const auto& entry : entries_) old_by_id.emplace(entry.id, &entry);
        std::unordered_map<std::string_view, const Entry*> new_by_id;
        for (const auto& entry : next) new_by_id.emplace(entry.id, &entry);
        std::lock_guard lock(cache_mutex_);
        // A cached outcome is kept only when its id is in both lists and its files' sizes, times
        // and mapping path are unchanged. Anything else is built again on its next load.
        std::erase_if(load_cache_, [&](const auto& item) {
            auto old_it = old_by_id.find(item.first);
            auto new_it = new_by_id.find(item.first);
            if (old_it == old_by_id.end() || new_it == new_by_id.end()) return true;
            const Entry& before = *old_it->second;
            const Entry& after = *new_it->second;
            return before.stamps != after.stamps || before.kbm_path != after.kbm_path;
        });
        // This happens under the lock, together with the refresh, so loaded_text_ already matches
        // the new entries when the next holder of the lock reads it.
        set_entries(std::move(next));
        refresh_loaded_text_locked();
    }
    return {};
}

std::vector<const Entry*> Library::search(std::string_view query) const {
    // An entry matches when every token is a substring of its texts, so an empty or all-blank
    // query matches every entry.
    const std::vector<std::string> tokens = split_whitespace(lowercase(query));
    std::vector<const Entry*> matches;
    matches.reserve(entries_.size());
    std::lock_guard lock(cache_mutex_);
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        // A token holds no blank, so it never spans two parts of the haystack: looking in the
        // loaded description and in the rest separately finds exactly what the joined text would.
        const std::string_view fixed = search_text_[i];
        const std::string_view loaded = loaded_text_[i];
        bool all = true;
        for (const auto& token : tokens) {
            if (fixed.find(token) == std::string_view::npos && loaded.find(token) == std::string_view::npos) {
                all = false;
                break;
            }
        }
        if (all) matches.push_back(&entries_[i]);
    }
    return matches;
}

const Entry* Library::find(std::string_view id) const {
    for (const auto& entry : entries_) {
        if (entry.id == id) return &entry;
    }
    return nullptr;
}

LoadOutcome Library::load_prepared(std::string_view id) const {
    const Entry* entry = find(id);
    if (!entry) return std::unexpected(std::string(NOT_IN_LIBRARY));
    {
        // The lock is released while the outcome is built, so two threads may build the same
        // entry; the later insert_or_assign replaces the earlier one.
        std::lock_guard lock(cache_mutex_);
        if (auto it = load_cache_.find(entry->id); it != load_cache_.end()) return it->second;
    }

    // Failures are cached as well as successes, so a broken file is read again only after a rescan
    // sees it change.
    LoadOutcome outcome = build_outcome(*entry);
    std::string loaded = loaded_text_of(outcome);

    std::lock_guard lock(cache_mutex_);
    load_cache_.insert_or_assign(entry->id, outcome);
    // The entry's index is its offset in entries_, so the searchable description lands beside the
    // matching search text.
    loaded_text_[static_cast<std::size_t>(entry - entries_.data())] = std::move(loaded);
    return outcome;
}

LoadOutcome Library::build_outcome(const Entry& entry) const {
    // Factory entries carry their preset; user entries are read from disk, with .tun and .scl
    // files taking different paths.
    if (entry.is_factory()) return harmel_core::ValidatedScale::create(*entry.preset);
    if (has_extension(*entry.scl_path, "tun")) return load_tun(entry);
    auto scl = read_text(*entry.scl_path);
    if (!scl) return std::unexpected(scl.error());
    std::optional<std::string> kbm;
    if (entry.kbm_path) {
        auto text = read_text(*entry.kbm_path);
        if (!text) return std::unexpected(text.error());
        kbm = std::move(*text);
    }
    harmel_core::Preset preset;
    preset.display_name = entry.name;
    // The first non-comment line of the .scl text becomes the description.
    preset.description = description_line(*scl);
    preset.scl_text = std::move(*scl);
    preset.kbm_text = std::move(kbm);
    preset.category = entry.category;
    preset.source = lossy_utf8(entry.scl_path->native());
    preset.source_id = entry.id;
    return harmel_core::ValidatedScale::create(std::move(preset));
}

CheckBatch Library::check_user_entries(std::string_view after_id,
                                       std::chrono::steady_clock::duration budget) const {
    const auto start = std::chrono::steady_clock::now();
    std::size_t i = 0;
    // An id that is no longer listed makes the check restart from the first entry.
    if (!after_id.empty()) {
        if (const Entry* after = find(after_id)) i = static_cast<std::size_t>(after - entries_.data()) + 1;
    }
    CheckBatch batch;
    for (; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.is_factory()) continue;
        // Each batch checks at least one entry, even with a zero budget, so repeated calls always
        // move forward.
        if (batch.checked > 0 && std::chrono::steady_clock::now() - start >= budget) {
            // The next call passes this id back as after_id and resumes with the entry that was
            // not yet checked.
            batch.resume_after = entries_[i - 1].id;
            return batch;
        }
        {
            std::lock_guard lock(cache_mutex_);
            // Entries already loaded, or already remembered as failed, are skipped and not
            // counted.
            if (load_cache_.contains(entry.id)) continue;
        }
        ++batch.checked;
        // Only failures are reported; successful outcomes are not stored here.
        if (LoadOutcome outcome = build_outcome(entry); !outcome)
            batch.failures.push_back({entry.id, std::move(outcome.error())});
    }
    return batch;
}

void Library::remember_errors(const std::vector<CheckFailure>& failures) const {
    // try_emplace leaves in place any outcome a load stored in the meantime.
    std::lock_guard lock(cache_mutex_);
    // The failures come from a check of this very library, so every id is listed.
    for (const auto& failure : failures)
        load_cache_.try_emplace(failure.id, std::unexpected(failure.error));
}

std::expected<harmel_core::Preset, std::string> read_tun(const fs::path& path) {
    auto text = read_text(path);
    if (!text) return std::unexpected(text.error());
    return harmel_core::interchange::preset_from_tun(*text, lossy_utf8(path.filename().native()));
}

std::string tun_preparation_error(const fs::path& path, const std::string& error) {
    // The file reads well but Harmel cannot publish its notes (a range beyond its limits).
    return lossy_utf8(path.filename().native()) + ": " + error;
}

LoadOutcome Library::load_tun(const Entry& entry) const {
    auto preset = read_tun(*entry.scl_path);
    if (!preset) return std::unexpected(preset.error());
    // The description is taken from the scale text produced by the .tun parse, in the same way as
    // for .scl files.
    preset->description = description_line(preset->scl_text);
    preset->category = entry.category;
    preset->source = lossy_utf8(entry.scl_path->native());
    preset->source_id = entry.id;
    auto scale = harmel_core::ValidatedScale::create(std::move(*preset));
    // The preparation error names the file, as import does for the same check.
    if (!scale) return std::unexpected(tun_preparation_error(*entry.scl_path, scale.error()));
    return scale;
}

std::optional<std::string> Library::cached_error(std::string_view id) const {
    std::lock_guard lock(cache_mutex_);
    // Only a cached failure is reported; a cached success, or an entry never loaded, gives
    // nothing.
    if (auto it = load_cache_.find(std::string(id)); it != load_cache_.end() && !it->second) return it->second.error();
    return std::nullopt;
}

std::expected<std::string, std::string> read_text(const fs::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(lossy_utf8(path.native()) + ": " + os_error_text(errno));
    // Sized from the file's length (a scale is usually a few hundred bytes), growing up to the limit
    // plus one if the file turns out longer: checking a folder of thousands of files reads each once.
    constexpr std::size_t LIMIT = MAX_TUNING_BYTES + 1;
    struct stat info {};
    // When fstat fails or the path is not a regular file, the buffer starts at the full limit.
    std::size_t capacity = LIMIT;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
        capacity = std::min(static_cast<std::size_t>(info.st_size) + 1, LIMIT);
    std::string bytes(capacity, '\0');
    std::size_t filled = 0;
    // Reading stops at the limit plus one byte, which is enough to know the file is too long
    // without reading the rest.
    while (filled < LIMIT) {
        if (filled == bytes.size()) bytes.resize(std::min(bytes.size() * 2, LIMIT));
        ssize_t got = ::read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            int error = errno;
            ::close(fd);
            return std::unexpected(os_error_text(error));
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    ::close(fd);
    bytes.resize(filled);
    std::size_t valid = valid_utf8_prefix(bytes);
    // A read cut at the limit may split a character: such a file is reported as too large.
    bool cut_at_limit = filled > MAX_TUNING_BYTES && filled - valid <= 3;
    if (valid != filled && !cut_at_limit) return std::unexpected(std::string("stream did not contain valid UTF-8"));
    // The size test comes after the encoding test, so a long file with valid text reports its size
    // rather than bad encoding.
    if (filled > MAX_TUNING_BYTES) return std::unexpected(std::string("Tuning file exceeds 1 MiB"));
    return bytes;
}

std::string description_line(std::string_view scl_text) {
    std::size_t start = 0;
    // The <= lets the loop reach the empty text that follows a trailing newline.
    while (start <= scl_text.size()) {
        std::size_t end = scl_text.find('\n', start);
        bool last = end == std::string_view::npos;
        std::string_view line = scl_text.substr(start, last ? std::string_view::npos : end - start);
        // The last line keeps any carriage return at this step.
        if (!line.empty() && line.back() == '\r' && !last) line.remove_suffix(1);
        std::string_view trimmed = trim(line);
        // Comment lines start with '!', and the first other line, even a blank one, is the
        // description, so "! x.scl\nJust 5\n7\n" gives "Just 5".
        if (trimmed.empty() || trimmed.front() != '!') return std::string(trimmed);
        if (last) break;
        start = end + 1;
    }
    return {};
}

} // namespace harmel::library
