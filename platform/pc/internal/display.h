// What a display back end is to the machine: it shows finished pictures and
// turns its native input into PC keys (pc::type_key, pc::type_ctrl_break).
// The back ends themselves live with the hosts that open them (displays.h
// for the ones in platform/display); none of their libraries' types appears
// here.
#pragma once

#include "vga.h"

#include <span>
#include <string_view>

namespace pc {

// One finished picture: the framebuffer and the DAC as they stood.
struct Picture {
    std::span<const std::uint8_t, framebuffer_size> pixels;
    const Palette& palette;
};

class Display {
  public:
    virtual ~Display() = default; // closing is destruction
    virtual void present(const Picture& picture) = 0;
    virtual void poll() = 0;
    // True while the display draws on the process's own terminal: text for
    // the text screen then waits until the display has closed.
    virtual bool owns_terminal() const { return false; }
    // The PC is paused (Pause) or goes on: a window says so in its title.
    virtual void show_paused(bool) {}
    // A short notice over the picture for a while (notice.h), where the
    // display has a picture to put it on; never in the picture itself.
    virtual void show_notice(std::string_view) {}
    // The program now shown, where one window shows one program after another.
    virtual void show_program(std::string_view) {}
};

} // namespace pc
