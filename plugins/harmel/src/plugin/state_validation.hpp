#pragma once
// The plug-in's check of a decoded state document before any of it is applied: the project field
// must decode, then each parameter must be present with its type and in its range.

#include "velto_plugin/framework/state.hpp"

#include <expected>
#include <string>

namespace harmel {

// The state field that carries the project document.
inline constexpr const char* PROJECT_FIELD = "harmel-project-v1";

// The first problem found, with the text the host's log shows, or success.
std::expected<void, std::string> validate_state_document(const velto_plugin::framework::StateDocument& document);

} // namespace harmel
