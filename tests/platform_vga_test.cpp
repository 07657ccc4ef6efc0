/*
 * Checks an emulated PC display and the helpers around it: palette ports, video mode switches,
 * retrace timing, random numbers, 16-bit arithmetic and the enlargement of cell fields to a 320 by
 * 200 screen. The palette, the framebuffer, the video mode and the random state are shared by the
 * whole process. Tests that depend on them therefore set the index, mode or seed first and do not
 * rely on what an earlier test left. Expected values are mostly written out by hand or come from a
 * second, simpler calculation, such as the reference generator.
 */
#include "direct_mode.h"
#include "isa.h"
#include "random.h"
#include "random_kernels.h"
#include "reference_random.h"
#include "retrace_clock.h"
#include "vga.h"
#include "wrap16.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

namespace {

TEST(Dac, ComponentsAreSixBitsAndTheIndexStepsAfterEveryThird) {
    pc::port_out(pc::port_dac_write_index, 254);
    // Nine bytes fill three entries starting at 254. Only the low six bits count, so 0x44 is
    // stored as 0x04 and 0xFF as 0x3F.
    const std::uint8_t data[] = {1, 2, 3, 0x44, 0xFF, 6, 7, 8, 9};
    for (std::uint8_t v : data) pc::port_out(pc::port_dac_data, v);
    // Taken once and read again after later port writes, so it has to refer to the live palette
    // and not to a copy.
    const auto& dac = pc::dac_palette();
    EXPECT_EQ(dac[254], (pc::Rgb6{1, 2, 3}));
    EXPECT_EQ(dac[255], (pc::Rgb6{0x04, 0x3F, 6}));
    EXPECT_EQ(dac[0], (pc::Rgb6{7, 8, 9})) << "the index wraps from 255 to 0";

    // A new index restarts at red, even in the middle of an entry.
    pc::port_out(pc::port_dac_write_index, 10);
    pc::port_out(pc::port_dac_data, 11);
    pc::port_out(pc::port_dac_write_index, 20);
    for (std::uint8_t v : {std::uint8_t{21}, std::uint8_t{22}, std::uint8_t{23}})
        pc::port_out(pc::port_dac_data, v);
    // Only red was sent before the index moved to 20, so a component is stored as soon as it
    // arrives, without waiting for blue.
    EXPECT_EQ(dac[10].r, 11);
    EXPECT_EQ(dac[20], (pc::Rgb6{21, 22, 23}));

    pc::port_out(pc::port_dac_read_index, 20);
    EXPECT_EQ(pc::port_in(pc::port_dac_data), 21);
    EXPECT_EQ(pc::port_in(pc::port_dac_data), 22);
    EXPECT_EQ(pc::port_in(pc::port_dac_data), 23);
}

TEST(Dac, BlockWriteAndReadRoundTrip) {
    std::array<std::uint8_t, 768> written{}, read{};
    // Values stay below 64, so the six-bit limit changes none of them. As 7 and 64 share no
    // factor, any 64 bytes in a row are all different, which exposes a shifted entry or component.
    for (std::size_t i = 0; i < written.size(); ++i)
        written[i] = static_cast<std::uint8_t>(i * 7 % 64);
    pc::dac_write_block(0, 256, written);
    pc::dac_read_block(0, 256, read);
    EXPECT_EQ(written, read);
    std::array<std::uint8_t, 6> two{};
    pc::dac_read_block(255, 2, two);
    // Byte 765 is 3 * 255, the red of the last entry.
    EXPECT_EQ(two[0], written[765]);
    EXPECT_EQ(two[3], written[0]) << "reads wrap from entry 255 to 0";
}

TEST(Dac, SixBitToEightBitMapsTheEndsToTheEnds) {
    for (int v = 0; v < 64; ++v) {
        std::uint8_t e = pc::dac_to_8bit(static_cast<std::uint8_t>(v));
        // The top two of the six bits are repeated below them: 42 is 101010, which becomes
        // 10101010, or 170. A plain shift by two would leave full white at 252.
        EXPECT_EQ(e >> 2, v);
        EXPECT_EQ(e & 3, v >> 4);
    }
    EXPECT_EQ(pc::dac_to_8bit(0), 0);
    EXPECT_EQ(pc::dac_to_8bit(63), 255);
    EXPECT_EQ(pc::dac_to_8bit(42), 170);
}

TEST(PowerOnPalette, EgaGreysHuesAndBlack) {
    const auto& p = pc::power_on_palette();
    EXPECT_EQ(p[0], (pc::Rgb6{0, 0, 0}));
    EXPECT_EQ(p[1], (pc::Rgb6{0, 0, 42}));
    EXPECT_EQ(p[6], (pc::Rgb6{42, 21, 0})) << "brown, not dark yellow";
    EXPECT_EQ(p[14], (pc::Rgb6{63, 63, 21}));
    EXPECT_EQ(p[15], (pc::Rgb6{63, 63, 63}));
    for (int i = 16; i < 32; ++i) {
        EXPECT_EQ(p[i].r, p[i].g);
        EXPECT_EQ(p[i].g, p[i].b);
        // Entry 16 starts the grey ramp at black, while entry 15 before it is white, so the rising
        // check begins at 17.
        if (i > 16) {
            EXPECT_GT(p[i].r, p[i - 1].r);
        }
    }
    EXPECT_EQ(p[16].r, 0);
    EXPECT_EQ(p[31].r, 63);
    // A hue group has 24 entries, and every fourth one from 32 is a pure corner: blue, magenta,
    // red, yellow, green, cyan.
    EXPECT_EQ(p[32], (pc::Rgb6{0, 0, 63}));
    EXPECT_EQ(p[36], (pc::Rgb6{63, 0, 63}));
    EXPECT_EQ(p[40], (pc::Rgb6{63, 0, 0}));
    EXPECT_EQ(p[44], (pc::Rgb6{63, 63, 0}));
    EXPECT_EQ(p[48], (pc::Rgb6{0, 63, 0}));
    EXPECT_EQ(p[52], (pc::Rgb6{0, 63, 63}));
    EXPECT_EQ(p[55], (pc::Rgb6{0, 16, 63}));
    // Groups follow each other every 24 entries: 56 is 32 + 24, 104 is 32 + 3 * 24 and 176 is 32 +
    // 6 * 24. Nine groups end at 247, just before the black tail.
    EXPECT_EQ(p[56], (pc::Rgb6{31, 31, 63})) << "the paler blues begin";
    EXPECT_EQ(p[104], (pc::Rgb6{0, 0, 28})) << "the darker hues begin";
    EXPECT_EQ(p[176], (pc::Rgb6{0, 0, 16}));
    EXPECT_EQ(p[247], (pc::Rgb6{11, 12, 16}));
    for (int i = 248; i < 256; ++i) EXPECT_EQ(p[i], (pc::Rgb6{0, 0, 0}));
    // Every hue group walks the circle: neighbours differ in one component.
    for (int group = 0; group < 9; ++group) {
        for (int h = 0; h < 24; ++h) {
            const auto& a = p[32 + group * 24 + h];
            // The remainder closes the circle, so hue 23 is compared with hue 0 of its own group:
            // in the first group, entry 55 with entry 32.
            const auto& b = p[32 + group * 24 + (h + 1) % 24];
            int changed = (a.r != b.r) + (a.g != b.g) + (a.b != b.b);
            EXPECT_EQ(changed, 1) << "group " << group << " hue " << h;
        }
    }
}

// A switch to mode 0x13 is the BIOS's: whatever a program left in the DAC
// and the framebuffer, the screen starts black with the power-on palette.
TEST(VideoMode, Mode13hReloadsThePowerOnPaletteAndClearsTheScreen) {
    pc::set_video_mode(pc::mode_graphics);
    // 33 occurs in none of the entries listed below, so a palette left unloaded cannot pass for a
    // fresh one.
    pc::dac_write_block(0, 256, std::vector<std::uint8_t>(768, 33));
    pc::framebuffer.fill(0x5A);
    pc::set_video_mode(pc::mode_text);
    pc::set_video_mode(pc::mode_graphics);
    const pc::Palette& dac = pc::dac_palette();
    // Entries written out by hand: EGA colours, greys, hues and the black tail.
    const std::pair<std::size_t, pc::Rgb6> entries[] = {
        {0, {0, 0, 0}},     {1, {0, 0, 42}},     {6, {42, 21, 0}},   {9, {21, 21, 63}},
        {15, {63, 63, 63}}, {16, {0, 0, 0}},     {24, {28, 28, 28}}, {31, {63, 63, 63}},
        {32, {0, 0, 63}},   {40, {63, 0, 0}},    {56, {31, 31, 63}}, {104, {0, 0, 28}},
        {176, {0, 0, 16}},  {247, {11, 12, 16}}, {248, {0, 0, 0}},   {255, {0, 0, 0}},
    };
    for (const auto& [index, colour] : entries) EXPECT_EQ(dac[index], colour) << index;
    EXPECT_EQ(dac, pc::power_on_palette());
    EXPECT_EQ(std::count(pc::framebuffer.begin(), pc::framebuffer.end(), 0), 64000);
    // And again while already in mode 0x13.
    pc::dac_write_block(5, 1, std::vector<std::uint8_t>{1, 2, 3});
    pc::set_video_mode(pc::mode_graphics);
    EXPECT_EQ(dac[5], (pc::Rgb6{42, 0, 42}));
    // Leaves text mode set for whatever runs next in this process.
    pc::set_video_mode(pc::mode_text);
}

TEST(RetraceClock, SeventyPointZeroEightSixPerSecondExactly) {
    EXPECT_EQ(pc::retrace_start_ns(0), 0u);
    EXPECT_EQ(pc::retrace_start_ns(1), 14'268'123u); // 359200 / 25.175 MHz
    // 25,175 retraces last exactly 359.2 seconds. Adding up a rounded 14,268,123 ns period would
    // already have drifted here, so the start must be computed from the retrace number.
    EXPECT_EQ(pc::retrace_start_ns(25'175), 359'200'000'000u);
    EXPECT_NEAR(1e9 / pc::retrace_hz, 14'268'123.1, 0.1);
    for (std::uint64_t k : {0ull, 1ull, 2ull, 70ull, 25'174ull, 25'175ull, 1'000'003ull}) {
        std::uint64_t t = pc::retrace_start_ns(k);
        EXPECT_EQ(pc::retrace_at_ns(t), k);
        // Time is unsigned, so one nanosecond before zero would wrap to a huge value.
        if (t > 0) {
            EXPECT_EQ(pc::retrace_at_ns(t - 1), k - 1);
        }
        // 14,000,000 ns is a little less than one period, so the same retrace number still holds.
        EXPECT_EQ(pc::retrace_at_ns(t + 14'000'000), k);
    }
}

TEST(Random, SameSeedSameNumbersAndTheWholeRange) {
    pc::set_random_seed(pc::seed_for_time(12, 0, 0, 0));
    std::vector<std::uint16_t> first;
    for (int i = 0; i < 1000; ++i) first.push_back(pc::random(192));
    pc::set_random_seed(pc::seed_for_time(12, 0, 0, 0));
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(pc::random(192), first[static_cast<std::size_t>(i)]);
    // Fixed numbers: a change of generator shows here, not in a recording.
    pc::set_random_seed(pc::seed_for_time(12, 0, 0, 0));
    EXPECT_EQ(pc::random(65535), 62378);
    EXPECT_EQ(pc::random(256), 76);
    EXPECT_EQ(pc::random(192), 189);

    std::set<std::uint16_t> seen;
    // About 78 draws per value make a gap very unlikely, and the fixed seed makes the result the
    // same on each run.
    for (int i = 0; i < 20'000; ++i) {
        std::uint16_t v = pc::random(256);
        ASSERT_LT(v, 256);
        seen.insert(v);
    }
    EXPECT_EQ(seen.size(), 256u);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(pc::random(1), 0);
    EXPECT_NE(pc::seed_for_time(12, 0, 0, 0), pc::seed_for_time(12, 0, 0, 1));
}

// The fill draws in lanes a round apart: lengths around a round's edges
// and the fires' 320 and 160 show a lane or a state carried over wrong.
TEST(Random, FillDrawsWhatSingleCallsWould) {
    for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{192}, std::uint16_t{256}}) {
        for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 160u, 320u, 321u}) {
            pc::set_random_seed(777);
            std::vector<std::uint8_t> filled(length);
            pc::random_fill(filled, n);
            // One more draw stands for the generator's state after the fill. It must be taken
            // before the reseeding below. At length 0 it equals the first draw from the seed.
            std::uint16_t after_fill = pc::random(65535);
            pc::set_random_seed(777);
            for (std::uint8_t v : filled) ASSERT_EQ(v, pc::random(n)) << n << " " << length;
            EXPECT_EQ(pc::random(65535), after_fill) << "the state moves on alike, " << length;
        }
    }
}

