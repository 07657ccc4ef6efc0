// The PC's calls into Windows: the program's name, the local time, the
// console's Ctrl+C and close as Ctrl-Break and a hang-up, opening files by
// their UTF-8 names through the wide-character calls, and the retrace
// clock.
// The watchdog has nothing to watch: no window system's library waits
// beyond the program's reach here.
#include "retrace_clock.h"
#include "system.h"
#include "watchdog.h"

#include "utf16.h"

#include <windows.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <mutex>
#include <shellapi.h>
#include <string>
#include <vector>

namespace pc {

namespace system {

namespace {

struct SystemState {
    std::array<char, MAX_PATH * 3> name{};
    const char* given_name = nullptr;
    SignalHandler interrupt = nullptr;
    SignalHandler terminate = nullptr;
    // While held, the console's events wait here: how many Ctrl+Cs, and
    // the hang-up if one came.
    std::mutex held_lock;
    bool held = false;
    int held_interrupts = 0;
    bool held_hang_up = false;
};

SystemState state;

// Windows' number for a hang-up, as a POSIX system numbers it: a console
// closed or a log-off ends the run with 129.
constexpr int hang_up = 1;

// On the console's own thread. For a close, log-off or shutdown the process
// ends once this returns, so it waits: the program's thread ends the run
// (its recording finished) and the process with it.
BOOL WINAPI on_console_event(DWORD event) {
    switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT: {
        const std::lock_guard lock(state.held_lock);
        if (state.held)
            ++state.held_interrupts;
        else if (state.interrupt != nullptr)
            state.interrupt(2);
        return TRUE;
    }
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT: {
        {
            const std::lock_guard lock(state.held_lock);
            if (state.held)
                state.held_hang_up = true;
            else if (state.terminate != nullptr)
                state.terminate(hang_up);
        }
        Sleep(INFINITE);
        return TRUE;
    }
    default: return FALSE;
    }
}

} // namespace

const char* program_name() {
    if (state.given_name != nullptr) return state.given_name;
    if (state.name[0] == '\0') {
        std::array<wchar_t, MAX_PATH> path{};
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        std::wstring_view stem(path.data(), n);
        stem = stem.substr(stem.find_last_of(L"\\/") + 1);
        if (stem.size() > 4 && stem.substr(stem.size() - 4) == L".exe") stem.remove_suffix(4);
        const std::string utf8 = windows::to_utf8(stem);
        utf8.copy(state.name.data(), state.name.size() - 1);
    }
    return state.name.data();
}

void set_program_name(const char* name) {
    state.given_name = name;
}

std::tm local_time(int* hundredths) {
    SYSTEMTIME now{};
    GetLocalTime(&now);
    std::tm local{};
    local.tm_year = now.wYear - 1900;
    local.tm_mon = now.wMonth - 1;
    local.tm_mday = now.wDay;
    local.tm_hour = now.wHour;
    local.tm_min = now.wMinute;
    local.tm_sec = now.wSecond;
    local.tm_wday = now.wDayOfWeek;
    if (hundredths != nullptr) *hundredths = now.wMilliseconds / 10;
    return local;
}

void catch_signals(SignalHandler interrupt, SignalHandler terminate) {
    state.interrupt = interrupt;
    state.terminate = terminate;
    // Once: each call would add the handler again (the reel's every program
    // asks).
    static const bool caught = SetConsoleCtrlHandler(on_console_event, TRUE) != 0;
    (void)caught;
}

void hold_signals(bool held) {
    const std::lock_guard lock(state.held_lock);
    state.held = held;
    if (held) return;
    for (; state.held_interrupts > 0; --state.held_interrupts)
        if (state.interrupt != nullptr) state.interrupt(2);
    if (state.held_hang_up && state.terminate != nullptr) state.terminate(hang_up);
    state.held_hang_up = false;
}

// main's are in the ANSI code page, which cannot name every file; any
// others (a core's, made of its front end's paths) are UTF-8 already. The C
// runtime hands main a copy of its own, so main's are known by their text.
void arguments_as_utf8(int& argc, char**& argv) {
    if (argc != __argc) return;
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], __argv[i]) != 0) return;
    static std::vector<std::string> utf8;
    static std::vector<char*> pointers;
    int n = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &n);
    if (wide == nullptr) return;
    utf8.assign(static_cast<std::size_t>(n), {});
    pointers.assign(static_cast<std::size_t>(n) + 1, nullptr);
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        utf8[i] = windows::to_utf8(wide[i]);
        pointers[i] = utf8[i].data();
    }
    LocalFree(wide);
    argc = n;
    argv = pointers.data();
}

