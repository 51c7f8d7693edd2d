/*
 * Opens the built plug-in binary with dlopen, as a host does, and looks up its four entry symbols
 * as raw function or data pointers; a symbol dlsym cannot find stays null, and only a failed open
 * throws. clap_factory calls the CLAP entry's init with the binary's path before get_factory, the
 * order the CLAP entry requires.
 */
#pragma once
// The built plug-in binary, opened as a host opens it.

#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace test_host {

class Library {
public:
    explicit Library(const char* path = HARMEL_PLUGIN_PATH) : handle_(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {
        if (!handle_) throw std::runtime_error(std::string("cannot open plug-in: ") + dlerror());
        entry = static_cast<const clap_plugin_entry_t*>(dlsym(handle_, "clap_entry"));
        get_plugin_factory = reinterpret_cast<void* (*)()>(dlsym(handle_, "GetPluginFactory"));
        module_entry = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        module_exit = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
    }
    ~Library() { dlclose(handle_); }
    // Copying is deleted so the handle is closed exactly once, by the destructor.
    Library(const Library&) = delete;
    Library& operator=(const Library&) = delete;

    const clap_plugin_factory_t* clap_factory() const {
        entry->init(HARMEL_PLUGIN_PATH);
        return static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID));
    }

    const clap_plugin_entry_t* entry = nullptr;
    void* (*get_plugin_factory)() = nullptr;
    bool (*module_entry)(void*) = nullptr;
    bool (*module_exit)() = nullptr;

private:
    void* handle_;
};

} // namespace test_host
