#include "picture_notice.h"

#include "bgi_font.h"

#include <algorithm>

namespace dev {

namespace {

// Rec. 601 weights on the DAC's 6-bit components.
int brightness(const pc::Rgb6& c) {
    return 299 * c.r + 587 * c.g + 114 * c.b;
}

} // namespace

NoticeColours notice_colours(const pc::Palette& palette) {
    std::size_t brightest = 0, darkest = 0;
    for (std::size_t i = 1; i < palette.size(); ++i) {
        if (brightness(palette[i]) > brightness(palette[brightest])) brightest = i;
        if (brightness(palette[i]) < brightness(palette[darkest])) darkest = i;
    }
    return {static_cast<std::uint8_t>(brightest), static_cast<std::uint8_t>(darkest)};
}

void draw_notice(std::span<std::uint8_t, pc::framebuffer_size> pixels, const pc::Palette& palette,
                 std::string_view text) {
    const NoticeColours colours = notice_colours(palette);
    std::fill(pixels.begin() + notice_top * pc::screen_width, pixels.end(), colours.band);
    text = text.substr(0, notice_columns);
    const int left = (pc::screen_width - static_cast<int>(text.size()) * pc::glyph_size) / 2;
    for (std::size_t k = 0; k < text.size(); ++k) {
        const pc::Glyph& glyph = pc::font8x8[static_cast<std::uint8_t>(text[k])];
        for (int row = 0; row < pc::glyph_size; ++row)
            for (int column = 0; column < pc::glyph_size; ++column)
                if (pc::glyph_pixel(glyph, column, row))
                    pixels[static_cast<std::size_t>((notice_top + 1 + row) * pc::screen_width +
                                                    left + static_cast<int>(k) * 8 + column)] =
                        colours.letters;
    }
}

} // namespace dev
