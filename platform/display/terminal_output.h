// Output to the terminal that never holds the program up: a writer thread
// sends one picture at a time through a non-blocking description of the
// terminal of its own; while a picture is still going out the next ones are
// skipped. A picture cut off (at the end, by a signal, by a stop) has its
// graphics sequence ended so that the terminal is not left inside it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc::terminal::output {

// What a picture's bytes are, for ending them when cut off.
enum class Kind { text, sixel, kitty };

// Starts writing to the terminal on `fd`. Where its device cannot be opened
// again, sends block on `fd` instead (as plain writes do).
void start(int fd);
// Hands over a picture in pieces, which must stay as they are until the
// writer is idle again; false, and nothing sent, while the last is going out.
bool send(std::span<const std::string_view> pieces, Kind kind);
// True while a picture is going out.
bool busy();
// True once a write failed: the terminal has gone.
bool gone();
// Stops the writer for good (before the display closes): a picture still
// going out is cut off, and the bytes that end it are returned. The
// terminal stays open for send_until until release().
std::string_view stop();

// How long giving the terminal back may wait for a terminal that has
// stopped reading: then what was not sent is abandoned.
inline constexpr std::uint64_t give_back_limit_ns = 1'000'000'000;

// Async-signal-safe: sends `bytes` to the terminal on `fd` without ever
// blocking past `deadline_ns` (on the monotonic clock), nor past a signal
// whose handler runs meanwhile; false when not all of them went out.
bool send_until(int fd, std::string_view bytes, std::uint64_t deadline_ns);
// Async-signal-safe: waits, to the same bounds, until the terminal has
// taken every byte written to `fd`; false when it has not.
bool drain_until(int fd, std::uint64_t deadline_ns);
// After stop(), once the terminal is given back: lets go of it.
void release();

// For signal handlers (async-signal-safe): no more picture bytes reach the
// terminal; if one was cut off, the bytes that end it go to `fd` as
// send_until sends them (false: they did not).
bool cut_off_now(int fd, std::uint64_t deadline_ns);
// After a stop: the writer may reach the terminal again.
void resume_now();

} // namespace pc::terminal::output
