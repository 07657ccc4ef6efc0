// A small BGI-style graphics library: it opens mode 0x13 through a driver
// described by a data file (VGA256.BGI), and draws into the same
// framebuffer and DAC as the rest of the software PC. Integers are 16-bit
// signed; of a colour only the low 8 bits count. Drawing is clipped to the
// open mode's width and height.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc {

// graphresult codes.
inline constexpr std::int16_t grOk = 0;
inline constexpr std::int16_t grNoInitGraph = -1;   // drawing or closegraph without initgraph
inline constexpr std::int16_t grNotDetected = -2;   // no detect routine answered; no such driver
inline constexpr std::int16_t grFileNotFound = -3;  // driver file missing
inline constexpr std::int16_t grInvalidDriver = -4; // driver file not a valid driver
inline constexpr std::int16_t grInvalidMode = -10;  // mode not in the driver's table
inline constexpr std::int16_t grError = -11;        // driver table full, or bad name/routine

// Driver number 0 asks initgraph to detect.
inline constexpr std::int16_t detect_driver = 0;
// Room for this many installed drivers.
inline constexpr int max_installed_drivers = 10;

using DetectRoutine = std::int16_t (*)();

// Registers a driver by name (1..8 letters, digits or '_') with its detect
// routine; returns its number, 1 upward in order of installation (the same
// number again for a name already installed), or grError.
std::int16_t installuserdriver(std::string_view name, DetectRoutine detect);
// driver 0: ask the detect routines in order of installation, take the
// first that answers 0 or more as the mode; otherwise `driver` is a number
// from installuserdriver and `mode` its mode. Loads <path>/<NAME>.BGI
// ("" = current folder), switches to the video mode it names and writes
// the driver and mode used back; on failure only graphresult changes.
void initgraph(std::int16_t& driver, std::int16_t& mode, std::string_view path);
// The last error since the previous call (0 if none); reading resets it.
std::int16_t graphresult();
// Back to the text mode that was on before initgraph; frees the driver.
void closegraph();

// The largest x and y of the open mode (width - 1, height - 1); -1 if closed.
std::int16_t getmaxx();
std::int16_t getmaxy();
// The colour of later line and outtextxy; after initgraph the mode's
// highest colour.
void setcolor(std::int16_t color);
// Bresenham line, one pixel wide, both end points drawn, pixels replaced.
void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2);
// One 8x8 cell per byte, left to right from (x, y); only set pixels drawn.
void outtextxy(std::int16_t x, std::int16_t y, std::string_view text);
// One pixel, if it lies on the screen.
void putpixel(std::int16_t x, std::int16_t y, std::int16_t color);

// Closes the graph if open and forgets every installed driver, the colour
// and the error: the state of a fresh program. Part of the machine's reset,
// so that a program run again in the same process (the reel's next program,
// the core's restart) starts from power-on.
void reset_graphics_library();

} // namespace pc
