// The programs a libretro core holds. The core is built once; whatever links
// it defines the list: the repository's registry (registry_programs.cpp), or
// the one effect of a project, written by the kit's mode13_add_program.
#pragma once

#include <cstddef>
#include <span>

namespace core {

struct Program {
    const char* name;
    const char* description; // the option menu shows "name: description"
    void (*entry)();         // the program's main
    bool takes_file;         // takes one file name: a file loaded as content
};

// The core's name, as the front end shows it.
extern const char* const library_name;
// The option's values, in order; more than one makes the option.
extern const std::span<const Program> programs;
// The one that runs until the option names another.
extern const std::size_t default_program;
// The first that takes a file, which a file loaded as content runs with
// unless the option names another that does; programs.size() for a core
// that takes no content.
extern const std::size_t content_program;

} // namespace core
