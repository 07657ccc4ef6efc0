/*
 * Draws a palette-indexed picture as coloured half blocks, each text cell showing two sampled
 * picture rows. fit_picture finds the size and place, set_layout turns them into lookup tables and
 * an output buffer, and encode sends just the cells whose colours differ from shown_, its record
 * of the screen. The cursor place and current colours are also remembered between calls, so frames
 * must reach the terminal whole and in order. After a lost frame or foreign output, redraw_all
 * makes the next one start from a cleared screen.
 */
#include "display_terminal.h"

#include "colour.h"
#include "terminal_bytes.h"

#include <algorithm>

namespace pc::terminal {

namespace {

// Beyond this a picture pixel would take more than four cells: the picture
// stops growing (and so does the memory for it).
constexpr int largest_width = 4 * screen_width, largest_height = largest_width * 3 / 8;

constexpr std::uint32_t unknown_colour = 0xFFFFFFFF;
// Equal to a cell only if both halves were unknown_colour, which no palette entry becomes, so a
// cell marked with it is sent at the next encode.
constexpr std::uint64_t unknown_cell = ~std::uint64_t{0};

// The longest a cell can take: a cursor move (ESC [ 5 digits ; 5 digits H),
// both colours in one SGR (ESC [ 38;2;r;g;b ; 48;2;r;g;b m) and the
// character, with room to spare; plus the frame's own clear and sync.
constexpr std::size_t most_bytes_per_cell = 64;
constexpr std::size_t most_frame_overhead = 64;

constexpr std::string_view upper_half_block = "\xE2\x96\x80"; // U+2580 in UTF-8
// Synchronised update (mode 2026): terminals that know it show the frame at
// once, the others ignore it.
constexpr std::string_view begin_update = "\x1B[?2026h";
constexpr std::string_view end_update = "\x1B[?2026l";
// The attributes are reset first because many terminals erase with the current background colour.
constexpr std::string_view clear_screen = "\x1B[0m\x1B[2J";

constexpr std::array<std::uint8_t, 6> cube_levels{0, 95, 135, 175, 215, 255};

// The limits are the midpoints between neighbouring levels. From 95 up the levels lie 40 apart:
// 154 gives 119 / 40 = 2 (level 135), 155 gives 3 (level 175).
int nearest_cube_step(std::uint8_t v) {
    if (v < 48) return 0;
    if (v < 115) return 1;
    return (v - 35) / 40;
}

int square(int v) {
    return v * v;
}

} // namespace

Layout fit_picture(int columns, int rows) {
    Layout layout;
    layout.columns = std::max(columns, 1);
    layout.rows = std::max(rows, 1);
    // 4:3 with square cells of two picture rows: width / (2 * height) = 4 / 3.
    int width = std::min(layout.columns, largest_width);
    // For 80 x 24 this gives 30 rows, more than the 24 there are, so the height becomes 24 and the
    // width 64, with 8 columns free on the left.
    int height = width * 3 / 8;
    int room = std::min(layout.rows, largest_height);
    if (height > room) {
        height = room;
        width = height * 8 / 3;
    }
    // The divisions can round to 0, as 2 columns give 2 * 3 / 8 = 0 rows, and later code divides
    // by these sizes.
    layout.width = std::max(width, 1);
    layout.height = std::max(height, 1);
    layout.left = (layout.columns - layout.width) / 2;
    layout.top = (layout.rows - layout.height) / 2;
    return layout;
}

ColourMode colour_mode_for(const char* colorterm) {
    if (colorterm == nullptr) return ColourMode::xterm256;
    std::string_view value = colorterm;
    return value == "truecolor" || value == "24bit" ? ColourMode::true_colour
                                                    : ColourMode::xterm256;
}

std::uint8_t nearest_xterm256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int cr = nearest_cube_step(r), cg = nearest_cube_step(g), cb = nearest_cube_step(b);
    int cube_distance =
        square(cube_levels[cr] - r) + square(cube_levels[cg] - g) + square(cube_levels[cb] - b);
    // Greys 232..255 are 8, 18, ..., 238.
    int average = (r + g + b) / 3;
    // Taking off 3 rounds to the nearest grey: an average of 12 gives step 0 (8), 13 gives step 1
    // (18). Averages from 243 up would pass the last step without the clamp.
    int step = std::clamp((average - 3) / 10, 0, 23);
    int grey = 8 + 10 * step;
    int grey_distance = square(grey - r) + square(grey - g) + square(grey - b);
    // A tie goes to the cube. For 128, 128, 128 the cube offers 135 (distance 147) and the greys
    // 128 (distance 0), so the result is 244.
    if (grey_distance < cube_distance) return static_cast<std::uint8_t>(232 + step);
    return static_cast<std::uint8_t>(16 + 36 * cr + 6 * cg + cb);
}

