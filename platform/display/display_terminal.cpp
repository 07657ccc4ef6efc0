#include "display_terminal.h"

#include "terminal_output.h"
#include "terminal_probe.h"
#include "terminal_screen.h"

#include "display.h"
#include "displays.h"
#include "retrace_clock.h"
#include "settings.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pc {

namespace {

using namespace terminal;

// Alternate screen, cursor hidden, no wrap at the right edge.
constexpr std::string_view take_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l";
// A synchronised update a cut-off picture left open ended, attributes reset,
// wrap back on, cursor shown, alternate screen left.
constexpr std::string_view give_back_screen = "\x1B[?2026l\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

constexpr int signal_limit = 65; // signal numbers 1..64 on Linux

// The terminal as the signal handlers see it: plain static data only. What
// a display takes (raw mode, the screen, the handlers) it gives back as it
// closes, which a reset's closing of the display does too; the next display
// sets the rest afresh as it opens.
struct TerminalState {
    termios saved_termios{}, raw_termios{};
    volatile std::sig_atomic_t screen_taken = 0;        // raw mode and our screen are on
    volatile std::sig_atomic_t redraw_wanted = 0;       // the screen was given back meanwhile
    std::string_view graphics_take, graphics_give_back; // extra modes of the drawing chosen
    // The handler each signal had before ours, where ours is in place.
    std::array<struct sigaction, signal_limit> previous_actions{};
    std::array<bool, signal_limit> handled{};
};
TerminalState tty;

// Bytes to the terminal, never held up past the give-back limit (nor a
// signal) by a terminal that has stopped reading. Async-signal-safe.
bool send_bounded(std::string_view bytes) {
    return output::send_until(STDOUT_FILENO, bytes, monotonic_ns() + output::give_back_limit_ns);
}

// Async-signal-safe, as is the writer's cut-off. A picture cut off is
// ended first, then CAN ends any other sequence cut off. What a terminal
// that has stopped reading does not take within the limit is abandoned.
void give_back_now() {
    if (tty.screen_taken == 0) return;
    tty.screen_taken = 0;
    const std::uint64_t deadline = monotonic_ns() + output::give_back_limit_ns;
    [[maybe_unused]] const bool sent =
        output::cut_off_now(STDOUT_FILENO, deadline) &&
        output::send_until(STDOUT_FILENO, "\x18", deadline) &&
        output::send_until(STDOUT_FILENO, tty.graphics_give_back, deadline) &&
        output::send_until(STDOUT_FILENO, give_back_screen, deadline);
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.saved_termios);
}

void take_now() {
    if (tty.screen_taken != 0) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.raw_termios);
    send_bounded(take_screen);
    send_bounded(tty.graphics_take);
    output::resume_now();
    tty.screen_taken = 1;
    tty.redraw_wanted = 1;
}

void set_handler(int signal, void (*handler)(int), unsigned flags, struct sigaction* previous) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal, &action, previous);
}

// Gives the terminal back and lets the signal do what it would have done.
extern "C" void on_fatal(int signal) {
    give_back_now();
    // The handler was installed reset-on-entry: this raise takes the default.
    raise(signal);
}

// Also after a stop we could not see (SIGSTOP): whatever the shell did to
// the terminal meanwhile, raw mode again and a whole new picture.
extern "C" void on_continue(int) {
    int saved_errno = errno;
    if (tty.screen_taken != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &tty.raw_termios);
        tty.redraw_wanted = 1;
    }
    take_now();
    errno = saved_errno;
}

// Stopped (kill -TSTP): the shell gets its terminal back while we wait; we
// take it again on continuing, or at once where the stop does not happen.
extern "C" void on_stop(int) {
    int saved_errno = errno;
    give_back_now();
    set_handler(SIGTSTP, SIG_DFL, 0, nullptr);
    raise(SIGTSTP);
    set_handler(SIGTSTP, on_stop, SA_NODEFER, nullptr);
    take_now();
    errno = saved_errno;
}

// Faults: handled whatever was there before.
constexpr std::array<int, 7> fault_signals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE,
                                           SIGILL,  SIGTRAP, SIGSYS};
