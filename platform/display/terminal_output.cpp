#include "terminal_output.h"

#include "terminal_kitty.h"

#include "retrace_clock.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <thread>
#include <time.h>
#include <unistd.h>

namespace pc::terminal::output {

namespace {

enum State : int { idle, sending };

constexpr std::string_view end_sixel = "\x1B\\";
// ST ends the APC; the empty last chunk ends a transfer that was under way.
constexpr std::string_view end_kitty = "\x1B\\\x1B_Gm=0,q=2;\x1B\\";
static_assert(end_kitty.substr(2) == kitty_cut_off);

// The writer and what it sends: plain static data, which the signal
// handlers read. It lives from start() to release(), which a display's
// closing calls; start() sets up all a run reads, so that a reset, which
// closes the display, leaves nothing of one run to the next.
struct OutputState {
    int target_fd = -1;   // where the writer writes: the terminal, or /dev/null once cut off
    int terminal_fd = -1; // the terminal opened again, non-blocking
    int null_fd = -1;     // /dev/null, to put in target_fd's place
    int wake_read = -1, wake_write = -1;
    bool threaded = false;
    std::atomic<int> state{idle};
    std::atomic<bool> stopping{false};
    std::atomic<bool> failed{false};
    std::atomic<int> kind{static_cast<int>(Kind::text)};
    std::array<std::string_view, 4> pieces{};
    std::size_t piece_count = 0;
    // Each cut-off counts here; a picture handed over before it is dropped.
    std::atomic<unsigned> cut_count{0};
    unsigned picture_cut_count = 0;
    std::atomic<bool> resume_wanted{false};
    std::thread writer;
};
OutputState out;

std::string_view ending(Kind k) {
    // CAN ends a control sequence cut off among the blocks.
    return k == Kind::sixel ? end_sixel : k == Kind::kitty ? end_kitty : "\x18";
}

void write_blocking(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            poll(&ready, 1, 100);
        } else if (!(n < 0 && errno == EINTR)) {
            out.failed = true;
            return;
        }
    }
}

void wake() {
    const char byte = 1;
    [[maybe_unused]] ssize_t n = write(out.wake_write, &byte, 1);
}

void write_loop() {
    // Signals are for the main thread, where the handlers know what to do.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    std::size_t piece = 0, offset = 0;
    bool started = false;
    for (;;) {
        const bool working = out.state.load(std::memory_order_acquire) == sending;
        std::array<pollfd, 2> ready{{{out.wake_read, POLLIN, 0}, {out.target_fd, POLLOUT, 0}}};
        poll(ready.data(), working ? 2 : 1, -1);
        if ((ready[0].revents & POLLIN) != 0) {
            std::array<char, 64> drain;
            while (read(out.wake_read, drain.data(), drain.size()) > 0) {
            }
        }
        if (out.stopping.load()) return;
        if (!working) continue;
        if (!started) {
            // A new picture: after a cut-off, the terminal again.
            started = true;
            if (out.resume_wanted.exchange(false)) dup2(out.terminal_fd, out.target_fd);
        }
        while (piece < out.piece_count) {
            if (out.cut_count.load() != out.picture_cut_count) {
                piece = out.piece_count; // cut off: the rest is dropped
                break;
            }
            std::string_view p = out.pieces[piece].substr(offset);
            if (p.empty()) {
                ++piece;
                offset = 0;
                continue;
            }
            ssize_t n = write(out.target_fd, p.data(), p.size());
            if (n > 0) {
                offset += static_cast<std::size_t>(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                break;
            } else {
                out.failed = true;
                piece = out.piece_count;
            }
        }
        if (piece >= out.piece_count) {
            piece = offset = 0;
            started = false;
            out.state.store(idle, std::memory_order_release);
        }
    }
}

} // namespace

