#pragma once
// The project document: the Set's 32 slots, the Set flags, the parameters as last applied and the
// retained tuning, as stored in the host's project; and its checked form with every slot prepared.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "harmel_core/parameters.hpp"
#include "harmel_core/tuning.hpp"

namespace harmel_core {

inline constexpr std::size_t SLOT_COUNT = 32;
inline constexpr std::size_t MAX_PROJECT_BYTES = 75497472; // 72 MiB; exactly this size is allowed
inline constexpr std::size_t HELD_LOG_SIZE = 128;
// A real project holds a few thousand JSON values; the cap keeps a damaged or hostile document from
// taking gigabytes and seconds before it is refused.
inline constexpr std::size_t MAX_PROJECT_JSON_VALUES = 1048576;

struct Project {
    std::uint32_t version = 1;
    Parameters parameters;
    std::vector<std::optional<Preset>> slots; // SLOT_COUNT entries in a valid project
    std::uint32_t allocated_slots = 0;        // bit i: slot i belongs to the Set even when empty
    bool scale_set = false;
    bool set_collapsed = false;
    std::optional<std::vector<double>> held_log; // 128 base-2 logarithms of Hz, when a tuning is retained
    std::optional<std::string> held_name;

    bool operator==(const Project&) const = default;

    // The new project: slot 0 holds the 12-tone scale ("factory:12edo"), everything else default.
    static Project default_project();

    // Full decode (size limit, JSON, structure, preparation of every slot, Set flag normalisation);
    // the prepared scales are dropped.
    static std::expected<Project, std::string> decode(std::string_view bytes);

    // Only the JSON reading: no size limit, no structural check, no preparation.
    static std::expected<Project, std::string> from_json(std::string_view text);

    // Version, slot count, parameters in normal form, retained table shape.
    std::expected<void, std::string> validate_structure() const;

    bool uses_scale_set() const;
    std::expected<void, std::string> assign_prepared(std::size_t index, const ValidatedScale& scale);
    std::expected<void, std::string> clear(std::size_t index);
    // "1: 12 EDO", "6: Empty".
    std::string label(std::size_t index) const;

    // Compact JSON, keys in document order, null for absent values.
    nlohmann::ordered_json to_json_value() const;
    std::string to_json() const;
};

struct ValidatedProject {
    Project project;
    // Entry i is present exactly when slot i of the project is occupied.
    std::array<std::optional<ValidatedScale>, SLOT_COUNT> scales;

    static std::expected<ValidatedProject, std::string> decode(std::string_view bytes);
    // Structural check, then preparation of every occupied slot; the first failure's text unchanged.
    static std::expected<ValidatedProject, std::string> create(Project project);

    // Stores the normalised form of the record in the project.
    void set_parameters(const Parameters& parameters);
};

} // namespace harmel_core
