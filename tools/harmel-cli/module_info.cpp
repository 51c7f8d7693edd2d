/*
 * Turns the "vst3" object of inspect's output into the moduleinfo.json tree a host reads. It
 * writes one entry per class, keeping keys in insertion order, plus the factory's vendor, URL and
 * e-mail and three factory flag bits as booleans. The module version is taken from the first class
 * with a non-empty version. A required key that is missing throws through at().
 */
#include "module_info.hpp"

namespace harmel_cli {

namespace {

// Factory flags as the VST3 factory info defines them.
constexpr int CLASSES_DISCARDABLE = 1 << 0;
constexpr int COMPONENT_NON_DISCARDABLE = 1 << 3;
constexpr int UNICODE_TEXTS = 1 << 4;

// Splits on every separator and keeps empty pieces. "Fx|Delay" gives ["Fx","Delay"], "a||b" gives
// ["a","","b"], and a trailing "|" adds a final "". Empty text gives an empty array rather than
// [""].
nlohmann::ordered_json split(const std::string& text, char separator) {
    nlohmann::ordered_json parts = nlohmann::ordered_json::array();
    std::size_t start = 0;
    while (start <= text.size() && !text.empty()) {
        // After the last separator, find returns npos. min turns that into the text's end, so the
        // last piece runs to the end and start then passes size, which ends the loop.
        const std::size_t end = std::min(text.find(separator, start), text.size());
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

} // namespace

nlohmann::ordered_json module_info(const nlohmann::ordered_json& vst3, const std::string& module_name) {
    using Json = nlohmann::ordered_json;
    const Json& factory = vst3.at("factory");
    const int flags = factory.at("flags").get<int>();
    Json classes = Json::array();
    std::string version;
    for (const Json& c : vst3.at("classes")) {
        Json entry = Json::object();
        entry["CID"] = c.at("cid");
        entry["Category"] = c.at("category");
        entry["Name"] = c.at("name");
        // A class without its own vendor key takes the factory's vendor.
        entry["Vendor"] = c.value("vendor", factory.at("vendor").get<std::string>());
        entry["Version"] = c.value("version", "");
        entry["SDKVersion"] = c.value("sdk_version", "");
        entry["Sub Categories"] = split(c.value("sub_categories", ""), '|');
        entry["Class Flags"] = c.value("class_flags", 0);
        entry["Cardinality"] = c.at("cardinality");
        entry["Snapshots"] = Json::array();
        // The module's Version is the first non-empty class version. It stays empty when every
        // class leaves it out or empty.
        if (version.empty()) version = entry["Version"].get<std::string>();
        classes.push_back(entry);
    }
    Json out = Json::object();
    out["Name"] = module_name;
    out["Version"] = version;
    out["Factory Info"] = {{"Vendor", factory.at("vendor")},
                           {"URL", factory.at("url")},
                           {"E-Mail", factory.at("email")},
                           {"Flags",
                            {{"Unicode", (flags & UNICODE_TEXTS) != 0},
                             {"Classes Discardable", (flags & CLASSES_DISCARDABLE) != 0},
                             {"Component Non Discardable", (flags & COMPONENT_NON_DISCARDABLE) != 0}}}};
    out["Compatibility"] = Json::array();
    out["Classes"] = classes;
    return out;
}

} // namespace harmel_cli