// Every other signal whose default ends the process, but SIGINT, SIGTERM and
// SIGHUP, which the machine takes to end the program in order; where one is
// ignored (nohup, a parent's choice) it stays ignored.
constexpr std::array<int, 12> ending_signals{SIGQUIT,   SIGUSR1,   SIGUSR2, SIGPIPE,
                                             SIGALRM,   SIGSTKFLT, SIGXCPU, SIGXFSZ,
                                             SIGVTALRM, SIGPROF,   SIGIO,   SIGPWR};

void handle(int signal, void (*handler)(int), unsigned flags) {
    if (signal <= 0 || signal >= signal_limit || tty.handled[static_cast<std::size_t>(signal)])
        return;
    set_handler(signal, handler, flags, &tty.previous_actions[static_cast<std::size_t>(signal)]);
    tty.handled[static_cast<std::size_t>(signal)] = true;
}

void install_handlers() {
    for (int signal : fault_signals) handle(signal, on_fatal, SA_RESETHAND | SA_NODEFER);
    auto ending = [](int signal) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        if (now.sa_handler != SIG_IGN) handle(signal, on_fatal, SA_RESETHAND | SA_NODEFER);
    };
    for (int signal : ending_signals) ending(signal);
    for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) ending(signal);
    handle(SIGTSTP, on_stop, SA_NODEFER);
    handle(SIGCONT, on_continue, SA_RESTART);
}

void restore_handlers() {
    for (int signal = 1; signal < signal_limit; ++signal) {
        if (!tty.handled[static_cast<std::size_t>(signal)]) continue;
        sigaction(signal, &tty.previous_actions[static_cast<std::size_t>(signal)], nullptr);
        tty.handled[static_cast<std::size_t>(signal)] = false;
    }
}

