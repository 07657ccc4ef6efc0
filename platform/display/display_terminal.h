// The terminal display's pure parts: where the picture sits in a terminal of
// a given size, how a frame becomes the bytes that redraw only what changed,
// and how the bytes a terminal sends for keys become PC keys.
#pragma once

#include "keyboard.h"
#include "vga.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pc::terminal {

// The picture's place in a terminal, in character cells. Each cell shows two
// picture rows (upper and lower half), so a cell counts as square.
struct Layout {
    int columns = 0, rows = 0; // the whole terminal
    int left = 0, top = 0;     // first cell of the picture, 0-based
    int width = 0, height = 0; // picture size in cells
    friend constexpr bool operator==(const Layout&, const Layout&) = default;
};

// The largest 4:3 area that fits, centred, at most 1280 x 480 cells (four
// cells a pixel); never less than one cell.
Layout fit_picture(int columns, int rows);

enum class ColourMode { true_colour, xterm256 };

// The mode COLORTERM asks for: "truecolor" or "24bit" give 24-bit colour.
ColourMode colour_mode_for(const char* colorterm);
// The xterm 256-colour entry (cube 16..231 or grey 232..255) nearest to rgb.
std::uint8_t nearest_xterm256(std::uint8_t r, std::uint8_t g, std::uint8_t b);

// Turns pictures into terminal output: upper half-block characters (a blank
// where both halves are one colour), colours set only when they change,
// cursor moves only over unchanged cells.
class FrameEncoder {
  public:
    explicit FrameEncoder(ColourMode mode) : mode_(mode) {}
    // A new terminal size: the next frame clears the screen and draws every cell.
    void set_layout(const Layout& layout);
    // The terminal's screen is lost: the next frame clears it and draws every cell.
    void redraw_all();
    // The layout frames are drawn for.
    const Layout& layout() const { return layout_; }
    // The bytes that bring the terminal from the previous frame to this one;
    // empty when nothing changed. Valid until the next call.
    std::string_view encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                            const Palette& palette);

  private:
    void move_to(int row, int column);
    void set_colours(std::uint32_t foreground, std::uint32_t background);
    void put_colour(bool foreground, std::uint32_t colour);
    void put(std::string_view bytes);
    void put_number(unsigned n);

    ColourMode mode_;
    Layout layout_;
    std::vector<std::uint64_t> shown_;         // per cell: upper colour << 32 | lower colour
    std::vector<std::uint16_t> source_column_; // cell column -> picture column
    std::vector<std::uint32_t> source_row_;    // half-cell row -> picture offset
    std::vector<char> out_;                    // room for the worst frame of this layout
    std::size_t size_ = 0;
    bool clear_ = true;
    int cursor_row_ = -1, cursor_column_ = -1; // -1: not known
    std::uint32_t foreground_ = 0xFFFFFFFF,
                  background_ = 0xFFFFFFFF;   // as last set; all ones: not known
    std::array<std::uint32_t, 256> colour_{}; // palette index -> colour code
};

// What one key sequence stands for: a PC key or Ctrl-Break.
struct TypedKey {
    Key key{};
    bool ctrl_break = false;
    friend constexpr bool operator==(const TypedKey&, const TypedKey&) = default;
};

// At most two keys come out of one byte (a lone Esc, then the byte's key).
struct TypedKeys {
    std::array<TypedKey, 2> keys{};
    int count = 0;
    const TypedKey* begin() const { return keys.data(); }
    const TypedKey* end() const { return keys.data() + count; }
};

// Reads the byte stream of a terminal's keyboard one byte at a time; a
// sequence split across reads is kept until its end comes.
class KeyDecoder {
  public:
    // The keys that this byte completes, if any.
    TypedKeys feed(std::uint8_t byte);
    // No more bytes came for a while: a waiting Esc is a lone Esc key (Esc [
    // or Esc O alone: Alt with that key), an unfinished sequence is dropped.
    TypedKeys timeout();
    // True while an Esc, a sequence or a character waits for more bytes.
    bool waiting() const { return state_ != State::ground; }

  private:
    enum class State { ground, escape, csi, ss3, linux_function, utf8, string, string_escape };
    TypedKeys finish_csi(std::uint8_t final_byte);
    State state_ = State::ground;
    std::array<unsigned, 4> params_{};
    int param_count_ = 0;
    bool private_marker_ = false;
    bool ss3_started_ = false;
    char string_kind_ = '_';      // the byte after Esc that began the string: _ or P
    bool string_started_ = false; // a byte came after Esc _ or Esc P
    int utf8_left_ = 0;           // bytes still to come of a UTF-8 character
    char32_t code_point_ = 0;
};

} // namespace pc::terminal
