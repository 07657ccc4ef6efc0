// For bench/reliability.sh: a program on a pseudo-terminal that stops
// reading for good once the program has drawn, then a key or a signal.
// Prints "SECONDS STATUS RESTORED": how long from the key or signal to the
// end, "exit N" or "killed N", and whether the terminal's settings were
// as before ("restored") or not.
//   stalled_terminal PROGRAM ANSWERS key|SIGNAL_NUMBER [key-then-SIGNAL]
// ANSWERS: what the terminal answers to the start-up question: "sixel",
// "kitty" or "none" (blocks).
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

using clock_type = std::chrono::steady_clock;

bool same(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
           a.c_cflag == b.c_cflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// Reads from the master until `text` has come (or 10 s passed).
bool read_until(int master, std::string& out, const std::string& text) {
    const auto end = clock_type::now() + std::chrono::seconds(10);
    char buffer[65536];
    while (out.find(text) == std::string::npos) {
        if (clock_type::now() >= end) return false;
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 50) <= 0) continue;
        const ssize_t n = read(master, buffer, sizeof buffer);
        if (n <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr,
                     "usage: stalled_terminal PROGRAM none|sixel|kitty key|SIGNAL [SIGNAL]\n");
        return 2;
    }
    const std::string answers =
        std::string(argv[2]) == "sixel"   ? "\x1B[?80;1$y\x1B[?63;1;2;4;6;9;15;22c"
        : std::string(argv[2]) == "kitty" ? "\x1B_Gi=31;OK\x1B\\\x1B[?62;22c"
                                          : "";
    winsize size{};
    size.ws_col = 250;
    size.ws_row = 80;
    size.ws_xpixel = 2500;
    size.ws_ypixel = 1600;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return 1;
    termios before{};
    tcgetattr(slave, &before);
    const pid_t pid = fork();
    if (pid == 0) {
        setsid();
        ioctl(slave, TIOCSCTTY, 0);
        dup2(slave, 0);
        dup2(slave, 1);
        dup2(slave, 2);
        close(master);
        setenv("VGA_DISPLAY", "terminal", 1);
        setenv("VGA_PACE", "none", 1);
        setenv("TERM", "xterm-256color", 1);
        unsetenv("TMUX");
        unsetenv("STY");
        execl(argv[1], argv[1], static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    if (!answers.empty()) {
        if (!read_until(master, out, "\x1B[c")) return 1;
        if (write(master, answers.data(), answers.size()) < 0) return 1;
    }
    // The first picture, then nobody reads: a moment for the terminal to
    // fill, then what room is left filled as well.
    if (!read_until(master, out, answers.empty() ? "\xE2\x96\x80" : "\x1B[?2026h")) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const int filler = open(ttyname(slave), O_WRONLY | O_NOCTTY | O_NONBLOCK);
    for (std::size_t chunk : {std::size_t{4096}, std::size_t{1}}) {
        const std::string dots(chunk, '.');
        while (write(filler, dots.data(), chunk) > 0) {
        }
    }
    close(filler);
    const auto asked = clock_type::now();
    if (std::string(argv[3]) == "key") {
        if (write(master, "x", 1) != 1) return 1;
    } else {
        kill(pid, std::atoi(argv[3]));
    }
    if (argc > 4) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, std::atoi(argv[4]));
    }
    int status = 0;
    bool ended = false;
    while (clock_type::now() - asked < std::chrono::seconds(20)) {
        if (waitpid(pid, &status, WNOHANG) == pid) {
            ended = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    const double seconds = std::chrono::duration<double>(clock_type::now() - asked).count();
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        std::printf("%.2f running no\n", seconds);
        return 0;
    }
    termios after{};
    tcgetattr(slave, &after);
    std::printf("%.2f %s %d %s\n", seconds, WIFEXITED(status) ? "exit" : "killed",
                WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status),
                same(before, after) ? "restored" : "not-restored");
    return 0;
}
