// A notice over the picture, in the PC's own 8x8 font: what the dev session
// says over the effect's last picture (a failed build and its first error,
// how the effect ended, that it hangs). Drawn into the 320x200 picture, so
// that it scales with it, in fixed colours that read over any palette; the
// window's own notices (platform/display/notice.h) are drawn over the
// scaled picture instead.
#pragma once

#include "vga.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dev {

// Characters a line: 40 fit the 320-pixel picture.
inline constexpr int notice_columns = pc::screen_width / 8;
// At most this many lines, each a band of notice_line_height rows at the
// picture's foot; the text is broken at its newlines and, where a line is
// too long, at spaces; what does not fit ends in "...".
inline constexpr int notice_most_lines = 3;
inline constexpr int notice_line_height = 10;
// The colours: white letters on black, whatever the palette.
inline constexpr pc::Rgb6 notice_letters{63, 63, 63}, notice_band{0, 0, 0};

// `text` as the notice's lines.
std::vector<std::string> notice_lines(std::string_view text);

// The two palette entries the notice takes: the ones the picture above the
// notice's `top` row uses least (the higher index of equals first).
struct NoticeEntries {
    std::uint8_t letters, band;
};
NoticeEntries notice_entries(std::span<const std::uint8_t, pc::framebuffer_size> pixels, int top);

// Covers the picture's last rows with the band and writes the lines centred
// on it. The two entries of notice_entries become the notice's colours;
// pixels above the band that used them take the palette's nearest other
// colour, so that the rest of the picture looks as it did.
void draw_notice(std::span<std::uint8_t, pc::framebuffer_size> pixels, pc::Palette& palette,
                 std::string_view text);

} // namespace dev
