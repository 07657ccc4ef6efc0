// The terminal picture: where it sits for several terminal sizes, and the
// bytes of each frame, read back through a small terminal model.
#include "display_terminal.h"
#include "terminal_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using pc::terminal::ColourMode;
using pc::terminal::fit_picture;
using pc::terminal::FrameEncoder;
using pc::terminal::Layout;
using test::Screen;

TEST(TerminalLayout, FitsA4To3PictureCentred) {
    struct Case {
        int columns, rows;
        Layout expected;
    };
    const Case cases[] = {
        {80, 25, {80, 25, 7, 0, 66, 25}},
        {80, 24, {80, 24, 8, 0, 64, 24}},
        {200, 60, {200, 60, 20, 0, 160, 60}},
        {320, 200, {320, 200, 0, 40, 320, 120}},
        {40, 100, {40, 100, 0, 42, 40, 15}},
        {1, 1, {1, 1, 0, 0, 1, 1}},
        {0, 0, {1, 1, 0, 0, 1, 1}},
        // Past four cells a pixel the picture grows no more.
        {2000, 1000, {2000, 1000, 360, 260, 1280, 480}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fit_picture(c.columns, c.rows), c.expected) << c.columns << "x" << c.rows;
}

TEST(TerminalLayout, EverySizeFillsOneSideKeepsTheAspectAndCentres) {
    for (int columns = 2; columns <= 300; columns += 7) {
        for (int rows = 2; rows <= 120; rows += 5) {
            Layout l = fit_picture(columns, rows);
            SCOPED_TRACE(testing::Message() << columns << "x" << rows);
            ASSERT_LE(l.left + l.width, columns);
            ASSERT_LE(l.top + l.height, rows);
            EXPECT_TRUE(l.width == columns || l.height == rows);
            // width / (2 * height) = 4 / 3, to within a cell
            EXPECT_LE(std::abs(3 * l.width - 8 * l.height), 8);
            EXPECT_LE(std::abs((columns - l.width) - 2 * l.left), 1);
            EXPECT_LE(std::abs((rows - l.height) - 2 * l.top), 1);
        }
    }
}

TEST(TerminalColours, ColourModeFromColorterm) {
    EXPECT_EQ(pc::terminal::colour_mode_for("truecolor"), ColourMode::true_colour);
    EXPECT_EQ(pc::terminal::colour_mode_for("24bit"), ColourMode::true_colour);
    EXPECT_EQ(pc::terminal::colour_mode_for(nullptr), ColourMode::xterm256);
    EXPECT_EQ(pc::terminal::colour_mode_for(""), ColourMode::xterm256);
    EXPECT_EQ(pc::terminal::colour_mode_for("yes"), ColourMode::xterm256);
}

// The xterm colours 16..255 as the terminal shows them.
std::array<int, 3> xterm_rgb(int index) {
    if (index >= 232) {
        int v = 8 + 10 * (index - 232);
        return {v, v, v};
    }
    constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
    int i = index - 16;
    return {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
}

int distance(std::array<int, 3> a, int r, int g, int b) {
    return (a[0] - r) * (a[0] - r) + (a[1] - g) * (a[1] - g) + (a[2] - b) * (a[2] - b);
}

TEST(TerminalColours, Nearest256ColourIsTheClosestOfCubeAndGreys) {
    EXPECT_EQ(pc::terminal::nearest_xterm256(0, 0, 0), 16);
    EXPECT_EQ(pc::terminal::nearest_xterm256(255, 255, 255), 231);
    EXPECT_EQ(pc::terminal::nearest_xterm256(255, 0, 0), 196);
    EXPECT_EQ(pc::terminal::nearest_xterm256(128, 128, 128), 244);
    EXPECT_EQ(pc::terminal::nearest_xterm256(95, 135, 175), 67);
    // Every DAC colour on a lattice: no entry is closer than the one chosen.
    for (int r6 = 0; r6 < 64; r6 += 3)
        for (int g6 = 0; g6 < 64; g6 += 3)
            for (int b6 = 0; b6 < 64; b6 += 3) {
                auto r = pc::dac_to_8bit(static_cast<std::uint8_t>(r6));
                auto g = pc::dac_to_8bit(static_cast<std::uint8_t>(g6));
                auto b = pc::dac_to_8bit(static_cast<std::uint8_t>(b6));
                int chosen = distance(xterm_rgb(pc::terminal::nearest_xterm256(r, g, b)), r, g, b);
                for (int i = 16; i < 256; ++i)
                    ASSERT_LE(chosen, distance(xterm_rgb(i), r, g, b))
                        << r6 << "," << g6 << "," << b6;
            }
}

struct Picture {
    std::array<std::uint8_t, pc::framebuffer_size> pixels{};
    pc::Palette palette{};
    std::uint8_t& at(int x, int y) { return pixels[static_cast<std::size_t>(y * 320 + x)]; }
};

// An 8 x 6 grid of blocks, each its own palette entry (1 + column + 8 * row),
// with distinct red, green and blue in every entry.
std::unique_ptr<Picture> block_picture() {
    auto p = std::make_unique<Picture>();
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            p->at(x, y) = static_cast<std::uint8_t>(1 + x / 40 + 8 * (y * 6 / 200));
    for (int i = 0; i < 256; ++i)
        p->palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                                   static_cast<std::uint8_t>(63 - i % 64),
                                                   static_cast<std::uint8_t>(i * 7 % 64)};
    return p;
}

std::uint32_t rgb(const pc::Rgb6& c) {
    return std::uint32_t{pc::dac_to_8bit(c.r)} << 16 | std::uint32_t{pc::dac_to_8bit(c.g)} << 8 |
           pc::dac_to_8bit(c.b);
}

std::uint32_t code(ColourMode mode, const pc::Rgb6& c) {
    if (mode == ColourMode::true_colour) return rgb(c);
    return pc::terminal::nearest_xterm256(pc::dac_to_8bit(c.r), pc::dac_to_8bit(c.g),
                                          pc::dac_to_8bit(c.b));
}

// A 20 x 3 terminal: the picture is 8 x 3 cells at column 6, one cell per
// block column and one per two block rows.
constexpr int columns = 20, rows = 3, left = 6;

void expect_blocks(const Screen& screen, const Picture& p, ColourMode mode) {
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < columns; ++x) {
            SCOPED_TRACE(testing::Message() << "cell " << x << "," << y);
            const auto& cell = screen.at(x, y);
            if (x < left || x >= left + 8) {
                EXPECT_EQ(cell, Screen::Cell{}) << "outside the picture";
                continue;
            }
            int bx = x - left;
            EXPECT_EQ(cell.ch, "\xE2\x96\x80");
            EXPECT_EQ(cell.foreground,
                      code(mode, p.palette[static_cast<std::size_t>(1 + bx + 8 * (2 * y))]));
            EXPECT_EQ(cell.background,
                      code(mode, p.palette[static_cast<std::size_t>(1 + bx + 8 * (2 * y + 1))]));
        }
}

