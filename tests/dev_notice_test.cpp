// The dev host's notice: a band over the picture's last ten rows in the
// palette's darkest entry, the text centred on it in the brightest, in the
// PC's 8x8 font, the rest of the picture untouched.
#include "bgi_font.h"
#include "picture_notice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>

namespace {

pc::Palette grey_palette() {
    pc::Palette p{};
    for (std::size_t i = 0; i < p.size(); ++i) p[i] = {30, 30, 30};
    p[7] = {63, 63, 63}; // brightest
    p[9] = {63, 63, 63}; // as bright, but later: not chosen
    p[3] = {0, 0, 1};    // darkest
    return p;
}

TEST(DevNotice, ColoursAreTheBrightestAndDarkestEntriesLowestFirst) {
    const auto c = dev::notice_colours(grey_palette());
    EXPECT_EQ(c.letters, 7);
    EXPECT_EQ(c.band, 3);
    // Green weighs most: a pure green is brighter than a pure red of the same level.
    pc::Palette p{};
    p[1] = {63, 0, 0};
    p[2] = {0, 63, 0};
    EXPECT_EQ(dev::notice_colours(p).letters, 2);
    EXPECT_EQ(dev::notice_colours(p).band, 0);
}

TEST(DevNotice, TextIsCentredOnTheBandAndTheRestIsUntouched) {
    std::array<std::uint8_t, pc::framebuffer_size> pixels;
    pixels.fill(42);
    const std::string text = "Ab";
    dev::draw_notice(pixels, grey_palette(), text);
    const int left = 160 - 8; // two cells of 8 pixels, centred on 320
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            std::uint8_t expected = 42;
            if (y >= 190) {
                expected = 3;
                const int cell = (x - left) / 8, row = y - 191;
                if (x >= left && cell < 2 && row >= 0 && row < 8 &&
                    ((pc::font8x8[static_cast<std::uint8_t>(text[static_cast<std::size_t>(cell)])]
                                 [static_cast<std::size_t>(row)] >>
                      (7 - (x - left) % 8)) &
                     1) != 0)
                    expected = 7;
            }
            ASSERT_EQ(pixels[static_cast<std::size_t>(y * 320 + x)], expected) << x << "," << y;
        }
}

TEST(DevNotice, ALongTextIsCutToFortyCharacters) {
    std::array<std::uint8_t, pc::framebuffer_size> pixels{};
    const std::string text(60, 'W');
    dev::draw_notice(pixels, grey_palette(), text);
    std::array<std::uint8_t, pc::framebuffer_size> forty{};
    dev::draw_notice(forty, grey_palette(), text.substr(0, 40));
    EXPECT_EQ(pixels, forty);
    EXPECT_EQ(dev::notice_columns, 40);
}

} // namespace
