// The screen a program shares with `mode13 dev`, which keeps the window
// while the program is rebuilt and restarted under it: the program's
// pictures one way, the window's keys the other, in one shared memory
// object that the dev host makes and the program finds by its descriptor.
#pragma once

#include "vga.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace pc::dev {

// The variable that hands a program the descriptor of the shared screen;
// where it is set, the program shows its pictures there and nowhere else.
inline constexpr const char* screen_variable = "MODE13_DEV_SCREEN";
// The project's folder, where screenshots and captures go unless
// VGA_SCREENSHOT_DIR names another (the program runs in its build folder).
inline constexpr const char* folder_variable = "MODE13_DEV_FOLDER";

// What the window typed, for the program's keyboard.
struct Input {
    enum class Kind : std::uint8_t { key, ctrl_break, pause, print_screen, capture };
    Kind kind;
    std::uint8_t scan;
    bool shift, ctrl, caps_lock;
};

inline constexpr std::uint32_t input_slots = 64;

struct Screen {
    // Odd while the program writes a picture; bumped twice a picture, so a
    // reader that sees the same even value before and after its copy has a
    // whole one. Pictures shown so far: sequence / 2.
    std::atomic<std::uint32_t> sequence;
    std::array<std::uint8_t, framebuffer_size> pixels;
    Palette palette;
    // A ring the dev host writes and the program reads: each counter only grows.
    std::atomic<std::uint32_t> inputs_written, inputs_read;
    std::array<Input, input_slots> inputs;
    // What the PC says over the picture (a screenshot saved, Pause), for the
    // window to show: the text, then its count bumped. And whether it is paused.
    std::atomic<std::uint32_t> notices;
    std::array<char, 64> notice_text;
    std::atomic<bool> paused;
    // Bumped each time the program looks at its keys, which the PC does
    // every retrace, paused or not: a count that stands still for a second
    // is a program that hangs.
    std::atomic<std::uint32_t> polls;
    // Set when an allocation failed: the program's memory limit was reached.
    std::atomic<bool> out_of_memory;
};

static_assert(std::atomic<std::uint32_t>::is_always_lock_free);

} // namespace pc::dev
