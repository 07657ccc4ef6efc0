// Waiting in the tests, on a condition with a deadline, never on a sleep:
// the time is the clock's, not a count of tries, which a busy machine
// stretches. Deadlines are sized for a machine with every core busy: only a
// failing test waits one out.
#pragma once

#include <chrono>
#include <thread>

namespace test {

// The usual deadline of a wait for something that takes a moment on an idle
// machine (a file to appear, a program to reach a point, a pty to settle).
inline constexpr std::chrono::seconds patience{60};

// Asks `ready` every `interval` until it holds (true) or `limit` has passed
// (false, after one last ask).
template<class Condition>
bool wait_until(std::chrono::steady_clock::duration limit, Condition&& ready,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!ready()) {
        if (std::chrono::steady_clock::now() >= end) return ready();
        std::this_thread::sleep_for(interval);
    }
    return true;
}

} // namespace test