void FrameEncoder::set_layout(const Layout& layout) {
    // An unchanged layout keeps shown_, so calling this again does not force a redraw. The test
    // for empty lets the first call through even if the layout equals the initial one.
    if (layout == layout_ && !shown_.empty()) return;
    layout_ = layout;
    const auto cells =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    shown_.assign(cells, unknown_cell);
    // Both tables hold the middle of each sample: at width 64 a cell spans 5 pixels and column 0
    // reads pixel 2. Row entries are already multiplied by screen_width, so encode just adds them
    // to the pixel pointer.
    source_column_.resize(static_cast<std::size_t>(layout.width));
    for (int x = 0; x < layout.width; ++x)
        source_column_[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>((2 * x + 1) * screen_width / (2 * layout.width));
    // Sample each half cell at its middle.
    const int half_rows = 2 * layout.height;
    source_row_.resize(static_cast<std::size_t>(half_rows));
    for (int y = 0; y < half_rows; ++y)
        source_row_[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(
            (2 * y + 1) * screen_height / (2 * half_rows) * screen_width);
    out_.resize(cells * most_bytes_per_cell + most_frame_overhead);
    clear_ = true;
}

void FrameEncoder::redraw_all() {
    // Both steps are needed: after a clear, cells still recorded as shown would be skipped and
    // stay blank.
    std::fill(shown_.begin(), shown_.end(), unknown_cell);
    clear_ = true;
}

std::string_view FrameEncoder::encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                                      const Palette& palette) {
    if (shown_.empty()) set_layout(fit_picture(80, 24));
    size_ = 0;
    const auto rgb = palette_rgb8(palette);
    // Cells are compared by final colour, not palette index, so a palette change alone resends the
    // cells it affects.
    for (std::size_t i = 0; i < colour_.size(); ++i) {
        const auto [r, g, b] = rgb[i];
        colour_[i] = mode_ == ColourMode::true_colour
                         ? std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b
                         : nearest_xterm256(r, g, b);
    }
    put(begin_update);
    // Taken before the clear, so that a frame which clears the screen counts as output.
    const std::size_t empty_size = size_;
    if (clear_) {
        put(clear_screen);
        clear_ = false;
        // Erasing does not tell where the cursor is; -1 matches no cell and forces an absolute
        // move.
        cursor_row_ = cursor_column_ = -1;
        foreground_ = background_ = unknown_colour;
    }
    std::uint64_t* shown = shown_.data();
    for (int y = 0; y < layout_.height; ++y) {
        const std::uint8_t* upper = pixels.data() + source_row_[static_cast<std::size_t>(2 * y)];
        const std::uint8_t* lower =
            pixels.data() + source_row_[static_cast<std::size_t>(2 * y + 1)];
        for (int x = 0; x < layout_.width; ++x, ++shown) {
            const std::uint16_t column = source_column_[static_cast<std::size_t>(x)];
            const std::uint32_t top = colour_[upper[column]], bottom = colour_[lower[column]];
            const std::uint64_t cell = std::uint64_t{top} << 32 | bottom;
            if (*shown == cell) continue;
            *shown = cell;
            move_to(layout_.top + y, layout_.left + x);
            if (top == bottom) {
                // One colour: a blank in it needs only the background.
                if (background_ != bottom) set_colours(foreground_, bottom);
                put(" ");
            } else {
                set_colours(top, bottom);
                put(upper_half_block);
            }
            // After the last column the cursor waits to wrap: treat it as lost.
            if (++cursor_column_ >= layout_.columns) cursor_row_ = cursor_column_ = -1;
        }
    }
    // No cell changed: begin_update is left behind in the buffer and the caller gets nothing to
    // send.
    if (size_ == empty_size) return {};
    put(end_update);
    return {out_.data(), size_};
}

void FrameEncoder::move_to(int row, int column) {
    if (row == cursor_row_ && column == cursor_column_) return;
    put("\x1B[");
    // From column 10 to 15 this writes ESC [ 5 C; a step of one leaves the number out, as 1 is the
    // default.
    if (row == cursor_row_ && column > cursor_column_) {
        // Forward on the same row: shorter than an absolute move.
        if (column - cursor_column_ > 1) put_number(static_cast<unsigned>(column - cursor_column_));
        put("C");
    } else {
        // Rows and columns count from 0 here but from 1 in the terminal.
        put_number(static_cast<unsigned>(row + 1));
        put(";");
        put_number(static_cast<unsigned>(column + 1));
        put("H");
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

// Passing foreground_ back leaves the foreground alone. After a clear that value is
// unknown_colour, which must not be written out as a colour, hence the extra test.
void FrameEncoder::set_colours(std::uint32_t foreground, std::uint32_t background) {
    bool set_foreground = foreground != foreground_ && foreground != unknown_colour;
    bool set_background = background != background_;
    if (!set_foreground && !set_background) return;
    put("\x1B[");
    if (set_foreground) put_colour(true, foreground);
    if (set_foreground && set_background) put(";");
    if (set_background) put_colour(false, background);
    put("m");
    if (set_foreground) foreground_ = foreground;
    background_ = background;
}

void FrameEncoder::put_colour(bool foreground, std::uint32_t colour) {
    put(foreground ? "38;" : "48;");
    // In this mode colour_ holds palette numbers; otherwise it holds red, green and blue packed
    // from bit 16 down.
    if (mode_ == ColourMode::xterm256) {
        put("5;");
        put_number(colour);
        return;
    }
    put("2;");
    put_number(colour >> 16);
    put(";");
    put_number(colour >> 8 & 0xFF);
    put(";");
    put_number(colour & 0xFF);
}

void FrameEncoder::put(std::string_view bytes) {
    append(out_, size_, bytes);
}

void FrameEncoder::put_number(unsigned n) {
    append_number(out_, size_, n);
}

} // namespace pc::terminal
