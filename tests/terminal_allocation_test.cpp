// Counts every heap allocation of the terminal display (half blocks, sixel,
// kitty) while it shows changing frames and reads keys in a pseudo-terminal:
// there must be none.
#include "display.h"
#include "keyboard.h"

#include "allocation_counter.h"
#include "displays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <poll.h>
#include <pty.h>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

std::array<std::uint8_t, pc::framebuffer_size> pixels;
pc::Palette palette;
std::array<char, 1 << 16> drained;

// Reads the terminal's output all the time, as a terminal would: a frame is
// larger than the pseudo-terminal's buffer, and closing waits for the output.
void drain(int master, const std::atomic<bool>& stop) {
    while (!stop) {
        pollfd ready{master, POLLIN, 0};
        if (poll(&ready, 1, 10) > 0) (void)!read(master, drained.data(), drained.size());
    }
}

// Runs `frames` frames with a turning palette (so every cell changes) and a
// key typed each frame, on a terminal of 40 x 12; returns the allocations.
long allocations_in_frames(const char* colorterm, int frames, pc::TerminalKind kind) {
    winsize size{};
    size.ws_col = 40;
    size.ws_row = 12;
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return -1;
    std::fflush(stdout);
    int saved_in = dup(STDIN_FILENO), saved_out = dup(STDOUT_FILENO);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    setenv("COLORTERM", colorterm, 1);
    setenv("TERM", "xterm-256color", 1);

    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<std::uint8_t>(i * 7 + i / 320);
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                      static_cast<std::uint8_t>(63 - i % 64)};
    std::atomic<bool> stop{false};
    std::thread reader(drain, master, std::cref(stop));
    auto opened = pc::open_terminal_display(kind);
    std::unique_ptr<pc::Display> display = opened ? std::move(*opened) : nullptr;
    long counted = -1;
    if (display) {
        display->present({pixels, palette}); // the first frame sets the layout up
        test::start_counting_allocations();
        for (int f = 0; f < frames; ++f) {
            std::rotate(palette.begin() + 1, palette.begin() + 2, palette.end());
            display->present({pixels, palette});
            (void)write(master, f % 2 == 0 ? "\x1B[A" : "x", f % 2 == 0 ? 3 : 1);
            display->poll();
            pc::clear_keyboard();
        }
        counted = test::stop_counting_allocations();
        display.reset();
    }
    stop = true;
    reader.join();
    dup2(saved_in, STDIN_FILENO);
    dup2(saved_out, STDOUT_FILENO);
    close(saved_in);
    close(saved_out);
    close(slave);
    close(master);
    return counted; // -1: the display did not open
}

TEST(TerminalAllocations, NoneWhileFramesAreShownAndKeysRead) {
    for (const char* colorterm : {"truecolor", ""}) {
        EXPECT_EQ(allocations_in_frames(colorterm, 100, pc::TerminalKind::blocks), 0)
            << "COLORTERM=" << colorterm;
    }
    EXPECT_EQ(allocations_in_frames("", 100, pc::TerminalKind::sixel), 0) << "sixel";
    EXPECT_EQ(allocations_in_frames("", 100, pc::TerminalKind::kitty), 0) << "kitty";
}

} // namespace
