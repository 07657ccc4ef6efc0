#include "watchdog.h"

#include "retrace_clock.h"
#include "settings.h"
#include "write_all.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>
#include <unistd.h>
#ifndef __EMSCRIPTEN__
#include <sys/eventfd.h>
#include <thread>
#endif

namespace pc::watchdog {

namespace {

// Long enough for the ordinary end (the recording finished, the stats line)
// whenever the program is not held inside the library.
constexpr std::uint64_t grace_ns = 1'000'000'000;
constexpr std::uint64_t check_ns = 50'000'000;

struct WatchdogState {
    bool started = false;
    std::atomic<int> wake_fd{-1};
    std::atomic<int> signal{0}; // lock-free: set by the handler, read by the thread
    // When the outermost call into the library began, 0 outside one.
    std::atomic<std::uint64_t> call_since_ns{0};
    std::array<char, 4096> unrecorded_file{};
    std::atomic<bool> unrecorded_file_set{false};
};

WatchdogState state;
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free,
              "the signal handler touches them");

const char* signal_name(int signal) {
    return signal == SIGHUP ? "SIGHUP" : signal == SIGTERM ? "SIGTERM" : "a signal";
}

[[noreturn]] void give_up(int signal) {
    if (state.unrecorded_file_set.load(std::memory_order_acquire))
        ::unlink(state.unrecorded_file.data());
    const std::string line =
        visible(std::string(program_invocation_short_name) +
                ": gave up waiting for the window system after " + signal_name(signal)) +
        "\n";
    write_all(STDERR_FILENO, line);
    ::_exit(128 + signal);
}

// Waits for a signal, then for the main thread to take it: it does unless
// it is held inside the library for longer than the grace period.
void watch(int fd) {
    std::uint64_t count = 0;
    while (::read(fd, &count, sizeof count) < 0 && errno == EINTR) {
    }
    const std::uint64_t signalled = monotonic_ns();
    for (;;) {
        const std::uint64_t since = state.call_since_ns.load();
        const std::uint64_t now = monotonic_ns();
        if (since == 0) {
            sleep_until_ns(now + check_ns);
            continue;
        }
        const std::uint64_t deadline = std::max(since, signalled) + grace_ns;
        if (now >= deadline) give_up(state.signal);
        sleep_until_ns(std::min(deadline, now + check_ns));
    }
}

void notify(int fd) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(fd, &one, sizeof one);
}

} // namespace

void start() {
#ifndef __EMSCRIPTEN__
    if (state.started) return;
    state.started = true;
    const int fd = ::eventfd(0, EFD_CLOEXEC);
    if (fd < 0) return;
    // The thread takes no signal: the handlers run on the program's thread.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread(watch, fd).detach();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    state.wake_fd.store(fd);
    if (state.signal != 0) notify(fd);
#endif
}

void wake(int signal) {
    state.signal = signal;
    const int fd = state.wake_fd.load();
    if (fd < 0) return;
    const int saved = errno;
    notify(fd);
    errno = saved;
}

LibraryCall::LibraryCall() : outer_(state.call_since_ns.load()) {
    if (outer_ == 0) state.call_since_ns.store(monotonic_ns());
}

LibraryCall::~LibraryCall() {
    state.call_since_ns.store(outer_);
}

void leave_library() {
    state.call_since_ns.store(0);
}

void set_unrecorded_file(std::string_view partial) {
    state.unrecorded_file_set.store(false);
    if (partial.empty() || partial.size() >= state.unrecorded_file.size()) return;
    std::copy(partial.begin(), partial.end(), state.unrecorded_file.begin());
    state.unrecorded_file[partial.size()] = '\0';
    state.unrecorded_file_set.store(true, std::memory_order_release);
}

} // namespace pc::watchdog
