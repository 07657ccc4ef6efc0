#include "fire.h"
#include "fire_kernels.h"
#include "random.h"
#include "reference_random.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr std::array variants{fire::variant_4x4, fire::variant_2x4, fire::variant_2x2,
                              fire::variant_2x1};

// The four programs' constants as the README's table gives them.
struct Pinned {
    const char* name;
    fire::Variant variant;
    int width, height, cell_width, cell_height, decay, seed_range;
};
constexpr Pinned pinned[] = {
    {"fire4x4", fire::variant_4x4, 80, 50, 4, 4, 2, 192},
    {"fire2x4", fire::variant_2x4, 160, 50, 2, 4, 2, 192},
    {"fire2x2", fire::variant_2x2, 160, 100, 2, 2, 1, 192},
    {"fire2x1", fire::variant_2x1, 160, 200, 2, 1, 1, 256},
};

TEST(FireVariants, EachProgramHasItsFieldCellCoolingAndSeedRange) {
    for (const Pinned& p : pinned) {
        EXPECT_EQ(p.variant.width, p.width) << p.name;
        EXPECT_EQ(p.variant.height, p.height) << p.name;
        EXPECT_EQ(p.variant.cell_width, p.cell_width) << p.name;
        EXPECT_EQ(p.variant.cell_height, p.cell_height) << p.name;
        EXPECT_EQ(p.variant.decay, p.decay) << p.name;
        EXPECT_EQ(p.variant.seed_range, p.seed_range) << p.name;
    }
}

TEST(FirePalette, RunsAsListedWithHalvesRoundedUp) {
    const pc::Palette p = fire::fire_palette();
    const std::array<int, 24> red{16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 36, 38,
                                  40, 41, 43, 45, 47, 49, 51, 53, 55, 57, 59, 61};
    const std::array<int, 32> green{0,  2,  4,  6,  8,  10, 12, 14, 16, 17, 19, 21, 23, 25, 27, 29,
                                    31, 33, 35, 37, 39, 41, 43, 45, 47, 48, 50, 52, 54, 56, 58, 60};
    const std::array<int, 24> blue{0,  3,  5,  8,  11, 13, 16, 18, 21, 24, 26, 29,
                                   32, 34, 37, 39, 42, 45, 47, 50, 53, 55, 58, 60};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p[i], (pc::Rgb6{0, 0, static_cast<std::uint8_t>(2 * i)}));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(p[8 + i], (pc::Rgb6{static_cast<std::uint8_t>(2 * i), 0,
                                      static_cast<std::uint8_t>(16 - 2 * i)}));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(p[16 + i], (pc::Rgb6{static_cast<std::uint8_t>(red[i]), 0, 0}));
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(p[40 + i], (pc::Rgb6{63, static_cast<std::uint8_t>(green[i]), 0}));
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(p[72 + i], (pc::Rgb6{63, 63, static_cast<std::uint8_t>(blue[i])}));
    for (int i = 96; i < 256; ++i) EXPECT_EQ(p[i], (pc::Rgb6{63, 63, 63}));
    // The exact halves, where rounding to even or truncating would differ.
    EXPECT_EQ(p[64].g, 47);
    EXPECT_EQ(p[76].b, 11);
    EXPECT_EQ(p[92].b, 53);
}

TEST(FirePalette, WrittenToTheDacFromEntryZero) {
    pc::dac_write_block(0, 256, std::vector<std::uint8_t>(768, 5));
    fire::write_fire_palette();
    EXPECT_EQ(pc::dac_palette(), fire::fire_palette());
}

// The update by rows and columns, into a second buffer, as a reference.
std::vector<std::uint8_t> reference_update(const std::vector<std::uint8_t>& f, int w, int h,
                                           int decay) {
    auto at = [&](int r, int c) {
        if (c < 0) return int{f[static_cast<std::size_t>(r - 1) * w + (w - 1)]};
        if (c == w) return int{f[static_cast<std::size_t>(r + 1) * w]};
        return int{f[static_cast<std::size_t>(r) * w + c]};
    };
    std::vector<std::uint8_t> out = f;
    for (int r = 0; r < h; ++r)
        for (int c = 0; c < w; ++c) {
            int a = (at(r + 1, c - 1) + at(r + 1, c) + at(r + 1, c + 1) + at(r + 2, c)) / 4;
            out[static_cast<std::size_t>(r) * w + c] =
                static_cast<std::uint8_t>(a >= decay ? a - decay : 0);
        }
    return out;
}

// Every compiled variant of the pass (one per instruction set the processor
// runs) on the same fields, against the rule written out with two buffers.
TEST(FireUpdate, InPlaceEqualsTwoBuffersForEveryVariantAndInstructionSet) {
    for (const auto& [isa, update] : fire::update_variants) {
        if (!pc::cpu_runs(isa)) continue;
        pc::set_random_seed(1234);
        for (const auto& v : variants) {
            std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)));
            for (auto& cell : field) cell = static_cast<std::uint8_t>(pc::random(256));
            auto expected = reference_update(field, v.width, v.height, v.decay);
            const auto w = static_cast<std::size_t>(v.width);
            update(field.data(), w, w * static_cast<std::size_t>(v.height + 1), v.decay);
            EXPECT_EQ(field, expected) << pc::isa_name(isa) << " " << v.width << "x" << v.height;
        }
    }
}

