/*
 * Loads a core through the system's dynamic linker, resolving its symbols at load so that a
 * missing one fails there.
 */
#include "load_core.h"

#include <dlfcn.h>

namespace front_end {

void* load_core(const char* path, std::string& error) {
    void* core = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (core == nullptr) error = dlerror();
    return core;
}

void* find_in_core(void* core, const char* name) {
    return dlsym(core, name);
}

void arguments_as_utf8(int&, char**&) {}

} // namespace front_end
