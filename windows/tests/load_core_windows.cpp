// Loading a core as a Windows front end does: LoadLibraryW, GetProcAddress.
#include "load_core.h"

#include <windows.h>

#include <algorithm>
#include <string>

namespace front_end {

void* load_core(const char* path, std::string& error) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(std::max(n, 1)), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, wide.data(), n);
    // LoadLibraryW takes backslashes only.
    std::replace(wide.begin(), wide.end(), L'/', L'\\');
    HMODULE core = LoadLibraryW(wide.c_str());
    if (core == nullptr) error = "error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(core);
}

void* find_in_core(void* core, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(core), name));
}

} // namespace front_end
