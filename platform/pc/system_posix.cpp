/*
 * Thin wrappers over POSIX and glibc that keep no state of their own: the name lives in glibc's
 * variable, the handlers and signal mask in the kernel. hold_signals delays the same three signals
 * that catch_signals handles. Opened descriptors belong to the caller; enter_folder and
 * close_folder accept a failed open's -1.
 */
#include "system.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <initializer_list>

namespace pc::system {

const char* program_name() {
    return program_invocation_short_name;
}

void set_program_name(const char* name) {
    program_invocation_short_name = const_cast<char*>(name);
}

std::tm local_time(int* hundredths) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    // Whole hundredths, rounded down: 999,999,999 ns gives 99, never 100.
    if (hundredths != nullptr) *hundredths = static_cast<int>(now.tv_nsec / 10'000'000);
    return local;
}

void catch_signals(SignalHandler interrupt, SignalHandler terminate) {
    // No SA_RESTART in the flags, so a handled signal interrupts a blocking read instead of
    // resuming it.
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = interrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = terminate;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void hold_signals(bool held) {
    sigset_t set;
    sigemptyset(&set);
    for (const int s : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, s);
    // Holds do not nest: one release unblocks all three, however often they were held.
    sigprocmask(held ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

void arguments_as_utf8(int&, char**&) {}

int open_for_reading(const char* path) {
    // Without O_NONBLOCK, opening a FIFO would sleep until someone opens it
    // for writing, beyond the reach of any signal check.
    return ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
}

std::string settings_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is ignored, and HOME is tried instead.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/mode13/settings";
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return std::string(home) + "/.config/mode13/settings";
    return {};
}

HomeFolder home_folder() {
    const char* home = std::getenv("HOME");
    return {"HOME", home != nullptr ? home : ""};
}

bool is_absolute_path(std::string_view path) {
    return path.starts_with('/');
}

int open_folder(const char* path) {
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

bool enter_folder(int folder) {
    return folder >= 0 && ::fchdir(folder) == 0;
}

void close_folder(int folder) {
    if (folder >= 0) ::close(folder);
}

bool wait_readable(int fd, int ms) {
    pollfd input{fd, POLLIN, 0};
    // A hang-up or error also counts as ready; 0 is a timeout, -1 a failure such as EINTR.
    return ::poll(&input, 1, ms) > 0;
}

} // namespace pc::system
