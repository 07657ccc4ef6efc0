// Windows' own words for an error code, as UTF-8.
#pragma once

#include "utf16.h"

#include <windows.h>

#include <string>
#include <string_view>

namespace pc::windows {

// The system's message for `code`, without the full stop and line break it
// ends with; "error N" where it has none.
inline std::string system_words(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS,
                                   nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring_view words(text, n);
    while (!words.empty() &&
           (words.back() == L'\n' || words.back() == L'\r' || words.back() == L'.'))
        words.remove_suffix(1);
    std::string utf8 = n == 0 ? "error " + std::to_string(code) : to_utf8(words);
    LocalFree(text);
    return utf8;
}

} // namespace pc::windows
