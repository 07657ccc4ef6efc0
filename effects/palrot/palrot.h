// Palette rotation: a still pattern of lines in all 256 colours and two
// captions, drawn once through the graphics library; every frame palette
// entries 1..255 turn by one place, so the picture flows while no pixel
// changes. Entry 0 is never written.
#pragma once

#include "bgi_mode.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace palrot {

// 256 entries, entry k at bytes 3k..3k+2 as R, G, B (6-bit, as the DAC gives them).
using PaletteBuffer = std::array<std::uint8_t, 768>;

// "-: rotácia palety :-" with "á" as the PC character 0xA0: 20 bytes.
inline constexpr std::string_view caption = "-: rot\xA0"
                                            "cia palety :-";

// Where the captions go, and in which colours.
inline constexpr std::int16_t caption1_x = 90, caption1_y = 160, caption1_colour = 255;
inline constexpr std::int16_t caption2_x = 50, caption2_y = 30, caption2_colour = 127;

// The rows in colours 0..199, two fans of 256 slanted lines each in colours
// 0..255, then the two captions; all through the graphics library.
void draw_line_pattern();

// Entry 255 to entry 1, entries 1..254 up by one place; entry 0 untouched.
void rotate_palette_entries(PaletteBuffer& palette);

// One frame: rotate palette_buffer (the effect's copy of the DAC, read once
// at set-up), wait for the retrace, then write entries 1..255 to the DAC.
void rotate_palette();

// draw_line_pattern, then the DAC read into palette_buffer; rotate_palette.
extern const runner::Effect palrot;

} // namespace palrot
