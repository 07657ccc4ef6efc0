// Loading a core as a Windows front end does: LoadLibraryW, GetProcAddress;
// the paths it hands the core are UTF-8.
#include "load_core.h"

#include <windows.h>

#include <shellapi.h>

#include <algorithm>
#include <string>
#include <vector>

namespace front_end {

namespace {

// The length -1 makes Windows count the closing null as well: "ab" gives n = 3, and the final
// resize drops the null to leave 2. Where the conversion fails n is 0; the string is then made one
// character long, so that the resize leaves it empty rather than wrapping below zero.
std::string to_utf8(const wchar_t* wide) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide, -1, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(std::max(n, 1)), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, -1, utf8.data(), n, nullptr, nullptr);
    utf8.resize(utf8.size() - 1);
    return utf8;
}

} // namespace

void arguments_as_utf8(int& argc, char**& argv) {
    static std::vector<std::string> utf8;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;
    for (int i = 0; i < n; ++i) utf8.push_back(to_utf8(wide[i]));
    LocalFree(wide);
    // Only once utf8 has stopped growing: a push_back may move the strings, and a short string's
    // characters move with it.
    for (std::string& argument : utf8) pointers.push_back(argument.data());
    // C promises a main that argv[argc] is null.
    pointers.push_back(nullptr);
    argc = n;
    argv = pointers.data();
}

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
    // Null where the core exports no such name.
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(core), name));
}

} // namespace front_end