void start(int fd) {
    release();
    out.target_fd = fd;
    out.threaded = false;
    // A description of our own: non-blocking there leaves the shell's as it is.
    const char* name = ttyname(fd);
    if (name == nullptr) return;
    out.terminal_fd = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    out.null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    std::array<int, 2> wake_pipe{-1, -1};
    if (out.terminal_fd < 0 || out.null_fd < 0 ||
        pipe2(wake_pipe.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
        if (out.terminal_fd >= 0) close(out.terminal_fd);
        if (out.null_fd >= 0) close(out.null_fd);
        out.terminal_fd = out.null_fd = -1;
        return;
    }
    out.wake_read = wake_pipe[0];
    out.wake_write = wake_pipe[1];
    // The writer writes to a descriptor of its own that a handler can point
    // elsewhere (dup2) without closing anything under it.
    out.target_fd = fcntl(out.terminal_fd, F_DUPFD_CLOEXEC, 0);
    out.stopping = false;
    out.failed = false;
    out.state = idle;
    out.writer = std::thread(write_loop);
    out.threaded = true;
}

bool send(std::span<const std::string_view> new_pieces, Kind k) {
    if (out.state.load(std::memory_order_acquire) != idle || out.failed) return false;
    if (!out.threaded) {
        for (std::string_view p : new_pieces) write_blocking(out.target_fd, p);
        return true;
    }
    out.piece_count = 0;
    for (std::string_view p : new_pieces)
        if (out.piece_count < out.pieces.size()) out.pieces[out.piece_count++] = p;
    out.kind = static_cast<int>(k);
    out.picture_cut_count = out.cut_count.load();
    out.state.store(sending, std::memory_order_release);
    wake();
    return true;
}

bool busy() {
    return out.state.load(std::memory_order_acquire) != idle;
}

bool gone() {
    return out.failed.load();
}

std::string_view stop() {
    if (!out.threaded) return {};
    out.threaded = false;
    out.stopping = true;
    wake();
    out.writer.join();
    const bool cut = out.state.load() == sending && out.cut_count.load() == out.picture_cut_count;
    out.state = idle;
    for (int* fd : {&out.target_fd, &out.null_fd, &out.wake_read, &out.wake_write}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    return cut ? ending(static_cast<Kind>(out.kind.load())) : std::string_view{};
}

void release() {
    if (out.threaded) stop();
    if (out.terminal_fd >= 0) close(out.terminal_fd);
    out.terminal_fd = -1;
}

bool send_until(int fd, std::string_view bytes, std::uint64_t deadline_ns) {
    if (bytes.empty()) return true;
    // Our own non-blocking description of the terminal; without one the
    // shell's is made non-blocking for as long as this takes.
    const bool own = out.terminal_fd >= 0;
    const int destination = own ? out.terminal_fd : fd;
    const int flags = own ? 0 : fcntl(destination, F_GETFL);
    if (!own && flags >= 0 && (flags & O_NONBLOCK) == 0)
        fcntl(destination, F_SETFL, flags | O_NONBLOCK);
    bool sent = false;
    for (;;) {
        const ssize_t n = write(destination, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
            if (bytes.empty()) {
                sent = true;
                break;
            }
            continue;
        }
        if (n < 0 && errno != EAGAIN) break; // gone, or a signal
        const std::uint64_t now = monotonic_ns();
        if (now >= deadline_ns) break;
        pollfd ready{destination, POLLOUT, 0};
        const int wait_ms = static_cast<int>((deadline_ns - now + 999'999) / 1'000'000);
        if (poll(&ready, 1, wait_ms) < 0) break; // a signal came: it ends the wait
    }
    if (!own && flags >= 0 && (flags & O_NONBLOCK) == 0) fcntl(destination, F_SETFL, flags);
    return sent;
}

bool drain_until(int fd, std::uint64_t deadline_ns) {
    for (;;) {
        int queued = 0;
        if (ioctl(fd, TIOCOUTQ, &queued) != 0 || queued <= 0) return true;
        if (monotonic_ns() >= deadline_ns) return false;
        const timespec step{0, 1'000'000};
        if (nanosleep(&step, nullptr) != 0) return false; // a signal came
    }
}

bool cut_off_now(int fd, std::uint64_t deadline_ns) {
    if (!out.threaded) return true;
    const bool was_sending = out.state.load() == sending;
    const bool already_cut = out.cut_count.load() != out.picture_cut_count;
    // A write of the writer under way ends first: a terminal takes one
    // write whole before the next. Its later writes go nowhere, until the
    // next picture after resume_now.
    dup2(out.null_fd, out.target_fd);
    out.cut_count.fetch_add(1);
    if (!was_sending || already_cut) return true;
    return send_until(fd, ending(static_cast<Kind>(out.kind.load())), deadline_ns);
}

void resume_now() {
    out.resume_wanted = true;
}

} // namespace pc::terminal::output
