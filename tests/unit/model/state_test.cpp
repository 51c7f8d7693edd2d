/*
 * Tests Project, the saved state of parameters and 32 scale slots, and ValidatedProject, which
 * pairs a project with a prepared scale for each occupied slot. to_json writes keys in a fixed
 * order. Decode reads keys in any order, skips unknown keys, checks the size and the value count
 * before the document is taken, and reports errors with line and column; both decode paths return
 * the same messages. allocated_slots is a bit mask of the slots in the Set, kept up to date by
 * assign_prepared and clear. label gives a one-based title for any slot index.
 */
#include <gtest/gtest.h>

#include <string>

#include "harmel_core/state.hpp"

namespace harmel_core {
namespace {

// A project document with the given parts spliced in; "{slots}" defaults to slot 0 with 12 EDO.
std::string document(const std::string& parameters = R"({"position":0,"morph_ms":0.0,"reference":440.0,"transpose":0,"enabled":true})",
                     std::size_t slot_count = 32, const std::string& extra = "", unsigned version = 1) {
    // Slot 0 holds 12 EDO and the rest are null. slot_count, version and extra vary to build the
    // invalid documents, and extra is spliced in just before the closing brace.
    std::string slots = "[";
    for (std::size_t i = 0; i < slot_count; ++i) {
        if (i) slots += ",";
        slots += i == 0 ? twelve_edo().to_json() : "null";
    }
    slots += "]";
    return "{\"version\":" + std::to_string(version) + ",\"parameters\":" + parameters + ",\"slots\":" + slots + extra +
           "}";
}

// Builds a held_log member holding count copies of value. std::to_string writes six decimals, so
// 8.78 appears as 8.780000.
std::string held(std::size_t count, double value) {
    std::string list = ",\"held_log\":[";
    for (std::size_t i = 0; i < count; ++i) list += (i ? "," : "") + std::to_string(value);
    return list + "]";
}

// The 12 EDO scale under another display name, used to tell slots apart.
ValidatedScale scale_named(const std::string& name) {
    Preset p = twelve_edo();
    p.display_name = name;
    return *ValidatedScale::create(p);
}

TEST(Project, DefaultProjectRoundTripsByteForByte) {
    const Project fresh = Project::default_project();
    const std::string json = fresh.to_json();
    Preset first = twelve_edo();
    first.source_id = "factory:12edo";
    // The default project has 12 EDO in slot 0 with a source id, allocated_slots 1, both flags
    // false, and a null held log and held name.
    std::string expected = R"({"version":1,"parameters":{"position":0,"morph_ms":0.0,"reference":440.0,"transpose":0,)"
                           R"("enabled":true},"slots":[)" + first.to_json();
    for (int i = 1; i < 32; ++i) expected += ",null";
    expected += R"(],"allocated_slots":1,"scale_set":false,"set_collapsed":false,"held_log":null,"held_name":null})";
    EXPECT_EQ(json, expected);

    auto decoded = ValidatedProject::decode(json);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(decoded->project, fresh);
    EXPECT_EQ(decoded->project.allocated_slots, 1u);
    EXPECT_FALSE(decoded->project.scale_set);
    EXPECT_EQ(decoded->project.to_json(), json);
    ASSERT_TRUE(decoded->scales[0]);
    EXPECT_EQ(decoded->scales[0]->preset(), first);
    // Slots 1 to 31 are null, so decode prepares no scale for them.
    for (std::size_t i = 1; i < SLOT_COUNT; ++i) EXPECT_FALSE(decoded->scales[i]);
    EXPECT_TRUE(ValidatedProject::create(fresh));
}

TEST(Project, ReadsKeysInAnyOrderAndSkipsUnknownOnes) {
    Project p = Project::default_project();
    p.held_log = std::vector<double>(128, 8.0);
    p.held_name = "Held";
    p.set_collapsed = true;
    nlohmann::ordered_json reordered = nlohmann::ordered_json::object();
    const nlohmann::ordered_json original = p.to_json_value();
    // Copying keys in reverse order into an ordered_json means decode must not depend on key
    // order. The nested future_key must be skipped whole.
    for (auto it = original.rbegin(); it != original.rend(); ++it) reordered[it.key()] = it.value();
    reordered["future_key"] = {{"nested", {1, 2, 3}}};
    auto decoded = Project::decode(reordered.dump());
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ(*decoded, p);
    EXPECT_EQ(decoded->to_json(), p.to_json());
}

TEST(Project, DecodeErrors) {
    const std::string params = R"({"position":0,"morph_ms":0.0,"reference":440.0,"transpose":0,"enabled":true})";
    auto with_params = [&](const std::string& text) { return document(text); };
    Preset broken = twelve_edo();
    broken.scl_text = "x\n12notes\n";
    std::string broken_slot = document();
    // The first ",null" is slot 1, which now holds a preset whose Scala text cannot be read.
    broken_slot.replace(broken_slot.find(",null"), 5, "," + broken.to_json());
    struct Case {
        std::string name;
        std::string json;
        std::string error;
    };
    // Decode refuses parameters out of range rather than clamping them as from_values does. A held
    // log needs exactly 128 values within its limits. Syntax, type and duplicate errors come from
    // the reader, with line and column.
    const Case cases[] = {
        {"31 slots", document(params, 31), "Unsupported project version or slot count"},
        {"33 slots", document(params, 33), "Unsupported project version or slot count"},
        {"version 2", document(params, 32, "", 2), "Unsupported project version or slot count"},
        {"reference 500", with_params(R"({"position":0,"morph_ms":0.0,"reference":500.0,"transpose":0,"enabled":true})"),
         "Invalid project parameters"},
        {"position 40", with_params(R"({"position":40,"morph_ms":0.0,"reference":440.0,"transpose":0,"enabled":true})"),
         "Invalid project parameters"},
        {"transpose -30", with_params(R"({"position":0,"morph_ms":0.0,"reference":440.0,"transpose":-30,"enabled":true})"),
         "Invalid project parameters"},
        {"morph 10001", with_params(R"({"position":0,"morph_ms":10001,"reference":440.0,"transpose":0,"enabled":true})"),
         "Invalid project parameters"},
        {"held 127", document(params, 32, held(127, 8.0)), "Invalid retained tuning table"},
        {"held 5000", document(params, 32, held(128, 5000.0)), "Invalid retained tuning table"},
        {"held -5000", document(params, 32, held(128, -5000.0)), "Invalid retained tuning table"},
        {"broken scale", broken_slot, "Invalid SCL/KBM size"},
        {"duplicate", R"({"version":1,"version":1})", "duplicate field `version` at line 1, column 22"},
        {"missing slots", "{\"version\":1,\"parameters\":" + params + "}", "missing field `slots` at line 1, column 103"},
        {"missing parameter", R"({"version":1,"parameters":{"position":0}})",
         "missing field `morph_ms` at line 1, column 40"},
        {"version text", R"({"version":"1"})", "invalid type: string, expected a 32-bit unsigned integer at line 1, column 14"},
        {"version negative", R"({"version":-1})",
         "invalid value: integer `-1`, expected a 32-bit unsigned integer at line 1, column 13"},
        {"version float", R"({"version":1.0})",
         "invalid type: floating point `1.0`, expected a 32-bit unsigned integer at line 1, column 14"},
        {"transpose huge", R"({"parameters":{"transpose":3000000000}})",
         "invalid value: integer `3000000000`, expected a 32-bit integer at line 1, column 37"},
        {"slot number", R"({"slots":[null,5]})", "invalid type: integer `5`, expected a preset object or null at line 1, column 16"},
        {"held text", R"({"held_log":[1,"x"]})", "invalid type: string, expected a number at line 1, column 18"},
        {"not an object", "null", "invalid type: null, expected an object at line 1, column 4"},
        {"empty", "", "parse error at line 1, column 1: syntax error while parsing value - unexpected end of input; "
                      "expected '[', '{', or a literal"},
        {"trailing", "{} x", "parse error at line 1, column 4: syntax error while parsing value - invalid literal; "
                             "last read: '{} x'; expected end of input"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoded = ValidatedProject::decode(c.json);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), c.error);
        auto plain = Project::decode(c.json);
        ASSERT_FALSE(plain);
        EXPECT_EQ(plain.error(), c.error);
    }
}

TEST(Project, AcceptedParameterAndHeldForms) {
    auto ok = ValidatedProject::decode(document(R"({"position":3,"morph_ms":250,"reference":440,"transpose":-2,"enabled":false})",
                                                32, held(128, 8.78) + R"(,"held_name":"Kept")"));
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->project.parameters, (Parameters{3, 250.0, 440.0, -2, false}));
    ASSERT_TRUE(ok->project.held_log);
    EXPECT_EQ(ok->project.held_log->size(), 128u);
    EXPECT_EQ(ok->project.held_name, "Kept");
}

