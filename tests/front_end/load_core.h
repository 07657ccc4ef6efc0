// Loading a core's file, as the system does it: load_core_posix.cpp with
// dlopen, a port's own from its room; and the command line as UTF-8, which
// is how a front end hands a core its paths.
#pragma once

#include <string>

namespace front_end {

// The core at `path` (UTF-8) loaded: a handle, or null with `error` set.
void* load_core(const char* path, std::string& error);
// The address of the core's `name`, or null.
void* find_in_core(void* core, const char* name);

// main's arguments as UTF-8: unchanged where the system hands them so.
void arguments_as_utf8(int& argc, char**& argv);

} // namespace front_end
