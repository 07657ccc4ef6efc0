#include "watchdog.h"

#include "escaped.h"
#include "retrace_clock.h"
#include "settings.h"
#include "write_all.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <string>
#include <unistd.h>

namespace pc::watchdog {

namespace {

// Long enough for the ordinary end (the recording finished, the stats line)
// whenever the program is not held inside the library.
constexpr std::uint64_t grace_ns = 1'000'000'000;

// A timer, not a thread: with a second thread, even one asleep, a
// 3840x2880 window lost a third of its pictures (bench/window_cpu.sh). The
// terminating signal's handler arms the timer, whose handler looks at the
// call in progress and, while none is, again a grace period later.
struct WatchdogState {
    bool started = false;
    std::atomic<bool> have_timer{false};
    timer_t timer{};
    std::atomic<int> signal{0};
    std::atomic<std::uint64_t> signalled_ns{0};
    // When the outermost call into the library began, 0 outside one.
    std::atomic<std::uint64_t> call_since_ns{0};
    // The partial files to remove, VGA_RECORD's and a capture's.
    struct PartialFile {
        int folder = -1;
        std::array<char, 256> name{};
        std::atomic<bool> set{false};
    };
    std::array<PartialFile, 2> unrecorded;
    // "NAME: gave up waiting for the window system after SIG..." for each
    // signal, made before any signal can come: the timer's handler only writes.
    std::array<char, 256> line_term{}, line_hup{};
    std::size_t line_term_size = 0, line_hup_size = 0;
};

WatchdogState state;
static_assert(std::atomic<int>::is_always_lock_free &&
                  std::atomic<std::uint64_t>::is_always_lock_free &&
                  std::atomic<bool>::is_always_lock_free,
              "the signal handlers touch them");

void arm(std::uint64_t after_ns) {
#ifndef __EMSCRIPTEN__
    itimerspec when{};
    when.it_value.tv_sec = static_cast<time_t>(after_ns / 1'000'000'000u);
    when.it_value.tv_nsec = static_cast<long>(after_ns % 1'000'000'000u);
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    timer_settime(state.timer, 0, &when, nullptr);
#else
    static_cast<void>(after_ns);
#endif
}

void make_line(std::array<char, 256>& line, std::size_t& size, const char* signal_name) {
    const std::string text =
        escaped(std::string(program_invocation_short_name) +
                ": gave up waiting for the window system after " + signal_name) +
        "\n";
    size = std::min(text.size(), line.size());
    std::copy_n(text.data(), size, line.data());
}

[[noreturn]] void give_up(int signal) {
    for (auto& file : state.unrecorded)
        if (file.set.load(std::memory_order_acquire)) ::unlinkat(file.folder, file.name.data(), 0);
    const bool hup = signal == SIGHUP;
    write_all(STDERR_FILENO, hup ? std::string_view(state.line_hup.data(), state.line_hup_size)
                                 : std::string_view(state.line_term.data(), state.line_term_size));
    ::_exit(128 + signal);
}

// The timer's handler: ends a call into the library still waiting a grace
// period after the signal (or after it began, if later); else looks again
// when that call, or one that may yet begin, could be due.
extern "C" void on_timer(int) {
    const int saved = errno;
    const std::uint64_t since = state.call_since_ns.load();
    const std::uint64_t now = monotonic_ns();
    if (since != 0) {
        const std::uint64_t deadline = std::max(since, state.signalled_ns.load()) + grace_ns;
        if (now >= deadline) give_up(state.signal.load());
        arm(deadline - now);
    } else {
        arm(grace_ns);
    }
    errno = saved;
}

} // namespace

void start() {
#ifndef __EMSCRIPTEN__
    if (state.started) return;
    state.started = true;
    make_line(state.line_term, state.line_term_size, "SIGTERM");
    make_line(state.line_hup, state.line_hup_size, "SIGHUP");
    const int timer_signal = SIGRTMIN;
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_timer;
    action.sa_flags = SA_RESTART; // the library's calls go on where they can
    if (sigaction(timer_signal, &action, nullptr) != 0) return;
    sigevent event{};
    event.sigev_notify = SIGEV_SIGNAL;
    event.sigev_signo = timer_signal;
    if (timer_create(CLOCK_MONOTONIC, &event, &state.timer) != 0) return;
    state.have_timer = true;
    if (state.signal.load() != 0) arm(grace_ns);
#endif
}

void wake(int signal) {
    const int saved = errno;
    if (state.signal.exchange(signal) == 0) {
        state.signalled_ns.store(monotonic_ns());
        if (state.have_timer) arm(grace_ns);
    }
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

void set_unrecorded_file(Unrecorded which, int folder, std::string_view name) {
    auto& file = state.unrecorded[static_cast<std::size_t>(which)];
    file.set.store(false);
    if (folder < 0 || name.empty() || name.size() >= file.name.size()) return;
    file.folder = folder;
    std::copy(name.begin(), name.end(), file.name.begin());
    file.name[name.size()] = '\0';
    file.set.store(true, std::memory_order_release);
}

} // namespace pc::watchdog
