// Where a program loads one of its modules from (the window's, and any
// other that keeps a heavy library out of the runs that do not need it):
// beside the running program, as installed and in the build; else by its
// bare name, which a program built with the installed kit finds through its
// run path, the kit's lib/mode13.
#pragma once

#include <filesystem>
#include <string>

namespace pc {

inline std::string module_path(const char* file_name) {
    std::error_code ec;
    const auto beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / file_name;
    return std::filesystem::exists(beside, ec) ? beside.string() : file_name;
}

} // namespace pc
