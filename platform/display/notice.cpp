/*
 * Draws a line of text in a padded box by mapping each screen pixel back to its font pixel, so
 * scaling and clipping need no intermediate buffer.
 */
#include "notice.h"

#include "bgi_font.h"

#include <algorithm>
#include <cstring>

namespace pc::notice {

Place place(int area_x, int area_y, int area_width, int area_height) {
    // Whole factors only: a 1000 x 700 area gives 3 and 3, so the box starts 12 pixels in.
    const int kx = std::max(1, area_width / 320), ky = std::max(1, area_height / 200);
    return {area_x + margin * kx, area_y + margin * ky, kx, ky};
}

Size box_size(std::string_view text) {
    return {static_cast<int>(text.size()) * glyph_size + 2 * padding, glyph_size + 2 * padding};
}

void draw(std::string_view text, const Target& target, int x, int y, int kx, int ky,
          std::uint32_t ink, std::uint32_t paper) {
    const Size box = box_size(text);
    // Font pixel (column, row) of the box: ink where the glyph has a pixel.
    auto inked = [&](int column, int row) {
        const int cx = column - padding, cy = row - padding;
        // Negative cx must go before the division, which truncates towards zero: -1 would land in
        // the first glyph.
        if (cx < 0 || cy < 0 || cy >= glyph_size) return false;
        const auto at = static_cast<std::size_t>(cx / glyph_size);
        if (at >= text.size()) return false;
        return glyph_pixel(font8x8[static_cast<unsigned char>(text[at])], cx % glyph_size, cy);
    };
    // Only the loop bounds are clipped; font pixels still count from x and y, so a cut box keeps
    // its scale.
    const int left = std::max(x, 0), right = std::min(x + box.width * kx, target.width);
    const int top = std::max(y, 0), bottom = std::min(y + box.height * ky, target.height);
    for (int sy = top; sy < bottom; ++sy) {
        auto* row = reinterpret_cast<std::uint32_t*>(
            target.pixels + static_cast<std::ptrdiff_t>(sy) * target.pitch);
        const int font_row = (sy - y) / ky;
        for (int sx = left; sx < right; ++sx)
            row[sx] = inked((sx - x) / kx, font_row) ? ink : paper;
    }
}

} // namespace pc::notice
