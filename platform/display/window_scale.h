// Where the 320x200 picture goes in a window and how its pixels spread over
// the window's: the three ways of scaling and the drawing into a 32-bit
// pixel buffer. Plain memory in, plain memory out, so it is tested and
// measured without a window.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace pc::window {

// sharp: whole-pixel upscale, then a smooth fit of the rest; integer: rows of
// a whole number of screen rows, bordered; nearest: nearest neighbour; crt:
// sharp with the lower third of each picture row's screen rows darker.
enum class Scaling { sharp, integer, nearest, crt };

// The picture's rectangle in the window.
struct Area {
    int x, y, width, height;
    friend constexpr bool operator==(const Area&, const Area&) = default;
};

// The picture's 4:3 rectangle, centred in a window of width x height.
Area fit_area(Scaling scaling, int width, int height);

// What one screen row (or column) shows: picture row `source`, mixed with
// row source + 1 by weight / 256.
struct Tap {
    std::uint16_t source;
    std::uint8_t weight;
    friend constexpr bool operator==(const Tap&, const Tap&) = default;
};

// The taps of `screen` screen rows showing `picture` picture rows. Sharp and
// integer: each picture row first covers a whole number k of rows (k the
// largest that fits), then linear filtering of that k-times picture fits
// the rest, so only rows at a picture row's edge are mixed.
void map_axis(Scaling scaling, int picture, int screen, std::span<Tap> taps);

// crt's scanlines: how bright each of `screen` rows showing `picture` rows
// is, 256 full. With k whole screen rows a picture row (k at least 2), the
// last (k + 1) / 3 screen rows of each picture row (those whose centres fall
// in it) are dark_shade, the rest full: every picture row ends in the same
// scanline, also where picture rows are 3 and 4 rows tall.
inline constexpr std::uint16_t dark_shade = 144;
void map_shades(int picture, int screen, std::span<std::uint16_t> shades);

// Draws pictures into a window's pixels; the tables follow the window's size
// and are made only when it changes.
class Scaler {
  public:
    // false when the window is too small to show anything.
    bool resize(Scaling scaling, int width, int height);
    const Area& area() const { return area_; }
    // crt: how bright each row of the area is (256 full); else empty.
    std::span<const std::uint16_t> shades() const { return shades_; }
    // Every pixel of the window written once: the picture through `colours`
    // (its 256 indices as 32-bit pixels), the borders black.
    void draw(std::span<const std::uint8_t, 64000> picture,
              const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels, int pitch) const;
    // Only window rows [first, end), the rest of `pixels` untouched.
    void draw_rows(std::span<const std::uint8_t, 64000> picture,
                   const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels, int pitch,
                   int first, int end) const;
    // The window rows [first, end) that show anything of picture rows
    // `top` to `bottom` (inclusive); empty where none does.
    std::pair<int, int> rows_showing(int top, int bottom) const;

  private:
    // A picture row's colours as the rows are worked out: at the picture's
    // width (one more, the last repeated) or at the area's.
    void expand_row(const std::uint8_t* source, const std::array<std::uint32_t, 256>& colours,
                    std::uint32_t* out) const;
    // A worked-out row into the window, widened where it is at the picture's
    // width; `widened`: it is in widened_ already (set once it is).
    void store_row(const std::uint32_t* row, std::uint8_t* out, bool& widened) const;

    Scaling scaling_ = Scaling::sharp;
    int width_ = 0, height_ = 0;
    Area area_{};
    std::vector<Tap> columns_;
    int whole_columns_ = 0; // screen columns a picture column where that is exact, else 0
    std::vector<Tap> rows_;
    std::vector<std::uint16_t> shades_;           // crt: each screen row's brightness; else empty
    mutable std::vector<std::uint32_t> held_;     // two picture rows' colours
    mutable std::vector<std::uint32_t> worked_;   // a mixed or shaded row
    mutable std::vector<std::uint32_t> widened_;  // a row widened before it is stored, maybe again
    mutable std::vector<std::uint32_t> gathered_; // a row's two colours for each column
    std::vector<std::uint8_t> column_weights_;    // each column's weight, once a byte
};

} // namespace pc::window
