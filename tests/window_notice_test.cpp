// The notice over the window's picture: the text in the PC's 8x8 font as
// the font's grids show it, each font pixel kx x ky, on its box, cut at the
// edges of what it is drawn on.
#include "notice.h"

#include "glyph_grids.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr std::uint32_t ink = 0x00FFFFFFu, paper = 0x00000001u, untouched = 0xABABABABu;

struct Canvas {
    int width, height;
    std::vector<std::uint32_t> pixels;
    Canvas(int w, int h)
        : width(w), height(h), pixels(static_cast<std::size_t>(w * h), untouched) {}
    pc::notice::Target target() {
        return {reinterpret_cast<std::uint8_t*>(pixels.data()), width * 4, width, height};
    }
    std::uint32_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
};

// What the box holds at font pixel (column, row): 2 of padding, then the
// text's glyphs side by side.
std::uint32_t expected(const std::string& text, int column, int row) {
    const int cx = column - pc::notice::padding, cy = row - pc::notice::padding;
    if (cx < 0 || cy < 0 || cy >= 8 || cx >= 8 * static_cast<int>(text.size())) return paper;
    const auto code = static_cast<unsigned char>(text[static_cast<std::size_t>(cx / 8)]);
    return test::glyph_grid_pixel(code, cx % 8, cy) ? ink : paper;
}

TEST(WindowNotice, TheTextInThePcsFontOnItsBox) {
    const std::string text = "Wait:pic";
    const int kx = 3, ky = 2, x0 = 7, y0 = 5;
    const pc::notice::Size size = pc::notice::box_size(text);
    EXPECT_EQ(size.width, 8 * 8 + 4);
    EXPECT_EQ(size.height, 12);
    Canvas c(200, 40);
    pc::notice::draw(text, c.target(), x0, y0, kx, ky, ink, paper);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            const bool inside =
                x >= x0 && x < x0 + size.width * kx && y >= y0 && y < y0 + size.height * ky;
            ASSERT_EQ(c.at(x, y), inside ? expected(text, (x - x0) / kx, (y - y0) / ky) : untouched)
                << x << "," << y;
        }
}

TEST(WindowNotice, ABoxLargerThanTheTargetIsCutAtItsEdges) {
    Canvas c(30, 9);
    pc::notice::draw("Wait", c.target(), 20, 3, 2, 2, ink, paper);
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x)
            ASSERT_EQ(c.at(x, y),
                      x >= 20 && y >= 3 ? expected("Wait", (x - 20) / 2, (y - 3) / 2) : untouched)
                << x << "," << y;
}

// A notice's place: `margin` (4) font pixels in from the area's top left
// corner, each font pixel a picture pixel (the area's width / 320, height /
// 200, whole screen pixels), and never less than one screen pixel: a window
// smaller than the picture still shows its notices, drawn in full where
// they fit.
TEST(WindowNotice, PlacedAtPicturePixelsAndNeverVanishingInASmallWindow) {
    struct Case {
        int x, y, width, height;
        pc::notice::Place place;
    };
    const Case cases[] = {
        {0, 0, 960, 720, {12, 12, 3, 3}}, {160, 0, 1600, 1200, {180, 24, 5, 6}},
        {0, 0, 319, 239, {4, 4, 1, 1}},   {7, 9, 240, 180, {11, 13, 1, 1}},
        {0, 0, 1, 1, {4, 4, 1, 1}},       {0, 100, 640, 399, {8, 104, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        const pc::notice::Place p = pc::notice::place(c.x, c.y, c.width, c.height);
        EXPECT_EQ(p.x, c.place.x);
        EXPECT_EQ(p.y, c.place.y);
        EXPECT_EQ(p.kx, c.place.kx);
        EXPECT_EQ(p.ky, c.place.ky);
    }
    // In a 240 x 180 window a notice shows whole, and so does the paused mark.
    for (const std::string& text :
         {std::string("Wait:pic"), std::string(pc::notice::paused_mark)}) {
        Canvas c(240, 180);
        const pc::notice::Place p = pc::notice::place(0, 0, 240, 180);
        pc::notice::draw(text, c.target(), p.x, p.y, p.kx, p.ky, ink, paper);
        const pc::notice::Size size = pc::notice::box_size(text);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x)
                ASSERT_EQ(c.at(p.x + x, p.y + y), expected(text, x, y))
                    << text << " " << x << "," << y;
    }
}

} // namespace
