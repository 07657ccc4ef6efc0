// What the terminal display draws and reads, whatever system the terminal
// is on: the drawing chosen (blocks, sixel, kitty) as told or from the
// terminal's answers, each picture as the bytes that bring the terminal to
// it, and the keys in the bytes the terminal sends. The system's part (raw
// mode, the terminal's size, writing and reading, signals) is the display's
// own: display_terminal.cpp's on POSIX systems, a port's in its room.
#pragma once

#include "display.h"
#include "display_terminal.h"
#include "settings.h"
#include "terminal_kitty.h"
#include "terminal_output.h"
#include "terminal_probe.h"
#include "terminal_sixel.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace pc::terminal {

// The terminal's size: cells, and pixels where it tells them (else 0).
struct TerminalSize {
    int columns = 80, rows = 24;
    int x_pixels = 0, y_pixels = 0;
};

class Screen {
  public:
    Screen(ColourMode mode, TerminalKind kind) : encoder_(mode), kind_(kind) {}

    // Whether the terminal is to be asked what it draws (not for blocks).
    bool asks() const { return kind_ != TerminalKind::blocks; }
    // The drawing, from the terminal's answers and whether its pixel size is
    // known; `keys` came meanwhile and are typed at the next read.
    void choose(const ProbeAnswers& answers, bool pixels_known, std::string keys);
    Graphics drawing() const { return drawing_; }
    // The modes the drawing sets up once chosen, and gives back at the end.
    std::string_view take() const { return take_; }
    std::string_view give_back() const { return give_back_; }

    // One picture's bytes, in pieces (none when nothing changed), valid until
    // the next call; `redraw`: the terminal's screen was lost meanwhile.
    struct Frame {
        std::span<const std::string_view> pieces;
        output::Kind kind = output::Kind::text;
    };
    Frame draw(const Picture& picture, const TerminalSize& size, bool redraw);

    // The terminal sent `bytes` at `now`: the keys they complete are typed.
    void read(std::span<const std::uint8_t> bytes, std::uint64_t now);
    // Nothing came by `now`: keys typed while the terminal was asked, and a
    // lone Esc once it has waited long enough.
    void nothing_read(std::uint64_t now);

  private:
    bool type_probe_keys(std::uint64_t now);

    FrameEncoder encoder_;
    KeyDecoder decoder_;
    std::uint64_t last_input_ns_ = 0;
    TerminalKind kind_;
    Graphics drawing_ = Graphics::blocks;
    std::string_view take_, give_back_;
    ProbeAnswers answers_;
    std::string probe_keys_;
    std::unique_ptr<SixelEncoder> sixel_;
    std::unique_ptr<KittyEncoder> kitty_;
    PixelLayout layout_;
    std::array<char, 64> before_{};
    std::array<std::string_view, 3> pieces_{};
};

} // namespace pc::terminal
