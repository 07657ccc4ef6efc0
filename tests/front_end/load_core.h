// Loading a core's file, as the system does it: load_core_posix.cpp with
// dlopen, a port's own from its room.
#pragma once

#include <string>

namespace front_end {

// The core at `path` (UTF-8) loaded: a handle, or null with `error` set.
void* load_core(const char* path, std::string& error);
// The address of the core's `name`, or null.
void* find_in_core(void* core, const char* name);

} // namespace front_end
