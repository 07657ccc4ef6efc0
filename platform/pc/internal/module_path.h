// Where a program loads one of its modules from (the window's, and any
// other that keeps a heavy library out of the runs that do not need it):
// beside the running program, as installed and in the build; else in the
// folders of the program's own search path (its run path, which for a
// program built with the installed kit is the kit's lib/mode13); else by its
// bare name. The search path is looked up here rather than left to dlopen,
// since a sanitizer's dlopen searches as its own library, not as the program.
#pragma once

#include <dlfcn.h>

#include <filesystem>
#include <string>
#include <vector>

namespace pc {

// `file_name` in the first folder of the program's search path that holds
// it, or empty.
inline std::string in_search_path(const char* file_name) {
    void* program = ::dlopen(nullptr, RTLD_LAZY);
    if (program == nullptr) return {};
    Dl_serinfo size{};
    std::string found;
    if (::dlinfo(program, RTLD_DI_SERINFOSIZE, &size) == 0) {
        // Once, when a module is first wanted: never on a frame's path.
        std::vector<Dl_serinfo> buffer(size.dls_size / sizeof(Dl_serinfo) + 1);
        Dl_serinfo* info = buffer.data();
        *info = size;
        if (::dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
            std::error_code ec;
            for (unsigned i = 0; i < info->dls_cnt && found.empty(); ++i) {
                const auto candidate =
                    std::filesystem::path(info->dls_serpath[i].dls_name) / file_name;
                if (std::filesystem::exists(candidate, ec)) found = candidate.string();
            }
        }
    }
    ::dlclose(program);
    return found;
}

inline std::string module_path(const char* file_name) {
    std::error_code ec;
    const auto beside =
        std::filesystem::read_symlink("/proc/self/exe", ec).parent_path() / file_name;
    if (std::filesystem::exists(beside, ec)) return beside.string();
    if (std::string found = in_search_path(file_name); !found.empty()) return found;
    return file_name;
}

} // namespace pc