// Up to probe_timeout_ms for the answers to the probe; what else came is
// kept in `keys`.
ProbeAnswers ask_terminal(std::string& keys) {
    std::array<char, 4096> bytes;
    std::size_t size = 0;
    const Surroundings around = surroundings();
    const bool multiplexer = inside_multiplexer(around.tmux, around.sty, around.term);
    if (!send_bounded(multiplexer ? multiplexer_probe_query : probe_query)) return {};
    const std::uint64_t end = monotonic_ns() + std::uint64_t{probe_timeout_ms} * 1'000'000;
    for (;;) {
        const std::uint64_t now = monotonic_ns();
        if (now >= end || size == bytes.size()) break;
        pollfd ready{STDIN_FILENO, POLLIN, 0};
        const int wait_ms = static_cast<int>((end - now + 999'999) / 1'000'000);
        if (::poll(&ready, 1, wait_ms) <= 0) continue; // a signal, or the time is up
        ssize_t n = read(STDIN_FILENO, bytes.data() + size, bytes.size() - size);
        if (n <= 0) break;
        size += static_cast<std::size_t>(n);
        if (read_answers({bytes.data(), size}).done) break;
    }
    return read_answers({bytes.data(), size}, &keys);
}

class TerminalDisplay final : public Display {
  public:
    TerminalDisplay(ColourMode mode, TerminalKind kind) : screen_(mode, kind) {}

    Outcome<> open() {
        if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0)
            return Refusal{isatty(STDOUT_FILENO) == 0 ? "standard output is not a terminal"
                                                      : "standard input is not a terminal"};
        if (const char* term = surroundings().term;
            term != nullptr && std::string_view(term) == "dumb")
            return Refusal{"TERM is dumb: no cursor moves or colours"};
        if (tcgetattr(STDIN_FILENO, &saved_) != 0)
            return Refusal{std::string("cannot read the terminal's settings: ") +
                           std::strerror(errno)};
        termios raw = saved_;
        // Every key as it comes, Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z included;
        // reads return at once with what is there.
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0)
            return Refusal{std::string("cannot set the terminal's settings: ") +
                           std::strerror(errno)};
        tty.saved_termios = saved_;
        tty.raw_termios = raw;
        std::fflush(stdout);
        tty.graphics_take = tty.graphics_give_back = {};
        install_handlers();
        // First, so that even the first bytes go through the writer's own
        // non-blocking description, never the shell's.
        output::start(STDOUT_FILENO);
        send_bounded(take_screen);
        tty.screen_taken = 1;
        tty.redraw_wanted = 0;
        taken_ = true;
        choose_drawing();
        return {};
    }

    ~TerminalDisplay() override {
        if (!taken_) return;
        restore_handlers();
        // The writer stops first: what it had not sent is cut off and ended.
        const std::string_view cut_end = output::stop();
        if (tty.screen_taken == 0) { // given back already, by a stop without continue
            output::release();
            return;
        }
        tty.screen_taken = 0;
        // A terminal that has stopped reading gets a second, then what it
        // has not taken is abandoned; a signal ends the wait at once.
        if (!gone_) {
            const std::uint64_t deadline = monotonic_ns() + output::give_back_limit_ns;
            [[maybe_unused]] const bool sent =
                output::send_until(STDOUT_FILENO, cut_end, deadline) &&
                output::send_until(STDOUT_FILENO, tty.graphics_give_back, deadline) &&
                output::send_until(STDOUT_FILENO, give_back_screen, deadline) &&
                // So that no key echo lands in the picture.
                output::drain_until(STDOUT_FILENO, deadline);
        }
        output::release();
        while (tcsetattr(STDIN_FILENO, TCSANOW, &saved_) != 0 && errno == EINTR) {
        }
    }

    void present(const Picture& picture) override {
        if (output::gone()) hung_up();
        // Still sending the last picture: this one is skipped, the program
        // goes on.
        if (output::busy()) return;
        const bool redraw = tty.redraw_wanted != 0;
        tty.redraw_wanted = 0;
        const Screen::Frame frame = screen_.draw(picture, size(), redraw);
        if (!frame.pieces.empty()) send(frame.pieces, frame.kind);
    }

    void poll() override {
        std::array<std::uint8_t, 256> bytes;
        bool any = false;
        for (int reads = 0; reads < 16; ++reads) {
            ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) hung_up();
            if (n <= 0) break;
            any = true;
            screen_.read(std::span(bytes).first(static_cast<std::size_t>(n)), monotonic_ns());
            if (static_cast<std::size_t>(n) < bytes.size()) break;
        }
        if (!any) screen_.nothing_read(monotonic_ns());
    }

    bool owns_terminal() const override { return true; }

  private:
    // The terminal's size; 80 x 24 where it does not tell.
    static TerminalSize size() {
        winsize size{};
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0)
            return {};
        return {size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel};
    }

    // Blocks, sixel or kitty: as told, else as the terminal answers.
    void choose_drawing() {
        if (!screen_.asks()) return;
        std::string keys;
        const ProbeAnswers answers = ask_terminal(keys);
        winsize size{};
        const bool pixels_known =
            ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 &&
            cell_size(size.ws_col, size.ws_row, size.ws_xpixel, size.ws_ypixel, answers).width > 0;
        screen_.choose(answers, pixels_known, std::move(keys));
        tty.graphics_take = screen_.take();
        tty.graphics_give_back = screen_.give_back();
        send_bounded(tty.graphics_take);
    }

    void send(std::span<const std::string_view> pieces, output::Kind kind) {
        if (!output::send(pieces, kind) && output::gone()) hung_up();
    }

    // A terminal that has gone ends the program as its hang-up signal does,
    // even where that signal does not come (no controlling terminal).
    void hung_up() {
        if (gone_) return;
        gone_ = true;
        raise(SIGHUP);
    }

    termios saved_{};
    bool taken_ = false;
    bool gone_ = false;
    Screen screen_;
};

} // namespace

OpenedDisplay open_terminal_display(TerminalKind kind) {
    auto display =
        std::make_unique<TerminalDisplay>(colour_mode_for(surroundings().colorterm), kind);
    if (Outcome<> opened = display->open(); !opened) return Refusal{opened.reason()};
    return display;
}

} // namespace pc
