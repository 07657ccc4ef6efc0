#include "retrace_clock.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#else
#include <cerrno>
#include <ctime>
#endif

namespace pc {

#ifdef __EMSCRIPTEN__

// In a page the program must not block: the sleep hands control back to the
// browser (its stack saved by Asyncify) and resumes from a timer.
std::uint64_t monotonic_ns() {
    return static_cast<std::uint64_t>(emscripten_get_now() * 1e6);
}

void sleep_until_ns(std::uint64_t ns) {
    const std::uint64_t now = monotonic_ns();
    // Timers count whole milliseconds; the caller sleeps again if woken early.
    const std::uint64_t ms = ns > now ? (ns - now + 999'999) / 1'000'000 : 0;
    emscripten_sleep(static_cast<unsigned>(ms));
}

#else

std::uint64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

void sleep_until_ns(std::uint64_t ns) {
    timespec t{static_cast<time_t>(ns / 1'000'000'000u), static_cast<long>(ns % 1'000'000'000u)};
    // A signal cuts the sleep short; the caller looks at it and sleeps again.
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr);
}

#endif

} // namespace pc