TEST(TerminalFrame, FirstFrameClearsThenDrawsEveryCellInHalfBlocks) {
    for (ColourMode mode : {ColourMode::true_colour, ColourMode::xterm256}) {
        auto p = block_picture();
        FrameEncoder encoder(mode);
        encoder.set_layout(fit_picture(columns, rows));
        Screen screen(columns, rows);
        screen.apply(encoder.encode(p->pixels, p->palette));
        EXPECT_EQ(screen.clears, 1);
        expect_blocks(screen, *p, mode);
        // Cells follow each other along a row: one cursor move a row.
        EXPECT_EQ(screen.absolute_moves, rows);
    }
}

TEST(TerminalFrame, UnchangedFrameSendsNothing) {
    auto p = block_picture();
    FrameEncoder encoder(ColourMode::true_colour);
    encoder.set_layout(fit_picture(columns, rows));
    EXPECT_FALSE(encoder.encode(p->pixels, p->palette).empty());
    EXPECT_TRUE(encoder.encode(p->pixels, p->palette).empty());
    // A pixel between the sampled ones changes nothing shown either.
    p->at(0, 0) = 200;
    EXPECT_TRUE(encoder.encode(p->pixels, p->palette).empty());
}

TEST(TerminalFrame, OnlyChangedCellsAreRedrawn) {
    auto p = block_picture();
    FrameEncoder encoder(ColourMode::true_colour);
    encoder.set_layout(fit_picture(columns, rows));
    Screen screen(columns, rows);
    screen.apply(encoder.encode(p->pixels, p->palette));

    // One palette entry: the one cell whose lower half uses it.
    p->palette[1 + 3 + 8 * 3] = {63, 0, 63};
    Screen second = screen;
    second.characters = 0;
    second.apply(encoder.encode(p->pixels, p->palette));
    EXPECT_EQ(second.characters, 1);
    EXPECT_EQ(second.clears, 1);
    expect_blocks(second, *p, ColourMode::true_colour);

    // Two blocks of one row: two cells, a move to each.
    for (int y = 67; y < 100; ++y) {
        for (int x = 0; x < 40; ++x) p->at(x, y) = 60;
        for (int x = 280; x < 320; ++x) p->at(x, y) = 61;
    }
    Screen third = second;
    third.characters = third.absolute_moves = 0;
    third.apply(encoder.encode(p->pixels, p->palette));
    EXPECT_EQ(third.characters, 2);
    EXPECT_EQ(third.at(left, 1).foreground, rgb(p->palette[60]));
    EXPECT_EQ(third.at(left + 7, 1).foreground, rgb(p->palette[61]));
}