// Every variant the processor runs draws what the generator's rule gives,
// and hands back the state after the last draw.
TEST(Random, EveryVariantOfTheFillDrawsWhatTheRuleGives) {
    for (const auto& [isa, fill] : pc::fill_variants) {
        // Running a variant the processor lacks would stop the whole test program with an illegal
        // instruction.
        if (!pc::cpu_runs(isa)) continue;
        for (std::uint16_t n : {std::uint16_t{1}, std::uint16_t{192}, std::uint16_t{256}})
            for (std::size_t length : {0u, 1u, 15u, 16u, 17u, 31u, 32u, 33u, 160u, 320u, 321u}) {
                std::vector<std::uint8_t> filled(length);
                // The state goes in as an argument and comes back as the result, so it can be
                // compared directly with the reference's state, even for length 0.
                const std::uint32_t after = fill(777, filled.data(), length, n);
                test::ReferenceRandom rule{777};
                for (std::uint8_t v : filled)
                    ASSERT_EQ(v, rule.next(n)) << pc::isa_name(isa) << " " << n << " " << length;
                EXPECT_EQ(after, rule.state) << pc::isa_name(isa) << ", " << length;
            }
    }
}

TEST(Wrap16, WrapsAndTruncatesTowardZero) {
    EXPECT_EQ(pc::mul16(256, 128), -32768);
    EXPECT_EQ(pc::add16(32767, 1), -32768);
    EXPECT_EQ(pc::sub16(-32768, 1), 32767);
    EXPECT_EQ(pc::neg16(-32768), -32768);
    // Division drops the fraction toward zero; an arithmetic shift right by 8 would give -1 here.
    EXPECT_EQ(pc::div16(-255, 256), 0);
    EXPECT_EQ(pc::div16(-257, 256), -1);
    // The true quotient, 32768, does not fit in 16 bits and wraps.
    EXPECT_EQ(pc::div16(-32768, -1), -32768);
    EXPECT_EQ(pc::wrap16(70000), 4464);
}

