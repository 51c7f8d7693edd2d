// The installed VST3 bundle of the release archive in the test host, against its moduleinfo.json.
#include "library.hpp"
#include "vst3_host.hpp"
#include "package_fixture.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstring>
#include <fstream>

using namespace test_host;
using namespace package_test;

namespace {

// Compares moduleinfo.json with what the factory reports, then runs one block with a single note
// event through the audio processor.
TEST_F(ReleaseArchive, InstalledVst3BundleLoadsAndMatchesItsModuleInfo) {
    const fs::path bundle = home_ / ".vst3/Harmel.vst3";
    const auto info = nlohmann::json::parse(read_file(bundle / "Contents/Resources/moduleinfo.json"));
    EXPECT_EQ(info["Name"], "Harmel");
    EXPECT_EQ(info["Version"], VERSION);
    // Exactly one class is required, so Classes[0] and class index 0 describe the same class.
    ASSERT_EQ(info["Classes"].size(), 1u);
    const auto& cls = info["Classes"][0];

    Library library((bundle / "Contents/x86_64-linux/Harmel.so").c_str());
    ASSERT_NE(library.module_entry, nullptr);
    // module_entry gets a null argument; the matching module_exit is checked at the end.
    ASSERT_TRUE(library.module_entry(nullptr));
    auto** factory = static_cast<v3_plugin_factory**>(library.get_plugin_factory());
    ASSERT_NE(factory, nullptr);
    v3_factory_info fi{};
    ASSERT_EQ(v3_cpp_obj(factory)->get_factory_info(factory, &fi), V3_OK);
    EXPECT_EQ(info["Factory Info"]["Vendor"], fi.vendor);
    // Bit 0x10 of the factory flags must agree with the Unicode flag in moduleinfo.json.
    EXPECT_EQ(info["Factory Info"]["Flags"]["Unicode"], (fi.flags & 0x10) != 0);
    ASSERT_EQ(v3_cpp_obj(factory)->num_classes(factory), 1);
    v3_class_info ci{};
    ASSERT_EQ(v3_cpp_obj(factory)->get_class_info(factory, 0, &ci), V3_OK);
    char cid[33] = {};
    // Each of the 16 id bytes becomes two uppercase hex digits, giving 32 characters plus the
    // terminator; for example, byte 0x0A gives "0A".
    for (int i = 0; i < 16; ++i) std::snprintf(cid + 2 * i, 3, "%02X", static_cast<unsigned char>(ci.class_id[i]));
    EXPECT_EQ(cls["CID"], cid);
    EXPECT_EQ(cls["Name"], ci.name);
    EXPECT_EQ(cls["Category"], ci.category);
    EXPECT_EQ(cls["Cardinality"], ci.cardinality);
    EXPECT_EQ(cls["Version"], VERSION);

    void* obj = nullptr;
    ASSERT_EQ(v3_cpp_obj(factory)->create_instance(factory, ci.class_id, v3_component_iid, &obj), V3_OK);
    auto** component = static_cast<v3_component**>(obj);
    ASSERT_EQ(v3_cpp_obj_initialize(component, nullptr), V3_OK);
    v3_audio_processor** processor = nullptr;
    ASSERT_EQ(v3_cpp_obj_query_interface(component, v3_audio_processor_iid, &processor), V3_OK);
    EventList in, out;
    v3_event on{};
    on.type = V3_EVENT_NOTE_ON;
    on.sample_offset = 7;
    on.note_on.pitch = 62;
    // A single note-on at sample offset 7 with pitch 62.
    in.events = {on};
    v3_process_data data{};
    data.symbolic_sample_size = V3_SAMPLE_32;
    data.nframes = 64;
    data.input_events = in.get();
    data.output_events = out.get();
    EXPECT_EQ(v3_cpp_obj(processor)->process(processor, &data), V3_OK);
    ASSERT_EQ(out.events.size(), 1u);
    // The output must equal the input event byte for byte, so the note passes through unchanged.
    EXPECT_EQ(std::memcmp(&out.events[0], &on, sizeof on), 0);
    // Released in reverse order of acquisition: the processor interface, then the component after
    // terminate, then the factory, all before module_exit.
    v3_cpp_obj_unref(processor);
    EXPECT_EQ(v3_cpp_obj_terminate(component), V3_OK);
    v3_cpp_obj_unref(component);
    v3_cpp_obj_unref(factory);
    EXPECT_TRUE(library.module_exit());
}

} // namespace
