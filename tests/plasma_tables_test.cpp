// The cosine table and the palette of the plasma.
#include "plasma.h"

#include "vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

namespace {

// The table is shared state that has to be built before it is read. cos_at masks the index to
// 0..255, which lets the tests below write i + 128 freely: for i = 200 that is 328, read as entry
// 72.
class PlasmaTable : public ::testing::Test {
  protected:
    void SetUp() override { plasma::build_plasma_table(); }
    static int cos_at(int i) { return plasma::cosine_table()[static_cast<std::size_t>(i & 255)]; }
};

// Every entry given by value: the first quarter, the approach to the
// trough, and the ends and crossings of the other quarters. 0 and 128 would
// be 256 and 0 without the clamp; 64 and 192 are the zero crossings, where
// only truncation toward zero gives 128 both ways.
TEST_F(PlasmaTable, KnownEntries) {
    // 65 values, not 64: the quarter is listed up to and including its zero crossing at entry 64.
    constexpr std::array<int, 65> first_quarter{
        255, 255, 255, 255, 255, 255, 254, 254, 253, 252, 252, 251, 250, 249, 248, 247, 246,
        245, 243, 242, 240, 239, 237, 236, 234, 232, 230, 228, 226, 224, 222, 220, 218, 216,
        213, 211, 209, 206, 204, 201, 199, 196, 193, 191, 188, 185, 182, 179, 176, 174, 171,
        168, 165, 162, 159, 156, 152, 149, 146, 143, 140, 137, 134, 131, 128};
    constexpr std::array<int, 17> entries_112_to_128{10, 9, 8, 7, 6, 5, 4, 4, 3,
                                                     2,  2, 1, 1, 1, 1, 1, 1};
    // These tie the remaining quarters to the first: 96 and 160 lie equally far from the trough at
    // 128 and share the value 38, and 38 is 256 minus the 218 of entry 32.
    constexpr std::array<std::pair<int, int>, 4> others{
        {{96, 38}, {160, 38}, {192, 128}, {255, 255}}};
    std::vector<std::pair<int, int>> known;
    for (int i = 0; i <= 64; ++i) known.emplace_back(i, first_quarter[static_cast<std::size_t>(i)]);
    for (int i = 112; i <= 128; ++i)
        known.emplace_back(i, entries_112_to_128[static_cast<std::size_t>(i - 112)]);
    known.insert(known.end(), others.begin(), others.end());
    for (auto [index, value] : known) EXPECT_EQ(cos_at(index), value) << "entry " << index;
}

TEST_F(PlasmaTable, HalfTurnApartEntriesSumTo256) {
    // The sum holds at the clamped ends too, since both are moved by one: entry 0 is 255 and entry
    // 128 is 1. At the crossings it is 128 + 128.
    for (int i = 0; i < 256; ++i) EXPECT_EQ(cos_at(i) + cos_at(i + 128), 256) << "entry " << i;
}

TEST_F(PlasmaTable, MirrorsAboutEntry128) {
    // The loop starts at 1 because entry 0 has no partner: 256 - 0 wraps back to 0 and would
    // compare the entry with itself.
    for (int i = 1; i < 256; ++i) EXPECT_EQ(cos_at(i), cos_at(256 - i)) << "entry " << i;
}

TEST_F(PlasmaTable, NoEntryIsZero) {
    // The check is for exactly 1, so it also fails if the trough is raised, not just if an entry
    // drops to zero.
    EXPECT_EQ(*std::min_element(plasma::cosine_table().begin(), plasma::cosine_table().end()), 1);
}

TEST(PlasmaPalette, CornerColoursEachStandTwiceInARow) {
    constexpr pc::Rgb6 magenta{63, 0, 63}, yellow{63, 63, 0}, cyan{0, 63, 63}, blue{0, 0, 63};
    // A run of 64 counts from 0 to 63 inclusive and ends on the colour the next one begins with,
    // hence the doubled entries such as 63 and 64. The magenta pair is 255 and 0, joined across
    // the wrap.
    constexpr std::array<std::pair<int, pc::Rgb6>, 8> corners{{{0, magenta},
                                                               {63, yellow},
                                                               {64, yellow},
                                                               {127, cyan},
                                                               {128, cyan},
                                                               {191, blue},
                                                               {192, blue},
                                                               {255, magenta}}};
    for (auto [index, colour] : corners)
        EXPECT_EQ(plasma::plasma_palette_entry(static_cast<std::uint8_t>(index)), colour)
            << "entry " << index;
}

TEST(PlasmaPalette, EntriesWithinEachRun) {
    // One entry well inside each run, with a distinct rising and falling part.
    constexpr std::array<std::pair<int, pc::Rgb6>, 4> inside{
        {{10, {63, 10, 53}}, {100, {27, 63, 36}}, {150, {0, 41, 63}}, {200, {8, 0, 63}}}};
    for (auto [index, colour] : inside)
        EXPECT_EQ(plasma::plasma_palette_entry(static_cast<std::uint8_t>(index)), colour)
            << "entry " << index;
}

TEST(PlasmaPalette, IsAClosedLoopWithNoSeam) {
    // Neighbouring entries, including 255 and 0, differ by at most one step
    // in each component, and no entry is black, white or beyond 6 bits.
    for (int index = 0; index < 256; ++index) {
        const pc::Rgb6 here = plasma::plasma_palette_entry(static_cast<std::uint8_t>(index));
        // The cast brings 256 back to 0, so the last pass compares entry 255 with entry 0 and
        // closes the loop.
        const pc::Rgb6 next = plasma::plasma_palette_entry(static_cast<std::uint8_t>(index + 1));
        EXPECT_LE(std::abs(here.r - next.r), 1) << "entries " << index << ", next";
        EXPECT_LE(std::abs(here.g - next.g), 1) << "entries " << index << ", next";
        EXPECT_LE(std::abs(here.b - next.b), 1) << "entries " << index << ", next";
        // One component at full strength rules out black, and the next check, that not all three
        // are, rules out white.
        EXPECT_TRUE(here.r == 63 || here.g == 63 || here.b == 63) << "entry " << index;
        EXPECT_FALSE(here.r == 63 && here.g == 63 && here.b == 63) << "entry " << index;
        EXPECT_LE(std::max({here.r, here.g, here.b}), 63) << "entry " << index;
    }
}

TEST(PlasmaPalette, WrittenToTheDacInFull) {
    pc::set_video_mode(pc::mode_graphics);
    plasma::write_plasma_palette();
    // The palette is read back from the DAC, so this covers the writing as well as the colours:
    // all 256 entries must arrive, each at its own index.
    const pc::Palette& dac = pc::dac_palette();
    for (int index = 0; index < 256; ++index)
        EXPECT_EQ(dac[static_cast<std::size_t>(index)],
                  plasma::plasma_palette_entry(static_cast<std::uint8_t>(index)))
            << "entry " << index;
    // Back to text mode, as the mode is shared with the tests that follow.
    pc::set_video_mode(pc::mode_text);
}

} // namespace
