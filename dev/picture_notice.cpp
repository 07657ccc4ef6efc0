/*
 * Draws a text notice over the bottom rows of a 256-colour picture, changing both its pixels and
 * its palette in place. The text is first broken into lines, whose number decides how many rows
 * the band covers. Two palette entries are then picked from the rows that stay visible, the pixels
 * there that used them move to the nearest other colours, and only then do the entries take the
 * notice's own colours. The band is filled last and the glyphs are set over it.
 */
#include "picture_notice.h"

#include "bgi_font.h"

#include <algorithm>
#include <array>
#include <limits>

namespace dev {

namespace {

// Squared, since it only serves to compare: the root would not change which entry is nearest.
int distance(const pc::Rgb6& a, const pc::Rgb6& b) {
    const int r = a.r - b.r, g = a.g - b.g, bl = a.b - b.b;
    return r * r + g * g + bl * bl;
}

// The entry nearest in colour to `entry`, other than the two the notice takes.
std::uint8_t nearest_other(const pc::Palette& palette, std::uint8_t entry, NoticeEntries taken) {
    std::size_t best = 0;
    int best_distance = std::numeric_limits<int>::max();
    for (std::size_t i = 0; i < palette.size(); ++i) {
        if (i == taken.letters || i == taken.band) continue;
        const int d = distance(palette[i], palette[entry]);
        // Strictly less, so of equally near entries the lowest index wins.
        if (d < best_distance) {
            best = i;
            best_distance = d;
        }
    }
    return static_cast<std::uint8_t>(best);
}

} // namespace

// Empty lines in the text give no line here, so an empty text, or one of newlines alone, returns
// an empty list.
std::vector<std::string> notice_lines(std::string_view text) {
    std::vector<std::string> lines;
    const auto columns = static_cast<std::size_t>(notice_columns);
    bool cut_short = false;
    // Each line of the text, broken at spaces where it is too long.
    for (std::size_t at = 0; at <= text.size() && !cut_short;) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        std::string_view rest = text.substr(at, end - at);
        at = end + 1;
        while (!rest.empty()) {
            if (lines.size() == notice_most_lines) {
                cut_short = true;
                break;
            }
            std::size_t cut = rest.size();
            if (cut > columns) {
                // The search includes the position just past the last column, so words that fill
                // the line exactly stay whole: with 10 columns, "abcde fghi jk" is cut at 10 into
                // "abcde fghi" and "jk". A space at 0 is refused because a cut of 0 would take
                // nothing off `rest`.
                const std::size_t space = rest.rfind(' ', columns);
                cut = space != std::string_view::npos && space > 0 ? space : columns;
            }
            lines.emplace_back(rest.substr(0, cut));
            rest.remove_prefix(cut);
            while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
        }
        if (!rest.empty()) cut_short = true;
    }
    if (cut_short) {
        std::string& last = lines.back();
        // The dots replace the end of a full line, so that it stays within the columns; a shorter
        // line keeps more of its text.
        last = last.substr(0, std::min(last.size(), columns - 3)) + "...";
    }
    return lines;
}

NoticeEntries notice_entries(std::span<const std::uint8_t, pc::framebuffer_size> pixels, int top) {
    std::array<std::size_t, 256> uses{};
    // Only the rows above `top` count, as the band covers the rest.
    for (std::size_t i = 0; i < static_cast<std::size_t>(top * pc::screen_width); ++i)
        ++uses[pixels[i]];
    // The least used, then the next: from the top index down, so that equals
    // go to the higher index.
    auto least = [&](int skip) {
        int best = -1;
        for (int i = 255; i >= 0; --i)
            if (i != skip && (best < 0 || uses[static_cast<std::size_t>(i)] <
                                              uses[static_cast<std::size_t>(best)]))
                best = i;
        return best;
    };
    // In a picture that uses only entries 0 to 15, this gives 255 and 254, and no pixel has to
    // change.
    const int letters = least(-1), band = least(letters);
    return {static_cast<std::uint8_t>(letters), static_cast<std::uint8_t>(band)};
}

void draw_notice(std::span<std::uint8_t, pc::framebuffer_size> pixels, pc::Palette& palette,
                 std::string_view text) {
    const std::vector<std::string> lines = notice_lines(text);
    if (lines.empty()) return;
    const int top = pc::screen_height - static_cast<int>(lines.size()) * notice_line_height;
    const NoticeEntries taken = notice_entries(pixels, top);
    // The picture above keeps its look without the two entries.
    std::array<std::uint8_t, 256> instead{};
    for (std::size_t i = 0; i < instead.size(); ++i) instead[i] = static_cast<std::uint8_t>(i);
    // Looked up while the palette still holds the picture's own colours, so this must come before
    // the two entries are overwritten.
    instead[taken.letters] = nearest_other(palette, taken.letters, taken);
    instead[taken.band] = nearest_other(palette, taken.band, taken);
    std::for_each(pixels.begin(), pixels.begin() + top * pc::screen_width,
                  [&](std::uint8_t& p) { p = instead[p]; });
    palette[taken.letters] = notice_letters;
    palette[taken.band] = notice_band;

    std::fill(pixels.begin() + top * pc::screen_width, pixels.end(), taken.band);
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string& line = lines[n];
        // Centres the line: 10 characters of 8 pixels on a 320-pixel row start at (320 - 80) / 2 =
        // 120.
        const int left = (pc::screen_width - static_cast<int>(line.size()) * pc::glyph_size) / 2;
        const int row0 = top + static_cast<int>(n) * notice_line_height + 1;
        for (std::size_t k = 0; k < line.size(); ++k) {
            // Through an unsigned byte, since a plain char may be negative from 128 up and would
            // index before the font.
            const pc::Glyph& glyph = pc::font8x8[static_cast<std::uint8_t>(line[k])];
            for (int row = 0; row < pc::glyph_size; ++row)
                for (int column = 0; column < pc::glyph_size; ++column)
                    if (pc::glyph_pixel(glyph, column, row))
                        pixels[static_cast<std::size_t>((row0 + row) * pc::screen_width + left +
                                                        static_cast<int>(k) * 8 + column)] =
                            taken.letters;
        }
    }
}

} // namespace dev
