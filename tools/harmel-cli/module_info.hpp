#pragma once
// moduleinfo.json of a VST3 bundle (Contents/Resources/moduleinfo.json): what a host reads instead of
// loading the module to scan it. Made from what `inspect` saw in the built binary, so it cannot drift
// from the code.

#include <string>

#include <nlohmann/json.hpp>

namespace harmel_cli {

// `vst3` is the "vst3" object of inspect's output; `module_name` the bundle's name without ".vst3".
// Throws nlohmann::json::exception when the object lacks what a module info needs.
nlohmann::ordered_json module_info(const nlohmann::ordered_json& vst3, const std::string& module_name);

} // namespace harmel_cli
