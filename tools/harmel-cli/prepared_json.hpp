#pragma once
// The JSON that harmel-cli prints for a prepared tuning. Scripts read it: keep keys and order stable.

#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "velto_tuning/prepare.hpp"

namespace harmel_cli {

// {"ok":true,"frequencies":[128],"degrees":[...],"period_ratio":x,"degree_count":n,"reference_note":r,
//  "root_note":z,"reference_frequency":f}
nlohmann::ordered_json prepared_json(const velto_tuning::Prepared& prepared);

// {"ok":false,"error":"..."}
nlohmann::ordered_json error_json(std::string_view message);

// Compact text (shortest round-trip numbers); bytes that are not UTF-8 become U+FFFD instead of throwing.
std::string dump_compact(const nlohmann::ordered_json& value);

} // namespace harmel_cli