TEST(Project, DecodeNormalisesSetFlags) {
    std::string json = document();
    // Slots 0 and 3 occupied, no allocated_slots key.
    const std::size_t third_null = [&] {
        // Skipping two more ",null" matches from slot 1 reaches the one for slot 3.
        std::size_t at = json.find(",null");
        for (int i = 0; i < 2; ++i) at = json.find(",null", at + 1);
        return at;
    }();
    json.replace(third_null, 5, "," + twelve_edo().to_json());
    auto decoded = ValidatedProject::decode(json);
    ASSERT_TRUE(decoded) << decoded.error();
    // Without allocated_slots, the mask is derived from the occupied slots: bits 0 and 3 give 9.
    // Two occupied slots also set scale_set.
    EXPECT_EQ(decoded->project.allocated_slots, 9u);
    EXPECT_TRUE(decoded->project.scale_set);
    EXPECT_TRUE(decoded->scales[3]);
    EXPECT_FALSE(decoded->scales[2]);
}

TEST(Project, SizeLimitIsCheckedBeforeParsing) {
    const std::string too_large(MAX_PROJECT_BYTES + 1, '{'); // would be a syntax error if it were parsed
    auto decoded = ValidatedProject::decode(too_large);
    ASSERT_FALSE(decoded);
    EXPECT_EQ(decoded.error(), "Project state is too large");

    std::string at_limit = Project::default_project().to_json();
    // The text is padded with spaces to exactly the limit. It is still accepted, and the trailing
    // whitespace is ignored.
    at_limit.resize(MAX_PROJECT_BYTES, ' ');
    auto padded = ValidatedProject::decode(at_limit);
    ASSERT_TRUE(padded) << padded.error();
    EXPECT_EQ(padded->project, Project::default_project());
}

