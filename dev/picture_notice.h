// A one-line notice over the picture, in the PC's own 8x8 font: what the
// dev host says over the effect's last picture (a failed build, how the
// effect ended). Drawn into the 320x200 picture in two of its palette's
// colours, so that it scales with it; the window's own notices
// (platform/display/notice.h) are drawn over the scaled picture instead.
#pragma once

#include "vga.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace dev {

// At most this many characters fit the 320-pixel line.
inline constexpr int notice_columns = pc::screen_width / 8;
// The band the notice covers: the picture's last rows.
inline constexpr int notice_top = pc::screen_height - 10;

// The palette entries the notice is drawn in: the brightest for the
// letters, the darkest for the band behind them (the lowest index of equals).
struct NoticeColours {
    std::uint8_t letters, band;
};
NoticeColours notice_colours(const pc::Palette& palette);

// Covers rows notice_top.. with the band and writes `text` centred on it,
// cut to notice_columns characters.
void draw_notice(std::span<std::uint8_t, pc::framebuffer_size> pixels, const pc::Palette& palette,
                 std::string_view text);

} // namespace dev
