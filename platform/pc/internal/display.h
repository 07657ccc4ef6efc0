// The display back ends: each shows finished pictures and turns its native
// input into PC keys (pc::type_key, pc::type_ctrl_break). One file per back
// end; none of their libraries' types appears here.
#pragma once

#include "settings.h"
#include "vga.h"

#include <memory>
#include <span>
#include <string>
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

// How a window shows the picture (VGA_SCALE, VGA_FULLSCREEN).
struct WindowSettings {
    int scaling;     // 0 sharp, 1 integer, 2 nearest, 3 crt
    bool fullscreen; // desktop fullscreen from the start
};

// Shows nothing and types nothing.
std::unique_ptr<Display> open_headless_display();
// An SDL window, from the module beside the program; nullptr and `error`
// set where none can open.
std::unique_ptr<Display> open_window_display(const WindowSettings& settings, std::string& error);
// The picture in the terminal on standard output, keys from standard input;
// nullptr and `error` set where that is not a terminal.
// `kind` says how it draws (automatic: as the terminal's answers allow).
std::unique_ptr<Display> open_terminal_display(TerminalKind kind, std::string& error);
// The dev host's shared screen, by the descriptor `mode13 dev` hands down;
// nullptr and `error` set where it cannot be mapped.
std::unique_ptr<Display> open_dev_display(std::string_view descriptor, std::string& error);
// The browser build's display: the page's canvas and its keys.
std::unique_ptr<Display> open_browser_display();
// A libretro core's display: the front end's frame and keyboard callback.
std::unique_ptr<Display> open_libretro_display();

} // namespace pc