TEST(Project, DocumentsWithTooManyValuesAreRefusedEarly) {
    // The held log has over a million numbers, so the value limit is hit well inside the size
    // limit.
    std::string json = R"({"held_log":[)";
    for (int i = 0; i < 1100000; ++i) json += "0,";
    json += "0]}";
    auto decoded = ValidatedProject::decode(json);
    ASSERT_FALSE(decoded);
    // Root object, array, then numbers: the 1048575th number is one too many.
    EXPECT_EQ(decoded.error(), "JSON document holds more than 1048576 values at line 1, column 2097163");
}

TEST(Project, UsesScaleSet) {
    Project p = Project::default_project();
    // True only when scale_set is set, a mask bit other than bit 0 is set, or a slot other than 0
    // is occupied. Mask 2 counts because its bit is slot 1's.
    EXPECT_FALSE(p.uses_scale_set());
    p.allocated_slots = 0;
    EXPECT_FALSE(p.uses_scale_set());
    p.allocated_slots = 2;
    EXPECT_TRUE(p.uses_scale_set());
    p.allocated_slots = 1;
    p.scale_set = true;
    EXPECT_TRUE(p.uses_scale_set());
    p.scale_set = false;
    p.slots[31] = twelve_edo();
    EXPECT_TRUE(p.uses_scale_set());
}

