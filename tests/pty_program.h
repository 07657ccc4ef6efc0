// A program on the slave side of a pseudo-terminal, as a terminal runs it:
// its output read all the time (so it never blocks on a full terminal)
// unless a test holds reading back, keys typed, sizes set, signals sent.
#pragma once

#include "run_program.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <string_view>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace test {

// What every terminal picture test looks for: the upper half block, and the
// bytes that give the terminal back (any open synchronised update ended,
// attributes reset, wrap on, cursor shown, alternate screen left).
constexpr std::string_view half_block = "\xE2\x96\x80";
constexpr std::string_view give_back_screen = "\x1B[?2026l\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

inline std::uint64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
           static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

inline bool same_settings(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
           cfgetispeed(&a) == cfgetispeed(&b) && cfgetospeed(&a) == cfgetospeed(&b);
}

// A program on the slave side of a pseudo-terminal, its output read all the
// time so that it never blocks on a full terminal.
class PtyProgram {
  public:
    PtyProgram(const std::string& program, int columns, int rows,
               const std::vector<std::string>& extra_env = {}, bool raw_output = false,
               bool controlling_terminal = true, const std::vector<std::string>& args = {},
               const std::vector<int>& ignored_signals = {}) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return;
        }
        fcntl(master_, F_SETFD, FD_CLOEXEC);
        if (raw_output) {
            // Bytes pass as written: no LF to CR LF.
            termios t{};
            tcgetattr(slave_, &t);
            t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
            tcsetattr(slave_, TCSANOW, &t);
        }
        tcgetattr(slave_, &before_);

        std::vector<std::string> env;
        for (char** e = environ; *e != nullptr; ++e) {
            std::string_view v = *e;
            // A terminal of the test's own: not the multiplexer the suite may run in.
            if (v.starts_with("VGA_") || v.starts_with("TERM=") || v.starts_with("COLORTERM=") ||
                v.starts_with("TMUX=") || v.starts_with("STY="))
                continue;
            env.emplace_back(v);
        }
        env.emplace_back("VGA_DISPLAY=terminal");
        env.emplace_back("TERM=xterm-256color");
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        std::vector<char*> envp;
        for (auto& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string path = (bin_dir() / program).string();
        std::string dir = bin_dir().string();
        std::vector<std::string> arg_strings = args;
        std::vector<char*> argv{path.data()};
        for (auto& a : arg_strings) argv.push_back(a.data());
        argv.push_back(nullptr);

        pid_ = fork();
        if (pid_ == 0) {
            // Signals that dump core leave no files behind.
            rlimit no_core{0, 0};
            setrlimit(RLIMIT_CORE, &no_core);
            // As a parent (nohup, a shell's trap "") may leave them.
            for (int number : ignored_signals) ::signal(number, SIG_IGN);
            setsid();
            if (controlling_terminal) ioctl(slave_, TIOCSCTTY, 0);
            dup2(slave_, 0);
            dup2(slave_, 1);
            dup2(slave_, 2);
            if (slave_ > 2) close(slave_);
            if (chdir(dir.c_str()) != 0) _exit(126);
            execve(path.c_str(), argv.data(), envp.data());
            _exit(127);
        }
    }

    ~PtyProgram() {
        if (pid_ > 0 && !exited_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (master_ >= 0) close(master_);
        if (slave_ >= 0) close(slave_);
    }

    // Reads until `text` has appeared after `from` or the time is up.
    bool wait_for(std::string_view text, std::size_t from = 0, int timeout_ms = 60'000) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(timeout_ms);
        while (out_.find(text, from) == std::string::npos) {
            if (now_ms() >= end || exited_) return out_.find(text, from) != std::string::npos;
            read_some(20);
            reap();
        }
        return true;
    }

    void type(std::string_view bytes) {
        ASSERT_EQ(write(master_, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }
    void resize(int columns, int rows) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // The terminal's size in pixels too (as terminals that draw pixels tell).
    void resize(int columns, int rows, int x_pixels, int y_pixels) {
        winsize size{};
        size.ws_col = static_cast<unsigned short>(columns);
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_xpixel = static_cast<unsigned short>(x_pixels);
        size.ws_ypixel = static_cast<unsigned short>(y_pixels);
        ioctl(master_, TIOCSWINSZ, &size);
    }
    // Plays a terminal that answers the display's start-up question (which
    // ends in the device attributes request) with `answers`.
    bool answer_probe(std::string_view answers) {
        if (!wait_for("\x1B[c")) return false;
        type(answers);
        return true;
    }
    void signal(int number) { kill(pid_, number); }
    int pid() const { return pid_; }

    // Without reading: waits until the terminal takes no more of the
    // program's output, seen as the program running (a tenth of a second
    // of processor time) without writing a byte meanwhile.
    bool wait_until_held_up(int timeout_ms = 30'000) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(timeout_ms);
        std::uint64_t ticks = 0, written = 0;
        bool known = usage(ticks, written);
        while (now_ms() < end) {
            usleep(10'000);
            std::uint64_t ticks_now = 0, written_now = 0;
            if (!usage(ticks_now, written_now)) return false;
            if (!known || written_now != written) {
                ticks = ticks_now;
                written = written_now;
                known = true;
            } else if (ticks_now >= ticks + static_cast<std::uint64_t>(sysconf(_SC_CLK_TCK)) / 10) {
                return true;
            }
        }
        return false;
    }

    // Without reading: waits until the program has ended or its main thread
    // sleeps (as in a write the full terminal holds up) on several looks in
    // a row; a thread that runs or waits for a processor shows as running.
    bool wait_until_asleep(int timeout_ms = 30'000) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(timeout_ms);
        for (int asleep = 0; asleep < 5;) {
            if (now_ms() >= end) return false;
            std::vector<std::string> fields = stat_fields();
            if (!fields.empty() && fields[0] == "Z") return true;
            asleep = !fields.empty() && fields[0] == "S" ? asleep + 1 : 0;
            usleep(10'000);
        }
        return true;
    }

    // Without reading: fills what room is left in the terminal with bytes
    // of its own (a program held up may leave a little), so that nothing
    // more of the program's goes out until it is read.
    void fill_terminal() {
        const char* name = ttyname(slave_);
        const int fd =
            name != nullptr ? open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC) : -1;
        ASSERT_GE(fd, 0) << "cannot open the terminal again";
        const std::string filler(4096, '.');
        for (std::size_t size : {filler.size(), std::size_t{1}})
            while (write(fd, filler.data(), size) > 0) {
            }
        close(fd);
    }

    // The terminal goes away, as when its window is closed.
    void close_terminal() {
        close(master_);
        master_ = -1;
    }

    // Reading all the while: true when the program ends within `ms`.
    bool ends_within(int ms) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(ms);
        for (reap(); !exited_ && now_ms() < end; reap()) read_some(10);
        return exited_;
    }

    // Without reading: waits for the end; false when it did not come in time.
    bool wait_for_end(int timeout_ms) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(timeout_ms);
        for (reap(); !exited_ && now_ms() < end; reap()) usleep(5'000);
        return exited_;
    }

    // Waits for the end and takes the output left; false when it did not end.
    bool finish(int timeout_ms = 60'000) {
        std::uint64_t end = now_ms() + static_cast<std::uint64_t>(timeout_ms);
        while (!exited_ && now_ms() < end) {
            read_some(20);
            reap();
        }
        while (read_some(50)) {
        }
        tcgetattr(slave_, &after_);
        return exited_;
    }

    const std::string& out() const { return out_; }
    int status() const { return status_; }
    const termios& before() const { return before_; }
    const termios& after() const { return after_; }

  private:
    // One of the program's files in /proc, as far as it goes.
    std::string proc_file(const char* name) const {
        const std::string path = "/proc/" + std::to_string(pid_) + "/" + name;
        std::string text(4096, '\0');
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ssize_t n = fd >= 0 ? read(fd, text.data(), text.size()) : -1;
        if (fd >= 0) close(fd);
        text.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return text;
    }
    // "pid (name) state ...": the name may hold anything but its end.
    std::vector<std::string> stat_fields() const {
        std::string stat = proc_file("stat");
        std::vector<std::string> fields;
        std::size_t at = stat.rfind(')');
        if (at == std::string::npos) return fields;
        for (at += 1; at < stat.size();) {
            std::size_t start = stat.find_first_not_of(" \n", at);
            if (start == std::string::npos) break;
            at = stat.find_first_of(" \n", start);
            fields.push_back(stat.substr(start, at - start));
        }
        return fields;
    }
    // Processor time (user and system, in clock ticks) and bytes written so far.
    bool usage(std::uint64_t& ticks, std::uint64_t& written) const {
        std::vector<std::string> fields = stat_fields();
        std::string io = proc_file("io");
        std::size_t at = io.find("wchar: ");
        if (fields.size() < 13 || at == std::string::npos) return false;
        ticks = std::stoull(fields[11]) + std::stoull(fields[12]);
        written = std::stoull(io.substr(at + 7));
        return true;
    }

    bool read_some(int timeout_ms) {
        pollfd ready{master_, POLLIN, 0};
        if (::poll(&ready, 1, timeout_ms) <= 0) return false;
        char buffer[65536];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n <= 0) return false;
        out_.append(buffer, static_cast<std::size_t>(n));
        return true;
    }

    void reap() {
        if (exited_) return;
        if (waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
    }

    int master_ = -1, slave_ = -1;
    pid_t pid_ = -1;
    bool exited_ = false;
    int status_ = 0;
    std::string out_;
    termios before_{}, after_{};
};

inline int exit_code(int status) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace test
