/*
 * Reads and writes the saved project as JSON and keeps the rules a project must meet.
 * Project::from_json reads fields by name through json::FieldReader, requires only version,
 * parameters and slots, and hands slot objects to Preset::from_json_value.
 * ValidatedProject::decode caps the byte count, parses, checks the structure and turns every
 * filled slot into a ValidatedScale; it then marks filled slots allocated and recomputes the Set
 * flag. to_json_value writes every field back, with absent values as null. Project also holds the
 * slot edits that the Set operations build on.
 */
#include "harmel_core/state.hpp"

#include <cmath>
#include <limits>

#include "harmel_core/json_reader.hpp"

namespace harmel_core {

namespace {

// Values are indices into the name lists given to the FieldReaders below and must stay in the same
// order.
enum ProjectKey : std::size_t {
    VERSION,
    PARAMETERS,
    SLOTS,
    ALLOCATED_SLOTS,
    SCALE_SET,
    SET_COLLAPSED,
    HELD_LOG,
    HELD_NAME,
};

// read_parameters loops from POSITION to ENABLED, so the members must stay contiguous.
enum ParameterKey : std::size_t { POSITION, MORPH_MS, REFERENCE, TRANSPOSE, ENABLED };

using Status = std::expected<void, std::string>;

template <typename T> Status assign(std::expected<T, std::string> result, auto& out) {
    if (!result) return std::unexpected(std::move(result.error()));
    // The cast narrows a wider parsed integer into the field; the limits passed to get_unsigned
    // and get_signed keep the value in the field's range.
    out = static_cast<std::remove_reference_t<decltype(out)>>(std::move(*result));
    return {};
}

std::expected<Parameters, std::string> read_parameters(const json::Value& object) {
    Parameters p;
    json::FieldReader reader(object, {"position", "morph_ms", "reference", "transpose", "enabled"});
    auto result = reader.read([&](std::size_t key, const json::Value& value) -> Status {
        switch (key) {
        case POSITION:
            return assign(value.get_unsigned(std::numeric_limits<std::size_t>::max(), "an unsigned integer"),
                          p.position);
        case MORPH_MS: return assign(value.get_double(), p.morph_ms);
        case REFERENCE: return assign(value.get_double(), p.reference);
        case TRANSPOSE:
            return assign(value.get_signed(std::numeric_limits<std::int32_t>::min(),
                                           std::numeric_limits<std::int32_t>::max(), "a 32-bit integer"),
                          p.transpose);
        case ENABLED: return assign(value.get_bool(), p.enabled);
        default: return {};
        }
    });
    if (!result) return std::unexpected(std::move(result.error()));
    // All five parameters are required.
    for (std::size_t key = POSITION; key <= ENABLED; ++key) {
        if (!reader.seen(key)) return std::unexpected(reader.missing(key));
    }
    return p;
}

std::expected<std::vector<std::optional<Preset>>, std::string> read_slots(const json::Value& array) {
    if (!array.is_array()) return std::unexpected(array.type_error("an array of presets"));
    std::vector<std::optional<Preset>> slots;
    std::string error;
    array.for_each_item([&](const json::Value& item) {
        // After the first error every further item is ignored, and that error is returned.
        if (!error.empty()) return;
        if (item.is_null()) {
            // null stands for an empty slot.
            slots.emplace_back();
            return;
        }
        if (!item.is_object()) {
            error = item.type_error("a preset object or null");
            return;
        }
        auto preset = Preset::from_json_value(item);
        if (!preset) error = std::move(preset.error());
        else slots.emplace_back(std::move(*preset));
    });
    if (!error.empty()) return std::unexpected(std::move(error));
    return slots;
}

std::expected<std::optional<std::vector<double>>, std::string> read_held_log(const json::Value& value) {
    // null means no retained table, distinct from an empty list.
    if (value.is_null()) return std::optional<std::vector<double>>{};
    auto list = value.get_number_list();
    if (!list) return std::unexpected(std::move(list.error()));
    return std::optional<std::vector<double>>(std::move(*list));
}

std::string dump(const nlohmann::ordered_json& value) {
    // The output is compact, non-ASCII text is written as is, and invalid UTF-8 is replaced rather
    // than raising an error.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace

// ---- Project ----

Project Project::default_project() {
    Project project;
    // All SLOT_COUNT slots exist; the first holds 12-EDO, with only bit 0 allocated.
    project.slots.resize(SLOT_COUNT);
    Preset first = twelve_edo();
    first.source_id = "factory:12edo";
    project.slots[0] = std::move(first);
    project.allocated_slots = 1;
    return project;
}

std::expected<Project, std::string> Project::from_json(std::string_view text) {
    auto document = json::Document::parse(text, MAX_PROJECT_JSON_VALUES);
    if (!document) return std::unexpected(std::move(document.error()));
    const json::Value root = document->root();

    Project project;
    json::FieldReader reader(root, {"version", "parameters", "slots", "allocated_slots", "scale_set", "set_collapsed",
                                    "held_log", "held_name"});
    auto result = reader.read([&](std::size_t key, const json::Value& value) -> Status {
        switch (key) {
        case VERSION:
            return assign(value.get_unsigned(std::numeric_limits<std::uint32_t>::max(), "a 32-bit unsigned integer"),
                          project.version);
        case PARAMETERS: return assign(read_parameters(value), project.parameters);
        case SLOTS: return assign(read_slots(value), project.slots);
        case ALLOCATED_SLOTS:
            return assign(value.get_unsigned(std::numeric_limits<std::uint32_t>::max(), "a 32-bit unsigned integer"),
                          project.allocated_slots);
        case SCALE_SET: return assign(value.get_bool(), project.scale_set);
        case SET_COLLAPSED: return assign(value.get_bool(), project.set_collapsed);
        case HELD_LOG: return assign(read_held_log(value), project.held_log);
        case HELD_NAME: return assign(value.get_optional_string(), project.held_name);
        default: return {};
        }
    });
    if (!result) return std::unexpected(std::move(result.error()));
    // The other fields may be absent and then keep their defaults.
    for (std::size_t key : {VERSION, PARAMETERS, SLOTS}) {
        if (!reader.seen(key)) return std::unexpected(reader.missing(key));
    }
    return project;
}

std::expected<Project, std::string> Project::decode(std::string_view bytes) {
    // Goes through full validation, so the returned project meets the same rules as one loaded
    // into a ValidatedProject.
    auto validated = ValidatedProject::decode(bytes);
    if (!validated) return std::unexpected(std::move(validated.error()));
    return std::move(validated->project);
}

std::expected<void, std::string> Project::validate_structure() const {
    if (version != 1 || slots.size() != SLOT_COUNT) {
        return std::unexpected("Unsupported project version or slot count");
    }
    // Parameters must already be in normal form; set_parameters stores them that way.
    if (parameters.normalised() != parameters) return std::unexpected("Invalid project parameters");
    if (held_log) {
        bool valid = held_log->size() == HELD_LOG_SIZE;
        for (double x : *held_log) {
            if (!valid) break;
            // Entries are log2 of a frequency: x = 1100 overflows exp2 to infinity and x = -1100
            // underflows it to 0, and both are refused.
            const double hz = std::exp2(x);
            valid = std::isfinite(x) && std::isfinite(hz) && hz != 0.0;
        }
        if (!valid) return std::unexpected("Invalid retained tuning table");
    }
    return {};
}

bool Project::uses_scale_set() const {
    // allocated_slots above 1 means a slot other than 0 is allocated. Example: 0b1 is a single
    // scale, while 0b10 is a Set.
    if (scale_set || allocated_slots > 1) return true;
    for (std::size_t i = 1; i < slots.size(); ++i) {
        if (slots[i]) return true;
    }
    return false;
}

std::expected<void, std::string> Project::assign_prepared(std::size_t index, const ValidatedScale& scale) {
    if (index >= SLOT_COUNT) return std::unexpected("Invalid slot");
    // Any slot other than 0 turns the project into a Set.
    if (index != 0) scale_set = true;
    // A short slot list is grown to full size first.
    if (slots.size() <= index) slots.resize(SLOT_COUNT);
    slots[index] = scale.preset();
    allocated_slots |= std::uint32_t{1} << index;
    return {};
}

std::expected<void, std::string> Project::clear(std::size_t index) {
    if (index >= SLOT_COUNT) return std::unexpected("Invalid slot");
    const std::uint32_t bit = std::uint32_t{1} << index;
    const bool occupied = index < slots.size() && slots[index].has_value();
    bool later_occupied = false;
    for (std::size_t i = index + 1; i < slots.size() && i < SLOT_COUNT; ++i) {
        if (slots[i]) {
            later_occupied = true;
            break;
        }
    }
    // A slot followed by an occupied one stays in the Set as an empty gap.
    if (later_occupied && ((allocated_slots & bit) != 0 || occupied)) allocated_slots |= bit;
    else allocated_slots &= ~bit;
    if (index < slots.size()) slots[index].reset();
    return {};
}

std::string Project::label(std::size_t index) const {
    // Slots are numbered from 1 in labels: index 2 with no scale gives "3: Empty".
    std::string text = std::to_string(index + 1) + ": ";
    if (index < slots.size() && slots[index]) text += slots[index]->display_name;
    else text += "Empty";
    return text;
}

nlohmann::ordered_json Project::to_json_value() const {
    // ordered_json keeps insertion order, so the fields are written in this order.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["version"] = version;
    object["parameters"] = parameters.to_json_value();
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& slot : slots) list.push_back(slot ? slot->to_json_value() : nlohmann::ordered_json(nullptr));
    object["slots"] = std::move(list);
    object["allocated_slots"] = allocated_slots;
    object["scale_set"] = scale_set;
    object["set_collapsed"] = set_collapsed;
    // Absent values are written as null, which from_json reads back as absent.
    object["held_log"] = held_log ? nlohmann::ordered_json(*held_log) : nlohmann::ordered_json(nullptr);
    object["held_name"] = held_name ? nlohmann::ordered_json(*held_name) : nlohmann::ordered_json(nullptr);
    return object;
}

std::string Project::to_json() const { return dump(to_json_value()); }

// ---- ValidatedProject ----

std::expected<ValidatedProject, std::string> ValidatedProject::decode(std::string_view bytes) {
    // The size is checked before any parsing.
    if (bytes.size() > MAX_PROJECT_BYTES) return std::unexpected("Project state is too large");
    auto project = Project::from_json(bytes);
    if (!project) return std::unexpected(std::move(project.error()));
    auto validated = create(std::move(*project));
    if (!validated) return std::unexpected(std::move(validated.error()));
    Project& p = validated->project;
    // Every filled slot gets its allocated bit, so a stored mask that left one out is repaired;
    // bits of empty slots are kept.
    for (std::size_t i = 0; i < SLOT_COUNT; ++i) {
        if (p.slots[i]) p.allocated_slots |= std::uint32_t{1} << i;
    }
    // uses_scale_set returns true whenever the flag is already set, so this can only turn the flag
    // on.
    p.scale_set = p.uses_scale_set();
    return validated;
}

std::expected<ValidatedProject, std::string> ValidatedProject::create(Project project) {
    if (auto check = project.validate_structure(); !check) return std::unexpected(std::move(check.error()));
    ValidatedProject result;
    for (std::size_t i = 0; i < SLOT_COUNT; ++i) {
        if (!project.slots[i]) continue;
        auto scale = ValidatedScale::create(*project.slots[i]);
        // One preset that fails validation rejects the whole project.
        if (!scale) return std::unexpected(std::move(scale.error()));
        result.scales[i] = std::move(*scale);
    }
    result.project = std::move(project);
    return result;
}

void ValidatedProject::set_parameters(const Parameters& parameters) {
    // Parameters are stored normalised so that validate_structure accepts the project.
    project.parameters = parameters.normalised();
}

} // namespace harmel_core