TEST(Project, AssignPrepared) {
    Project p = Project::default_project();
    // Filling slot 0 alone keeps a single-scale project. Filling slot 4 turns on the Set and adds
    // bit 4, so the mask is 17.
    ASSERT_TRUE(p.assign_prepared(0, scale_named("Zero")));
    EXPECT_FALSE(p.scale_set);
    EXPECT_EQ(p.slots[0]->display_name, "Zero");
    ASSERT_TRUE(p.assign_prepared(4, scale_named("Four")));
    EXPECT_TRUE(p.scale_set);
    EXPECT_EQ(p.allocated_slots, 0b10001u);
    EXPECT_EQ(p.label(4), "5: Four");
    auto bad = p.assign_prepared(40, scale_named("x"));
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid slot");
    // Valid indices are 0 to 31, so both 40 and 32 are refused.
    EXPECT_FALSE(p.assign_prepared(32, scale_named("x")));
}

TEST(Project, ClearKeepsGapsOnlyBeforeOccupiedSlots) {
    Project p = Project::default_project();
    ASSERT_TRUE(p.assign_prepared(2, scale_named("Two")));
    ASSERT_TRUE(p.assign_prepared(7, scale_named("Seven")));
    ASSERT_EQ(p.allocated_slots, 0b10000101u);

    // clear drops the slot's bit only when no occupied slot lies above it. Bits of other empty
    // slots, like slot 2 after slot 7 is cleared, are left as they are.
    ASSERT_TRUE(p.clear(2));
    EXPECT_FALSE(p.slots[2]);
    EXPECT_EQ(p.allocated_slots, 0b10000101u); // slot 2 stays as an empty member of the Set

    ASSERT_TRUE(p.clear(7));
    EXPECT_FALSE(p.slots[7]);
    EXPECT_EQ(p.allocated_slots, 0b00000101u);

    // An empty slot that was not in the Set does not join it.
    ASSERT_TRUE(p.assign_prepared(9, scale_named("Nine")));
    ASSERT_TRUE(p.clear(5));
    EXPECT_EQ(p.allocated_slots & (1u << 5), 0u);

    ASSERT_TRUE(p.assign_prepared(31, scale_named("Last")));
    ASSERT_TRUE(p.clear(31));
    EXPECT_EQ(p.allocated_slots & (1u << 31), 0u);

    // Index 32 is past the last slot.
    auto bad = p.clear(32);
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Invalid slot");
}

TEST(Project, Labels) {
    const Project p = Project::default_project();
    // Labels are one-based. An empty slot, or an index past the end, reads "Empty".
    EXPECT_EQ(p.label(0), "1: 12 EDO");
    EXPECT_EQ(p.label(5), "6: Empty");
    EXPECT_EQ(p.label(40), "41: Empty");
}

TEST(ValidatedProject, SetParametersStoresTheNormalisedRecord) {
    auto vp = ValidatedProject::create(Project::default_project());
    ASSERT_TRUE(vp);
    // set_parameters stores the normalised record: 40 becomes 31, −5 becomes 0, 500 becomes 480
    // and 30 becomes 24. The result must pass validate_structure.
    vp->set_parameters(Parameters{40, -5, 500, 30, true});
    EXPECT_EQ(vp->project.parameters, (Parameters{31, 0, 480, 24, true}));
    EXPECT_TRUE(vp->project.validate_structure());
}

TEST(ValidatedProject, CreateStopsAtTheFirstSlotThatFails) {
    Project p = Project::default_project();
    Preset bad = twelve_edo();
    // A count line of 5000 exceeds the 4096-note limit. Slot 6 is the only bad slot, so its error
    // is what create returns.
    bad.scl_text = "x\n5000\n";
    p.slots[6] = bad;
    auto vp = ValidatedProject::create(p);
    ASSERT_FALSE(vp);
    EXPECT_EQ(vp.error(), "SCL/KBM size must be at most 4096");
}

} // namespace
} // namespace harmel_core
