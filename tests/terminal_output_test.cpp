// The terminal writer against a pseudo-terminal nobody reads for a while:
// the program is never held up, pictures are skipped while one is going
// out, and one cut off is ended so that the terminal leaves its sequence.
#include "terminal_output.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

namespace output = pc::terminal::output;

struct Pty {
    int master = -1, slave = -1;
    Pty() {
        EXPECT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        termios t{};
        tcgetattr(slave, &t);
        cfmakeraw(&t);
        tcsetattr(slave, TCSANOW, &t);
    }
    ~Pty() {
        close(master);
        close(slave);
    }
    // Everything that arrives within `quiet_ms` of the last byte.
    std::string read_all(int quiet_ms = 300) {
        std::string out;
        char buffer[65536];
        for (;;) {
            pollfd ready{master, POLLIN, 0};
            if (poll(&ready, 1, quiet_ms) <= 0) return out;
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n <= 0) return out;
            out.append(buffer, static_cast<std::size_t>(n));
        }
    }
    // Once the first bytes have come, unread.
    bool wait_for_bytes() const {
        return test::wait_until(test::patience, [this] {
            pollfd ready{master, POLLIN, 0};
            return poll(&ready, 1, 0) == 1;
        });
    }
};

std::string picture(char fill, std::size_t size) {
    return "\x1BPq" + std::string(size, fill) + "\x1B\\";
}

std::uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000 +
           static_cast<std::uint64_t>(t.tv_nsec);
}

bool wait_idle() {
    return test::wait_until(
        test::patience, [] { return !output::busy(); }, std::chrono::milliseconds(5));
}

TEST(TerminalOutput, SkipsWhileAPictureGoesOutAndNeverBlocks) {
    Pty pty;
    output::start(pty.slave);
    const std::string a = picture('a', 1 << 20), b = picture('b', 1000);
    std::string_view pa[] = {a};
    std::string_view pb[] = {b};
    auto begin = std::chrono::steady_clock::now();
    EXPECT_TRUE(output::send(pa, output::Kind::sixel));
    // Nobody reads: a megabyte does not fit, so the next ones are skipped.
    for (int i = 0; i < 10; ++i) EXPECT_FALSE(output::send(pb, output::Kind::sixel));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
    EXPECT_TRUE(output::busy());
    // Once read, the first picture arrives whole, then the next one can go.
    std::string got;
    std::thread reader([&] { got = pty.read_all(); });
    EXPECT_TRUE(wait_idle());
    EXPECT_TRUE(output::send(pb, output::Kind::sixel));
    EXPECT_TRUE(wait_idle());
    reader.join();
    got += pty.read_all();
    EXPECT_EQ(got, a + b);
    EXPECT_EQ(output::stop(), "");
}

TEST(TerminalOutput, APictureCutOffAtTheEndIsEnded) {
    struct Case {
        output::Kind kind;
        std::string_view ending;
    };
    for (auto c : {Case{output::Kind::sixel, "\x1B\\"},
                   Case{output::Kind::kitty, "\x1B\\\x1B_Gm=0,q=2;\x1B\\"},
                   Case{output::Kind::text, "\x18"}}) {
        Pty pty;
        output::start(pty.slave);
        const std::string a = picture('a', 1 << 20);
        std::string_view pa[] = {a};
        EXPECT_TRUE(output::send(pa, c.kind));
        EXPECT_TRUE(pty.wait_for_bytes());
        EXPECT_EQ(output::stop(), c.ending);
        std::string got = pty.read_all();
        EXPECT_LT(got.size(), a.size());
        EXPECT_EQ(got, a.substr(0, got.size())) << "a prefix, nothing after";
    }
}

