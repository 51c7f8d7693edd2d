#pragma once
// The five host parameters of the plug-in, in the order of the parameter map (their index is the
// slot index of the runtime's mailbox and of the editor's edit requests), and the state field
// that carries the project.

#include "harmel_core/runtime.hpp"
#include "state_validation.hpp"
#include "velto_plugin/framework/parameter.hpp"

#include <array>
#include <map>
#include <memory>
#include <span>
#include <string>

namespace harmel {

enum ParamIndex : std::size_t { SET_POSITION = 0, MORPH_TIME = 1, REFERENCE_FREQUENCY = 2, TRANSPOSE = 3, MTS_ENABLED = 4 };

class HarmelParams {
public:
    // Every change callback stores the plain value into the runtime's mailbox.
    explicit HarmelParams(std::shared_ptr<harmel_core::Shared> shared);
    ~HarmelParams();
    HarmelParams(const HarmelParams&) = delete;
    HarmelParams& operator=(const HarmelParams&) = delete;

    velto_plugin::framework::Parameter set_position;
    velto_plugin::framework::Parameter morph_time;
    velto_plugin::framework::Parameter reference_frequency;
    velto_plugin::framework::Parameter transpose;
    velto_plugin::framework::Parameter mts_enabled;
    std::shared_ptr<harmel_core::Shared> shared;

    // The parameter map in index order.
    std::span<velto_plugin::framework::Parameter* const> param_map() const { return map_; }
    velto_plugin::framework::Parameter& param(std::size_t index) const { return *map_.at(index); }
    // The five plain values in index order, as they are now.
    std::array<double, harmel_core::PARAMETER_COUNT> values() const;

    // [main] { "harmel-project-v1": the JSON of the runtime's snapshot }, and the MIDI tuning output's
    // setting when it is not the default.
    std::map<std::string, std::string> serialize_fields() const;
    // [main] Restores the project with the parameters as they are now, then the MIDI tuning output's
    // setting (off when absent); an error goes to the error slot.
    void deserialize_fields(const std::map<std::string, std::string>& fields);

private:
    std::array<velto_plugin::framework::Parameter*, 5> map_;
};

// The label of a slot in the running project: its preset's display name, or "Empty".
std::string slot_label(harmel_core::Shared& shared, std::int64_t slot);

} // namespace harmel
