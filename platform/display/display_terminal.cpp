#include "display_terminal.h"

#include "display.h"
#include "retrace_clock.h"
#include "write_all.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pc {

namespace {

using namespace terminal;

// Alternate screen, cursor hidden, no wrap at the right edge.
constexpr std::string_view take_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l";
// Attributes reset, wrap back on, cursor shown, alternate screen left.
constexpr std::string_view give_back_screen = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

// A terminal sends a key's sequence in one piece: an Esc followed by nothing
// for this long is the Esc key.
constexpr std::uint64_t lone_escape_ns = 25'000'000;

// The terminal as the signal handlers see it: plain static data only.
termios saved_termios{}, raw_termios{};
volatile std::sig_atomic_t screen_taken = 0;  // raw mode and our screen are on
volatile std::sig_atomic_t redraw_wanted = 0; // the screen was given back meanwhile

// Both async-signal-safe (so is write_all). CAN first ends any sequence cut off half-written.
void give_back_now() {
    if (screen_taken == 0) return;
    screen_taken = 0;
    write_all(STDOUT_FILENO, "\x18");
    write_all(STDOUT_FILENO, give_back_screen);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

void take_now() {
    if (screen_taken != 0) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
    write_all(STDOUT_FILENO, take_screen);
    screen_taken = 1;
    redraw_wanted = 1;
}

void set_handler(int signal, void (*handler)(int), unsigned flags, struct sigaction* previous) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal, &action, previous);
}

// Gives the terminal back and lets the signal do what it would have done.
extern "C" void on_crash(int signal) {
    give_back_now();
    // The handler was installed reset-on-entry: this raise takes the default.
    raise(signal);
}

// Also after a stop we could not see (SIGSTOP): whatever the shell did to
// the terminal meanwhile, raw mode again and a whole new picture.
extern "C" void on_continue(int) {
    int saved_errno = errno;
    if (screen_taken != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
        redraw_wanted = 1;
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

struct HandledSignal {
    int signal;
    void (*handler)(int);
    unsigned flags;
};
constexpr std::array<HandledSignal, 6> handled_signals{{
    {SIGSEGV, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGABRT, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGBUS, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGFPE, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGTSTP, on_stop, SA_NODEFER},
    {SIGCONT, on_continue, SA_RESTART},
}};
std::array<struct sigaction, handled_signals.size()> previous_actions{};

class TerminalDisplay final : public Display {
  public:
    explicit TerminalDisplay(ColourMode mode) : encoder_(mode) {}

    bool open(std::string& error) {
        if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
            error = isatty(STDOUT_FILENO) == 0 ? "standard output is not a terminal"
                                               : "standard input is not a terminal";
            return false;
        }
        if (const char* term = std::getenv("TERM");
            term != nullptr && std::string_view(term) == "dumb") {
            error = "TERM is dumb: no cursor moves or colours";
            return false;
        }
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
            error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
            return false;
        }
        termios raw = saved_;
        // Every key as it comes, Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z included;
        // reads return at once with what is there.
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
            error = std::string("cannot set the terminal's settings: ") + std::strerror(errno);
            return false;
        }
        saved_termios = saved_;
        raw_termios = raw;
        std::fflush(stdout);
        write_all(STDOUT_FILENO, take_screen);
        screen_taken = 1;
        redraw_wanted = 0;
        for (std::size_t i = 0; i < handled_signals.size(); ++i) {
            const auto& h = handled_signals[i];
            set_handler(h.signal, h.handler, h.flags, &previous_actions[i]);
        }
        taken_ = true;
        return true;
    }

    ~TerminalDisplay() override {
        if (!taken_) return;
        for (std::size_t i = 0; i < handled_signals.size(); ++i)
            sigaction(handled_signals[i].signal, &previous_actions[i], nullptr);
        if (screen_taken == 0) return; // given back already, by a stop without continue
        screen_taken = 0;
        if (!gone_) write_all(STDOUT_FILENO, give_back_screen);
        // After the output has gone out, so no key echo lands in the picture.
        while (tcsetattr(STDIN_FILENO, gone_ ? TCSANOW : TCSADRAIN, &saved_) != 0 &&
               errno == EINTR) {
        }
    }

    void present(const Picture& picture) override {
        winsize size{};
        int columns = 80, rows = 24; // where the terminal does not tell
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
        }
        encoder_.set_layout(fit_picture(columns, rows));
        if (redraw_wanted != 0) {
            redraw_wanted = 0;
            encoder_.redraw_all();
        }
        if (!write_all(STDOUT_FILENO, encoder_.encode(picture.pixels, picture.palette))) hung_up();
    }

    void poll() override {
        std::array<std::uint8_t, 256> bytes;
        bool any = false;
        for (int reads = 0; reads < 16; ++reads) {
            ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) hung_up();
            if (n <= 0) break;
            any = true;
            for (ssize_t i = 0; i < n; ++i) type(decoder_.feed(bytes[static_cast<std::size_t>(i)]));
            if (static_cast<std::size_t>(n) < bytes.size()) break;
        }
        std::uint64_t now = monotonic_ns();
        if (any)
            last_input_ns_ = now;
        else if (decoder_.waiting() && now - last_input_ns_ >= lone_escape_ns)
            type(decoder_.timeout());
    }

    bool owns_terminal() const override { return true; }

  private:
    // A terminal that has gone ends the program as its hang-up signal does,
    // even where that signal does not come (no controlling terminal).
    void hung_up() {
        if (gone_) return;
        gone_ = true;
        raise(SIGHUP);
    }

    static void type(const TypedKeys& keys) {
        for (const TypedKey& k : keys) k.ctrl_break ? type_ctrl_break() : type_key(k.key);
    }

    termios saved_{};
    bool taken_ = false;
    bool gone_ = false;
    FrameEncoder encoder_;
    KeyDecoder decoder_;
    std::uint64_t last_input_ns_ = 0;
};

} // namespace

std::unique_ptr<Display> open_terminal_display(std::string& error) {
    auto display = std::make_unique<TerminalDisplay>(colour_mode_for(std::getenv("COLORTERM")));
    if (!display->open(error)) return nullptr;
    return display;
}

} // namespace pc
