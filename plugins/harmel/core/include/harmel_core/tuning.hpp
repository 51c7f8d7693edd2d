#pragma once
// Presets (one tuning as data) and validated scales (a preset proven to prepare, shared immutably).

#include <expected>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>
#include <velto_tuning/prepare.hpp>

namespace harmel_core {

namespace json {
class Value;
}

using velto_tuning::Prepared;

struct Preset {
    std::optional<std::string> source_id; // "factory:<slug>", "user:<path>", ...; absent once edited
    std::string display_name;
    std::string scl_text;                // whole .scl file
    std::optional<std::string> kbm_text; // whole .kbm file; an empty text is present (and fails to prepare)
    std::string category;
    std::string description;
    std::string source;
    std::string attribution;
    std::vector<std::string> tags;
    std::vector<std::string> aliases;

    bool operator==(const Preset&) const = default;

    // Prepares the scale and mapping texts (absent mapping stays absent).
    std::expected<Prepared, std::string> prepare() const;

    // Compact JSON object with all ten keys in their fixed order; absent texts are null.
    nlohmann::ordered_json to_json_value() const;
    std::string to_json() const;

    // Reads a preset object: keys in any order, unknown keys skipped, a repeated key, a missing
    // display_name/scl_text or a value of the wrong type is an error with its position.
    static std::expected<Preset, std::string> from_json(std::string_view text);
    // The same for an object that is part of a larger document (factory records, project slots).
    static std::expected<Preset, std::string> from_json_value(const json::Value& object);
};

// A preset together with its prepared record. Holding one proves that the preset prepared without
// error. Copies share one immutable allocation (atomically counted), so any thread may hold and read it.
class ValidatedScale {
public:
    // Prepares the preset; on failure the preset is dropped and the preparation's text returned.
    static std::expected<ValidatedScale, std::string> create(Preset preset);

    const Preset& preset() const noexcept { return data_->preset; }
    const Prepared& prepared() const noexcept { return data_->prepared; }
    // How each degree is written, degree 1 first: "5/4" for a ratio, "386.3" for cents. Read from the
    // Scala text on first use (from any thread) and kept with the scale.
    const std::vector<std::string>& note_labels() const;

    // True when both handles share the same allocation (not merely equal contents).
    bool same_handle(const ValidatedScale& other) const noexcept { return data_ == other.data_; }
    // Number of handles sharing this allocation (diagnostics and tests).
    long use_count() const noexcept { return data_.use_count(); }

private:
    struct Data {
        Data(Preset p, Prepared q) : preset(std::move(p)), prepared(std::move(q)) {}
        Preset preset;
        Prepared prepared;
        mutable std::once_flag labels_once;
        mutable std::vector<std::string> labels;
    };
    explicit ValidatedScale(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
    std::shared_ptr<const Data> data_;
};

// The built-in 12-tone equal scale as a new preset (no source_id).
Preset twelve_edo();

// The process-wide validated 12-tone equal scale, built once on first use from any thread.
ValidatedScale default_scale();

} // namespace harmel_core
