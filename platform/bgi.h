// A small BGI-style graphics library: it opens mode 0x13 through a driver
// described by a data file (VGA256.BGI), and draws into the same
// framebuffer and DAC as the rest of the software PC. Integers are 16-bit
// signed; of a colour only the low 8 bits count.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// graphresult codes.
inline constexpr std::int16_t grOk = 0;
inline constexpr std::int16_t grNoInitGraph = -1;   // drawing before initgraph
inline constexpr std::int16_t grNotDetected = -2;   // no detect routine answered
inline constexpr std::int16_t grFileNotFound = -3;  // driver file missing
inline constexpr std::int16_t grInvalidDriver = -4; // driver file not a valid driver
inline constexpr std::int16_t grInvalidMode = -10;  // mode not in the driver's table
inline constexpr std::int16_t grError = -11;        // driver table full

using DetectRoutine = std::int16_t (*)();

// Registers a driver by name with its detect routine; returns its number.
std::int16_t installuserdriver(std::string_view name, DetectRoutine detect);
// driver 0: ask the detect routines in order of installation, take the
// first that answers 0 or more as the mode. Loads <path>/<NAME>.BGI.
void initgraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
// The last error since the previous call (0 if none); reading resets it.
std::int16_t graphresult();
// Back to the text mode that was on before initgraph; frees the driver.
void closegraph();

std::int16_t getmaxx();
std::int16_t getmaxy();
void setcolor(std::int16_t color);
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
void outtextxy(std::int16_t x, std::int16_t y, std::string_view text);
void putpixel(std::int16_t x, std::int16_t y, std::int16_t color);

} // namespace pc