TEST(TerminalOutput, CutOffBySignalHandlerEndsItAndDropsTheRest) {
    Pty pty;
    output::start(pty.slave);
    const std::string a = picture('a', 1 << 20), b = picture('b', 100);
    std::string_view pa[] = {a};
    std::string_view pb[] = {b};
    EXPECT_TRUE(output::send(pa, output::Kind::sixel));
    EXPECT_TRUE(pty.wait_for_bytes());
    // The handler writes to a blocking description: read meanwhile.
    std::string got;
    std::thread reader([&] { got = pty.read_all(); });
    const std::uint64_t deadline = now_ns() + 20'000'000'000;
    EXPECT_TRUE(output::cut_off_now(pty.slave, deadline));
    EXPECT_TRUE(output::cut_off_now(pty.slave, deadline)); // twice: ended once
    EXPECT_TRUE(wait_idle());
    output::resume_now();
    EXPECT_TRUE(output::send(pb, output::Kind::sixel));
    EXPECT_TRUE(wait_idle());
    reader.join();
    got += pty.read_all();
    ASSERT_TRUE(got.ends_with("\x1B\\" + b)) << got.size();
    std::string head = got.substr(0, got.size() - b.size() - 2);
    EXPECT_LT(head.size(), a.size());
    EXPECT_EQ(head, a.substr(0, head.size()));
    EXPECT_EQ(output::stop(), "");
}

extern "C" void note_signal(int) {}

// Giving the terminal back to one that has stopped reading: the bytes go as
// far as it takes them, then the wait ends at its deadline, or at once when
// a signal comes; a terminal that reads gets them all.
TEST(TerminalOutput, BoundedSendsEndAtTheDeadlineOrASignal) {
    Pty pty;
    output::start(pty.slave);
    output::stop();
    const std::string big(1 << 20, 'x');
    std::uint64_t start = now_ns();
    EXPECT_FALSE(output::send_until(pty.slave, big, start + 300'000'000));
    std::uint64_t took = now_ns() - start;
    EXPECT_GE(took, 290'000'000u);
    EXPECT_LT(took, 3'000'000'000u);

    struct sigaction action {
    }, previous{};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGUSR1, &action, &previous);
    const pthread_t self = pthread_self();
    // Once this thread waits in the send (asleep), however late a busy
    // machine gets it there.
    std::thread signaller([&] {
        test::wait_until(test::patience, [] {
            std::ifstream stat("/proc/self/task/" + std::to_string(getpid()) + "/stat");
            std::string line;
            std::getline(stat, line);
            const auto name_end = line.rfind(')');
            return name_end != std::string::npos && name_end + 2 < line.size() &&
                   line[name_end + 2] == 'S';
        });
        pthread_kill(self, SIGUSR1);
    });
    start = now_ns();
    EXPECT_FALSE(output::send_until(pty.slave, big, start + 20'000'000'000));
    took = now_ns() - start;
    signaller.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_LT(took, 10'000'000'000u) << "the signal did not end the wait";
    output::release();

    // Read all along: everything goes out, through the shell's own
    // description too (where the terminal cannot be opened again), which is
    // left as it was (blocking).
    Pty read_pty;
    std::string got;
    std::thread reader([&] { got = read_pty.read_all(1000); });
    const std::string small(100'000, 'y');
    EXPECT_TRUE(output::send_until(read_pty.slave, small, now_ns() + 20'000'000'000));
    EXPECT_TRUE(output::drain_until(read_pty.slave, now_ns() + 20'000'000'000));
    reader.join();
    EXPECT_EQ(got, small);
    EXPECT_EQ(fcntl(read_pty.slave, F_GETFL) & O_NONBLOCK, 0);
}

TEST(TerminalOutput, AGoneTerminalIsNoticed) {
    auto pty = std::make_unique<Pty>();
    output::start(pty->slave);
    close(pty->master);
    pty->master = open("/dev/null", O_RDONLY);
    const std::string a = picture('a', 1000);
    std::string_view pa[] = {a};
    output::send(pa, output::Kind::text);
    EXPECT_TRUE(test::wait_until(test::patience, [] { return output::gone(); }));
    output::stop();
}

} // namespace