TEST(TerminalFrame, OneColourCellIsABlankAndColoursAreSetOnlyOnChange) {
    auto p = block_picture();
    p->pixels.fill(5);
    FrameEncoder encoder(ColourMode::true_colour);
    encoder.set_layout(fit_picture(columns, rows));
    Screen screen(columns, rows);
    screen.apply(encoder.encode(p->pixels, p->palette));
    // The clear's reset, then one background for the whole picture.
    EXPECT_EQ(screen.colour_changes, 2);
    for (int y = 0; y < rows; ++y)
        for (int x = left; x < left + 8; ++x) {
            EXPECT_EQ(screen.at(x, y).ch, " ");
            EXPECT_EQ(screen.at(x, y).background, rgb(p->palette[5]));
        }
}

TEST(TerminalFrame, NewLayoutClearsAndRedrawsEverything) {
    auto p = block_picture();
    FrameEncoder encoder(ColourMode::true_colour);
    encoder.set_layout(fit_picture(columns, rows));
    encoder.encode(p->pixels, p->palette);
    encoder.set_layout(fit_picture(columns, rows)); // the same size: nothing new
    EXPECT_TRUE(encoder.encode(p->pixels, p->palette).empty());

    // 16 x 6 fills the terminal: cells at the right edge must not wrap.
    encoder.set_layout(fit_picture(16, 6));
    ASSERT_EQ(encoder.layout(), (Layout{16, 6, 0, 0, 16, 6}));
    Screen screen(16, 6);
    screen.apply(encoder.encode(p->pixels, p->palette));
    EXPECT_EQ(screen.clears, 1);
    EXPECT_EQ(screen.characters, 16 * 6);
    // Six cell rows over six block rows: every cell one colour, a blank.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 16; ++x) {
            EXPECT_EQ(screen.at(x, y).ch, " ");
            EXPECT_EQ(screen.at(x, y).background,
                      rgb(p->palette[static_cast<std::size_t>(1 + x / 2 + 8 * y)]));
        }
}

} // namespace