TEST(FireUpdate, ByteWideAverageIsTheExactQuotientOfTheSumOnEveryInstructionSet) {
    // Every a and b against c and d from the edges and the middle of the
    // range. New cell 3k of row 0 averages cells 3k - 1, 3k, 3k + 1 of row 1
    // and 3k of row 2, which no other new cell 3j reads: one pass checks
    // 65536 cases at once, with a = 3k - 1, b = 3k, c = 3k + 1, d below.
    const std::array<int, 12> others{0, 1, 2, 3, 63, 64, 127, 128, 191, 253, 254, 255};
    constexpr std::size_t w = 3 * 65536 + 3;
    std::vector<std::uint8_t> field(3 * w);
    for (const auto& [isa, update] : fire::update_variants) {
        if (!pc::cpu_runs(isa)) continue;
        for (int c : others)
            for (int d : others) {
                for (std::size_t k = 1; k <= 65536; ++k) {
                    field[w + 3 * k - 1] = static_cast<std::uint8_t>((k - 1) >> 8);
                    field[w + 3 * k] = static_cast<std::uint8_t>(k - 1);
                    field[w + 3 * k + 1] = static_cast<std::uint8_t>(c);
                    field[2 * w + 3 * k] = static_cast<std::uint8_t>(d);
                }
                update(field.data(), w, 2 * w, 0);
                for (std::size_t k = 1; k <= 65536; ++k) {
                    const int a = static_cast<int>((k - 1) >> 8),
                              b = static_cast<int>((k - 1) & 255);
                    ASSERT_EQ(field[3 * k], (a + b + c + d) / 4)
                        << pc::isa_name(isa) << ": " << a << " " << b << " " << c << " " << d;
                }
            }
    }
}

struct CoolingCase {
    std::uint8_t left, centre, right, below; // the four cells new (0, 1) averages
    std::uint8_t decay;
    std::uint8_t expected;
};

TEST(FireUpdate, CoolingStopsAtZeroAndTheSumHasSixteenBits) {
    // Distinct neighbours, so that a neighbour taken twice, left out or
    // taken from the wrong row shows; sums past 255 where an 8-bit sum wraps.
    const CoolingCase cases[] = {
        {0, 0, 0, 0, 1, 0},           {0, 0, 0, 0, 2, 0},
        {0, 1, 0, 3, 1, 0},           {0, 1, 0, 3, 2, 0},           // a = 1
        {2, 0, 1, 5, 1, 1},           {2, 0, 1, 5, 2, 0},           // a = 2
        {1, 2, 4, 8, 1, 2},           {1, 2, 4, 8, 2, 1},           // a = 3
        {255, 255, 255, 255, 1, 254}, {255, 255, 255, 255, 2, 253}, // s = 1020
        {200, 100, 250, 240, 1, 196}, {200, 100, 250, 240, 2, 195}, // s = 790
        {3, 250, 9, 120, 1, 94},      {3, 250, 9, 120, 2, 93},      // s = 382
    };
    for (auto [left, centre, right, below, decay, expected] : cases) {
        constexpr int w = 4, h = 1;
        // Hidden row 1 holds left, centre, right at columns 0..2, hidden row
        // 2 holds `below` under column 1; every other cell is distinct too.
        std::vector<std::uint8_t> field{9, 9, 9, 9, left, centre, right, 17, 33, below, 65, 129};
        fire::fire_update(field, w, h, decay);
        EXPECT_EQ(field[1], expected) << int{left} << " " << int{centre} << " " << int{right} << " "
                                      << int{below} << " decay " << int{decay};
    }
}

TEST(FireUpdate, NeighboursGoByElementIndexAcrossRowEnds) {
    constexpr int w = 5, h = 3;
    std::vector<std::uint8_t> field(w * (h + 2), 0);
    field[w - 1] = 200;       // last cell of row 0: left neighbour of new (0, 0)
    field[(h + 1) * w] = 160; // first cell of row H + 1: right neighbour of new (H - 1, W - 1)
    fire::fire_update(field, w, h, 1);
    EXPECT_EQ(field[0], 200 / 4 - 1);
    EXPECT_EQ(field[(h - 1) * w + (w - 1)], 160 / 4 - 1);
    // The hidden rows are only read.
    EXPECT_EQ(field[(h + 1) * w], 160);
    // An all-zero field stays all zero.
    std::vector<std::uint8_t> cold(w * (h + 2), 0);
    fire::fire_update(cold, w, h, 2);
    EXPECT_EQ(cold, std::vector<std::uint8_t>(w * (h + 2), 0));
}

// The seeds are random(n) by the generator's own rule, with n 192 or 256.
TEST(FireSeed, BothHiddenRowsInDrawOrderFromTheProgramsRange) {
    for (const Pinned& p : pinned) {
        const fire::Variant& v = p.variant;
        std::vector<std::uint8_t> field(static_cast<std::size_t>(p.width * (p.height + 2)), 7);
        pc::set_random_seed(99);
        fire::fire_seed(field, v.width, v.height, v.seed_range);
        test::ReferenceRandom random{99};
        const std::size_t hidden = static_cast<std::size_t>(p.width * p.height);
        int highest = 0;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (i < hidden) {
                ASSERT_EQ(field[i], 7) << p.name << ": seeding touched a shown row";
                continue;
            }
            ASSERT_EQ(field[i], random.next(static_cast<std::uint16_t>(p.seed_range)))
                << p.name << " cell " << i;
            highest = std::max<int>(highest, field[i]);
        }
        EXPECT_LT(highest, p.seed_range) << p.name;
    }
}

} // namespace
