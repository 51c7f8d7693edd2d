/*
 * Holds a tuning preset's texts and metadata, converts it to and from JSON, and turns it into a
 * validated scale. A Preset carries a required scale text and display name, an optional
 * keyboard-mapping text and descriptive fields; prepare() hands the two tuning texts to
 * velto_tuning::prepare. ValidatedScale::create keeps the preset and that prepared result together
 * in shared const data, so copies of a scale share one object. Note labels are worked out from the
 * scale text on first request and cached. twelve_edo builds a built-in scale text, and
 * default_scale validates it once and aborts the process if that fails.
 */
#include "harmel_core/tuning.hpp"

#include <cstdio>
#include <cstdlib>

#include "harmel_core/json_reader.hpp"
#include "harmel_core/note_text.hpp"

namespace harmel_core {

namespace {

// Absent texts become JSON null instead of being left out, so every key always appears in the
// written object.
nlohmann::ordered_json optional_text(const std::optional<std::string>& text) {
    return text ? nlohmann::ordered_json(*text) : nlohmann::ordered_json(nullptr);
}

// Indices in the same order as the field names given to the FieldReader in from_json_value; the
// reader reports a field by its position in that list, so the two lists must stay in step.
enum PresetKey : std::size_t {
    SOURCE_ID,
    DISPLAY_NAME,
    SCL_TEXT,
    KBM_TEXT,
    CATEGORY,
    DESCRIPTION,
    SOURCE,
    ATTRIBUTION,
    TAGS,
    ALIASES,
};

} // namespace

// When there is no keyboard-mapping text, prepare receives an empty optional, not an empty view.
std::expected<Prepared, std::string> Preset::prepare() const {
    std::optional<std::string_view> kbm;
    if (kbm_text) kbm = std::string_view(*kbm_text);
    return velto_tuning::prepare(scl_text, kbm);
}

// ordered_json keeps insertion order, so the keys come out in this fixed order, the same order
// from_json_value names them in.
nlohmann::ordered_json Preset::to_json_value() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["source_id"] = optional_text(source_id);
    object["display_name"] = display_name;
    object["scl_text"] = scl_text;
    object["kbm_text"] = optional_text(kbm_text);
    object["category"] = category;
    object["description"] = description;
    object["source"] = source;
    object["attribution"] = attribution;
    object["tags"] = tags;
    object["aliases"] = aliases;
    return object;
}

std::string Preset::to_json() const {
    // Texts read from files may hold bytes that are not UTF-8; they are written as U+FFFD rather than
    // failing, so the document stays readable.
    return to_json_value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// A parse error is returned as its text unchanged; a parsed document then goes through the same
// field reading as any embedded JSON value.
std::expected<Preset, std::string> Preset::from_json(std::string_view text) {
    auto document = json::Document::parse(text);
    if (!document) return std::unexpected(std::move(document.error()));
    return from_json_value(document->root());
}

// Only display_name and scl_text are required; absent optional texts stay nullopt and other absent
// fields keep their defaults. A field of the wrong type makes the whole read fail with that
// field's error.
std::expected<Preset, std::string> Preset::from_json_value(const json::Value& object) {
    Preset preset;
    json::FieldReader reader(object, {"source_id", "display_name", "scl_text", "kbm_text", "category", "description",
                                      "source", "attribution", "tags", "aliases"});
    // The three readers differ only in the accessor they call: each moves the converted value into
    // a preset field and passes a type error through.
    auto read_text = [](const json::Value& value, std::string& out) -> std::expected<void, std::string> {
        auto text = value.get_string();
        if (!text) return std::unexpected(std::move(text.error()));
        out = std::move(*text);
        return {};
    };
    auto read_optional = [](const json::Value& value,
                            std::optional<std::string>& out) -> std::expected<void, std::string> {
        auto text = value.get_optional_string();
        if (!text) return std::unexpected(std::move(text.error()));
        out = std::move(*text);
        return {};
    };
    auto read_list = [](const json::Value& value, std::vector<std::string>& out) -> std::expected<void, std::string> {
        auto list = value.get_string_list();
        if (!list) return std::unexpected(std::move(list.error()));
        out = std::move(*list);
        return {};
    };
    auto result = reader.read([&](std::size_t key, const json::Value& value) -> std::expected<void, std::string> {
        switch (key) {
        case SOURCE_ID: return read_optional(value, preset.source_id);
        case DISPLAY_NAME: return read_text(value, preset.display_name);
        case SCL_TEXT: return read_text(value, preset.scl_text);
        case KBM_TEXT: return read_optional(value, preset.kbm_text);
        case CATEGORY: return read_text(value, preset.category);
        case DESCRIPTION: return read_text(value, preset.description);
        case SOURCE: return read_text(value, preset.source);
        case ATTRIBUTION: return read_text(value, preset.attribution);
        case TAGS: return read_list(value, preset.tags);
        case ALIASES: return read_list(value, preset.aliases);
        default: return {};
        }
    });
    // Presence checks run after reading, so a type error is reported before a missing field, and a
    // missing display_name before a missing scl_text.
    if (!result) return std::unexpected(std::move(result.error()));
    if (!reader.seen(DISPLAY_NAME)) return std::unexpected(reader.missing(DISPLAY_NAME));
    if (!reader.seen(SCL_TEXT)) return std::unexpected(reader.missing(SCL_TEXT));
    return preset;
}

// The preset is moved into the shared data only after prepare succeeds; on failure the error text
// from prepare is returned unchanged and nothing is built.
std::expected<ValidatedScale, std::string> ValidatedScale::create(Preset preset) {
    auto prepared = preset.prepare();
    if (!prepared) return std::unexpected(std::move(prepared.error()));
    return ValidatedScale(std::make_shared<const Data>(std::move(preset), std::move(*prepared)));
}

const std::vector<std::string>& ValidatedScale::note_labels() const {
    // call_once lets the first caller compute the labels while concurrent callers wait; since all
    // copies share data_, the labels are computed once per validated scale, not once per copy.
    std::call_once(data_->labels_once, [&] { data_->labels = scale_note_labels(data_->preset.scl_text); });
    return data_->labels;
}

// The loop appends 100.000000000000 up to 1200.000000000000, twelve pitch lines after the
// description and count lines, the last being the octave; kbm_text stays empty.
Preset twelve_edo() {
    Preset preset;
    preset.display_name = "12 EDO";
    std::string text = "! Velto Harmel independently generated mathematical data. CC0-1.0.\n12 EDO\n12\n";
    for (int cents = 100; cents <= 1200; cents += 100) {
        text += std::to_string(cents);
        text += ".000000000000\n";
    }
    preset.scl_text = std::move(text);
    return preset;
}

// Returns a copy that shares the one validated data object.
ValidatedScale default_scale() {
    // A function-local static: initialised exactly once, even when several threads arrive together.
    static const ValidatedScale scale = [] {
        auto validated = ValidatedScale::create(twelve_edo());
        // The built-in text never changes, so failing here means prepare rejects it; the process
        // ends instead of running without a default scale.
        if (!validated) {
            std::fputs("factory validated\n", stderr);
            std::abort();
        }
        return *validated;
    }();
    return scale;
}

} // namespace harmel_core
