/*
 * Builds the JSON that harmel-cli prints. A success object carries a prepared tuning's fields
 * after "ok":true, an error object carries a message after "ok":false, and one function turns
 * either into compact text.
 */
#include "prepared_json.hpp"

namespace harmel_cli {

nlohmann::ordered_json prepared_json(const velto_tuning::Prepared& prepared) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = true;
    out["frequencies"] = prepared.frequencies;
    out["degrees"] = prepared.degrees;
    out["period_ratio"] = prepared.period_ratio;
    out["degree_count"] = prepared.degree_count;
    out["reference_note"] = prepared.reference_note;
    out["root_note"] = prepared.root_note;
    out["reference_frequency"] = prepared.reference_frequency;
    return out;
}

nlohmann::ordered_json error_json(std::string_view message) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["ok"] = false;
    out["error"] = std::string(message);
    return out;
}

std::string dump_compact(const nlohmann::ordered_json& value) {
    // Indent -1 selects the single-line form with no added whitespace. Passing false for
    // ensure_ascii writes UTF-8 text as it is instead of escaping it.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

} // namespace harmel_cli
