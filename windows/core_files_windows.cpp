// The core's file and its content on Windows. The content stays open for
// the session (so it is not moved or removed meanwhile) and goes to spin3d
// by its full path, whose spaces, which spin3d's command line would split
// at, are left out by the file system's short names where it keeps them.
#include "core_files.h"

#include "utf16.h"

#include <windows.h>

#include <array>
#include <string>

namespace core {

namespace {

struct Content {
    HANDLE file = INVALID_HANDLE_VALUE;
};
Content content;

std::string last_error_text() {
    std::array<wchar_t, 512> text{};
    const DWORD n =
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                       GetLastError(), 0, text.data(), static_cast<DWORD>(text.size()), nullptr);
    std::wstring_view line(text.data(), n);
    while (!line.empty() && (line.back() == L'\n' || line.back() == L'\r' || line.back() == L'.'))
        line.remove_suffix(1);
    return n == 0 ? "error " + std::to_string(GetLastError()) : pc::windows::to_utf8(line);
}

// The path in full, without spaces where its short form has none.
std::wstring spaceless(const std::wstring& path) {
    std::array<wchar_t, 32768> full{};
    DWORD n = GetFullPathNameW(path.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (n == 0 || n >= full.size()) return {};
    std::wstring result(full.data(), n);
    if (result.find(L' ') == std::wstring::npos) return result;
    n = GetShortPathNameW(result.c_str(), full.data(), static_cast<DWORD>(full.size()));
    if (n > 0 && n < full.size()) result.assign(full.data(), n);
    return result;
}

} // namespace

std::string own_file() {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                                GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&own_file), &self))
        return {};
    std::array<wchar_t, 32768> path{};
    const DWORD n = GetModuleFileNameW(self, path.data(), static_cast<DWORD>(path.size()));
    return n > 0 && n < path.size() ? pc::windows::to_utf8({path.data(), n}) : std::string{};
}

std::string open_content(const char* path, std::string& name) {
    close_content();
    const std::wstring wide = pc::windows::to_utf16(path);
    if (wide.empty()) return "its name is no UTF-8";
    const HANDLE file = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error_text();
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return "it is not a regular file";
    }
    const std::wstring spoken = spaceless(wide);
    if (spoken.empty() || spoken.find(L' ') != std::wstring::npos) {
        CloseHandle(file);
        return "its path has a space, and the file system keeps no short name without one";
    }
    content.file = file;
    name = pc::windows::to_utf8(spoken);
    return {};
}

void close_content() {
    if (content.file != INVALID_HANDLE_VALUE) CloseHandle(content.file);
    content.file = INVALID_HANDLE_VALUE;
}

} // namespace core
