// Writing point files whole on Windows (the pt3 tool): a temporary file
// beside the target, written through and moved into place; names in UTF-8,
// to Windows in UTF-16.
#include "point_file.h"

#include "utf16.h"
#include "write_all.h"

#include <windows.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace spin3d {

std::string_view file_type_name(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a pipe";
    if (S_ISCHR(mode)) return "a device";
    return "not a regular file";
}

namespace {

// The words the C library has for the common errors, as on other systems;
// else Windows' message for `error`, on one line.
std::string system_message(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return std::strerror(ENOENT);
    case ERROR_ACCESS_DENIED: return std::strerror(EACCES);
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return std::strerror(ENOSPC);
    default: break;
    }
    wchar_t* text = nullptr;
    const DWORD n = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message =
        n > 0 ? pc::windows::to_utf8({text, n}) : "error " + std::to_string(error);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    return message;
}

} // namespace

pc::Outcome<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto failed = [&](const std::string& why) {
        return pc::Refusal{"cannot write " + path + ": " + why};
    };
    const std::wstring target = pc::windows::to_utf16(path);
    if (target.empty()) return failed("the name is not UTF-8");
    // What is there may be replaced only if it is a file (a link to one is
    // followed: the file it leads to is replaced, the link stays).
    std::wstring final_path = target;
    const DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if ((attributes & FILE_ATTRIBUTE_DIRECTORY) != 0)
            return failed("it is a folder, not a regular file");
        if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) {
            const HANDLE file = CreateFileW(target.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file == INVALID_HANDLE_VALUE) return failed("it is a link to nothing");
            std::wstring resolved(MAX_PATH * 4, L'\0');
            const DWORD n = GetFinalPathNameByHandleW(file, resolved.data(),
                                                      static_cast<DWORD>(resolved.size()), 0);
            CloseHandle(file);
            if (n == 0 || n >= resolved.size()) return failed(system_message(GetLastError()));
            resolved.resize(n);
            final_path = resolved;
        }
    }

    // A name beside it that nobody has: created new, never opened over.
    const std::size_t slash = final_path.find_last_of(L"\\/");
    const std::wstring folder =
        slash == std::wstring::npos ? std::wstring() : final_path.substr(0, slash + 1);
    std::wstring temp;
    HANDLE file = INVALID_HANDLE_VALUE;
    for (unsigned attempt = 0; file == INVALID_HANDLE_VALUE; ++attempt) {
        temp = folder + L".pt3-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
               std::to_wstring(attempt);
        file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_FILE_EXISTS || attempt > 1000))
            return failed(system_message(GetLastError()));
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        DeleteFileW(temp.c_str());
        return failed(std::strerror(errno));
    }
    bool written = pc::write_all(fd, bytes);
    DWORD error = written ? 0 : ERROR_WRITE_FAULT;
    if (written && !FlushFileBuffers(file)) {
        written = false;
        error = GetLastError();
    }
    _close(fd);
    if (written && !MoveFileExW(temp.c_str(), final_path.c_str(),
                                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        written = false;
        error = GetLastError();
    }
    if (written) return {};
    DeleteFileW(temp.c_str());
    return failed(system_message(error));
}

} // namespace spin3d
