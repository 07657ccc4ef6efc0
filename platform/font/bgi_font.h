// The graphics library's 8x8 bit-mapped font in the PC character set:
// printable ASCII and the accented letters and signs of 0x80..0xA8; other
// codes are blank. Drawn as text grids in bgi_font.cpp, packed at compile time.
#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int glyph_size = 8;

// One glyph: a byte a row from the top, bit 7 the leftmost pixel.
using Glyph = std::array<std::uint8_t, glyph_size>;

// All 256 character codes.
extern const std::array<Glyph, 256> font8x8;

// True when pixel (column, row) of `code`'s cell is set.
constexpr bool glyph_pixel(const Glyph& glyph, int column, int row) {
    return ((glyph[static_cast<std::size_t>(row)] >> (7 - column)) & 1U) != 0;
}

} // namespace pc
