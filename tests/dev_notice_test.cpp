// The dev session's notice: bands over the picture's last rows, ten a line, in
// black, the text centred on each in white, in the PC's 8x8 font, whatever
// the palette; the rest of the picture looks as it did.
#include "bgi_font.h"
#include "picture_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace {

using Pixels = std::array<std::uint8_t, pc::framebuffer_size>;
constexpr pc::Rgb6 white{63, 63, 63}, black{0, 0, 0};

// Whether the font's glyph for `c` has its pixel (x, y) set: bit 7 is the left.
bool glyph_bit(char c, int x, int y) {
    return ((pc::font8x8[static_cast<std::uint8_t>(c)][static_cast<std::size_t>(y)] >> (7 - x)) &
            1) != 0;
}

// The colour pixel (x, y) shows.
pc::Rgb6 shown(const Pixels& pixels, const pc::Palette& palette, int x, int y) {
    return palette[pixels[static_cast<std::size_t>(y * 320 + x)]];
}

// The colour the notice of `lines` puts at (x, y) of its bands, which start at `top`.
pc::Rgb6 notice_colour(const std::vector<std::string>& lines, int top, int x, int y) {
    const auto n = static_cast<std::size_t>((y - top) / 10);
    const std::string& line = lines[n];
    const int left = 160 - static_cast<int>(line.size()) * 4;
    const int row = (y - top) % 10 - 1, cell = (x - left) / 8;
    const bool letter = x >= left && cell < static_cast<int>(line.size()) && row >= 0 && row < 8 &&
                        glyph_bit(line[static_cast<std::size_t>(cell)], (x - left) % 8, row);
    return letter ? white : black;
}

void expect_notice(const Pixels& pixels, const pc::Palette& palette,
                   const std::vector<std::string>& lines) {
    const int top = 200 - 10 * static_cast<int>(lines.size());
    for (int y = top; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(shown(pixels, palette, x, y), notice_colour(lines, top, x, y))
                << x << "," << y;
}

TEST(DevNotice, ReadsOverAnyPalette) {
    // No palette yet (all black), one hue, and a full one.
    pc::Palette dark{}, blues{}, full{};
    for (std::size_t i = 0; i < 256; ++i) {
        blues[i] = {0, 0, static_cast<std::uint8_t>(i / 8 + 20)};
        full[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                   static_cast<std::uint8_t>(63 - i % 64)};
    }
    for (const pc::Palette& original : {dark, blues, full}) {
        Pixels pixels{};
        for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i);
        pc::Palette palette = original;
        dev::draw_notice(pixels, palette, "Ab");
        expect_notice(pixels, palette, {"Ab"});
    }
}

TEST(DevNotice, ThePictureAboveLooksAsItDid) {
    // Every entry used above the band, two of them (17 and 200) rarely.
    pc::Palette original{};
    for (std::size_t i = 0; i < 256; ++i)
        original[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>(i / 4),
                       static_cast<std::uint8_t>((i * 7) % 64)};
    Pixels before{};
    for (std::size_t i = 0; i < before.size(); ++i) {
        auto entry = static_cast<std::uint8_t>(i % 256);
        if (entry == 17 || entry == 200) entry = static_cast<std::uint8_t>(entry + 1);
        before[i] = entry;
    }
    before[5] = 17;
    before[7] = 200;
    before[9] = 200;
    Pixels pixels = before;
    pc::Palette palette = original;
    dev::draw_notice(pixels, palette, "x");
    // The nearest colour to `c` among the entries but 17 and 200, found here by hand.
    auto nearest = [&](const pc::Rgb6& c) {
        int best = -1, best_d = 1 << 30;
        for (int i = 0; i < 256; ++i) {
            if (i == 17 || i == 200) continue;
            const pc::Rgb6& o = original[static_cast<std::size_t>(i)];
            const int d =
                (o.r - c.r) * (o.r - c.r) + (o.g - c.g) * (o.g - c.g) + (o.b - c.b) * (o.b - c.b);
            if (d < best_d) best = i, best_d = d;
        }
        return original[static_cast<std::size_t>(best)];
    };
    for (int y = 0; y < 190; ++y)
        for (int x = 0; x < 320; ++x) {
            const std::uint8_t entry = before[static_cast<std::size_t>(y * 320 + x)];
            const pc::Rgb6 expected =
                entry == 17 || entry == 200 ? nearest(original[entry]) : original[entry];
            ASSERT_EQ(shown(pixels, palette, x, y), expected) << x << "," << y;
        }
    expect_notice(pixels, palette, {"x"});
}

TEST(DevNotice, LongTextIsBrokenAtSpacesIntoThreeLinesAtMost) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string w40(40, 'W');
    const std::vector<Case> cases{
        {"short", {"short"}},
        {"", {}},
        {w40, {w40}},
        {w40 + "W", {w40, "W"}},
        {"effect.cpp:12: 'colour' was not declared in this scope",
         {"effect.cpp:12: 'colour' was not declared", "in this scope"}},
        {"first\nsecond", {"first", "second"}},
        {w40 + w40 + w40 + "more", {w40, w40, std::string(37, 'W') + "..."}},
        {"a\nb\nc\nd", {"a", "b", "c..."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(dev::notice_lines(c.text), c.lines) << c.text;
        for (const std::string& line : dev::notice_lines(c.text)) EXPECT_LE(line.size(), 40u);
    }
    Pixels pixels{};
    pc::Palette palette{};
    dev::draw_notice(pixels, palette, "effect.cpp:12: 'colour' was not declared in this scope");
    expect_notice(pixels, palette, {"effect.cpp:12: 'colour' was not declared", "in this scope"});
}

} // namespace