int open_for_reading(const char* path) {
    const std::wstring wide = windows::to_utf16(path);
    if (wide.empty() && *path != '\0') {
        errno = ENOENT;
        return -1;
    }
    return ::_wopen(wide.c_str(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
}

namespace {

// The variable `name` of the environment, as UTF-8 (the narrow calls give
// it in the ANSI code page, which cannot name every folder): "" where unset.
std::string variable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value != nullptr ? windows::to_utf8(value) : std::string();
}

} // namespace

// Roaming application data, as Windows programs keep their settings.
std::string settings_file_path() {
    const std::string folder = variable(L"APPDATA");
    return folder.empty() ? std::string() : folder + "\\mode13\\settings";
}

HomeFolder home_folder() {
    return {"USERPROFILE", variable(L"USERPROFILE")};
}

// C:\x, C:/x, \\server\share and \x (the current drive's root) name a place
// of their own; so does C:x, which is that drive's current folder's.
bool is_absolute_path(std::string_view path) {
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    if (path.starts_with('\\') || path.starts_with('/')) return true;
    return path.size() >= 2 && letter(path[0]) && path[1] == ':';
}

// A folder's handle, which keeps it from being moved or removed, as a
// descriptor; it is entered by the path the handle has now.
int open_folder(const char* path) {
    const std::wstring wide = windows::to_utf16(path);
    if (wide.empty()) return -1;
    const HANDLE folder =
        CreateFileW(wide.c_str(), FILE_LIST_DIRECTORY, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return -1;
    const int fd = _open_osfhandle(reinterpret_cast<std::intptr_t>(folder), _O_RDONLY);
    if (fd < 0) CloseHandle(folder);
    return fd;
}

bool enter_folder(int folder) {
    if (folder < 0) return false;
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(folder));
    std::array<wchar_t, 32768> path{};
    const DWORD n = GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                              FILE_NAME_NORMALIZED);
    return n > 0 && n < path.size() && SetCurrentDirectoryW(path.data()) != 0;
}

void close_folder(int folder) {
    if (folder >= 0) ::_close(folder);
}

// Reads from a pipe or console wait in the read itself.
bool wait_readable(int, int) {
    return true;
}

} // namespace system

// The performance counter, and a high-resolution waitable timer where the
// system has one (a plain one, to the scheduler's tick, elsewhere).
std::uint64_t monotonic_ns() {
    static const std::uint64_t frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    return ticks / frequency * 1'000'000'000u + ticks % frequency * 1'000'000'000u / frequency;
}

// Windows 10's flag (1803 on), which mingw-w64's headers do not name yet.
constexpr DWORD create_waitable_timer_high_resolution = 0x2;

void sleep_until_ns(std::uint64_t ns) {
    static const HANDLE timer = [] {
        HANDLE t = CreateWaitableTimerExW(nullptr, nullptr, create_waitable_timer_high_resolution,
                                          TIMER_ALL_ACCESS);
        return t != nullptr ? t : CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);
    }();
    const std::uint64_t now = monotonic_ns();
    if (ns <= now) return;
    // Relative, in units of 100 ns.
    LARGE_INTEGER due{};
    due.QuadPart = -static_cast<LONGLONG>((ns - now + 99) / 100);
    if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
        WaitForSingleObject(timer, INFINITE);
    else
        Sleep(static_cast<DWORD>((ns - now + 999'999) / 1'000'000));
}

namespace watchdog {

void start() {}
void wake(int) {}
LibraryCall::LibraryCall() : outer_(0) {}
LibraryCall::~LibraryCall() = default;
void leave_library() {}
void set_unrecorded_file(Unrecorded, int, std::string_view) {}

} // namespace watchdog

} // namespace pc
