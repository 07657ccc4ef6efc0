// A short notice over the picture (a screenshot saved, a capture started or
// stopped, Pause): one line in the PC's own 8x8 font, light on a dark box.
// A back end draws it over what it shows, never into the PC's framebuffer,
// so no recording or screenshot holds it.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::notice {

// How long a notice stays up.
inline constexpr std::uint64_t shown_ms = 2000;
// Font pixels between the box's edge and the text, and between the box and
// the picture's top left corner.
inline constexpr int padding = 2, margin = 4;

// What stays over the picture while the PC is paused, once the notice that
// said so has gone: in fullscreen nothing else shows that the PC is held.
inline constexpr std::string_view paused_mark = "||";

// Where a notice goes over the picture's area (x, y, width, height, in
// screen pixels): its box's top left corner, `margin` font pixels in, and
// each font pixel as large as a picture pixel of 320 x 200, but at least
// one screen pixel, also in a window smaller than the picture.
struct Place {
    int x, y, kx, ky;
};
Place place(int area_x, int area_y, int area_width, int area_height);

// The box around `text`, in font pixels.
struct Size {
    int width, height;
};
Size box_size(std::string_view text);

// Where to draw: 32-bit pixels with `pitch` bytes a row, `width` x `height`
// of them; the box goes at (x, y), each font pixel kx x ky, cut at the edges.
struct Target {
    std::uint8_t* pixels;
    int pitch, width, height;
};
void draw(std::string_view text, const Target& target, int x, int y, int kx, int ky,
          std::uint32_t ink, std::uint32_t paper);

} // namespace pc::notice
