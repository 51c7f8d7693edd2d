/*
 * A gtest fixture that loads the built binary, calls its module entry, takes the VST3 factory and
 * copies the id of its first class. create<T> makes an instance of that class under the given
 * interface id and records a test failure when the factory refuses.
 */
#pragma once
// A test that loads the built binary's VST3 module and takes its factory and first class id.
#include "library.hpp"
#include "vst3_host.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace test_host {

struct Vst3Fixture : ::testing::Test {
    Library library;
    v3_plugin_factory** factory = nullptr;
    v3_tuid class_id{};

    void SetUp() override {
        ASSERT_TRUE(library.module_entry(nullptr));
        factory = static_cast<v3_plugin_factory**>(library.get_plugin_factory());
        ASSERT_NE(factory, nullptr);
        v3_class_info info{};
        ASSERT_EQ(v3_cpp_obj(factory)->get_class_info(factory, 0, &info), V3_OK);
        std::memcpy(class_id, info.class_id, sizeof class_id);
    }
    // Releases the factory before the module exit, whose result must be true.
    void TearDown() override {
        if (factory) v3_cpp_obj_unref(factory);
        EXPECT_TRUE(library.module_exit());
    }
    template <class T>
    T** create(const v3_tuid iid) {
        void* obj = nullptr;
        EXPECT_EQ(v3_cpp_obj(factory)->create_instance(factory, class_id, iid, &obj), V3_OK);
        return static_cast<T**>(obj);
    }
};

} // namespace test_host