// An asymmetric field with distinct values per cell shows any mix-up of
// rows, columns or cell sizes.
TEST(PresentField, EveryCellSizeCoversTheScreenCellByCell) {
    struct Size {
        int w, h, cw, ch;
    };
    // In each size w * cw is 320 and h * ch is 200, so the cells cover the screen exactly.
    for (auto [w, h, cw, ch] : {Size{80, 50, 4, 4}, Size{160, 50, 2, 4}, Size{160, 100, 2, 2},
                                Size{160, 200, 2, 1}, Size{320, 200, 1, 1}}) {
        // The field has two rows more than are shown; the expansion must accept them and draw only
        // the first h.
        std::vector<std::uint8_t> field(static_cast<std::size_t>(w * (h + 2)));
        // i * 31 alone would repeat every 256 cells in a byte; i / 7 shifts each repeat by 36 or
        // 37.
        for (std::size_t i = 0; i < field.size(); ++i)
            field[i] = static_cast<std::uint8_t>(i * 31 + i / 7);
        std::array<std::uint8_t, 64000> screen{};
        runner::expand_field(field, w, h, cw, ch, screen);
        // For 160 by 50 cells of 2 by 4 pixels, pixel 319,199 lies in column 159 of row 49, which
        // is cell 7999, the last one shown.
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(screen[static_cast<std::size_t>(320 * y + x)],
                          field[static_cast<std::size_t>((y / ch) * w + x / cw)])
                    << w << "x" << h << " at " << x << "," << y;
    }
}

} // namespace
