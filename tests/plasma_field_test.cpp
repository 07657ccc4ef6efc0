// The plasma field against its closed form, and the drift of the phases.
#include "plasma.h"

#include "isa.h"
#include "plasma_closed_form.h"
#include "plasma_kernels.h"
#include "random.h"
#include "vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace {

using plasma::Phases;

using test::closed_form;

// Callers pass sums and differences of counters as they are, so the index may lie outside 0..255:
// 10 - 159 = -149 has to mean entry 107, and 255 + 142 = 397 entry 141.
int cos_at(int i) {
    return test::plasma_cos_at(i);
}

// Rendering reads the shared cosine table, so it is built before each test. The tests then do not
// depend on their order or on being run together.
class PlasmaField : public ::testing::Test {
  protected:
    void SetUp() override { plasma::build_plasma_table(); }
    // A rendered field of `height` rows followed by sentinel bytes.
    static std::vector<std::uint8_t> render(int height, Phases p, std::uint8_t fill = 0xA5) {
        // For 100 rows this is 16000 bytes of field and 160 of sentinel, one row more than the
        // renderer may touch. The renderer gets the whole buffer, so height alone tells it where
        // to stop.
        std::vector<std::uint8_t> field(static_cast<std::size_t>(160 * height + 160), fill);
        plasma::plasma_render(field, height, p);
        return field;
    }
};

// The extremes make the counters wrap at once: p1 counts down along a row, so from 0 it stands at
// 255 in column 1, and p2 counts up, so from 255 it stands at 0 there.
constexpr std::array<Phases, 6> phase_cases{{
    {0, 0, 0, 0},
    {255, 255, 255, 255},
    {1, 2, 3, 4},
    {200, 17, 93, 141},
    {97, 158, 254, 1},
    {128, 64, 192, 32},
}};

TEST_F(PlasmaField, EveryCellMatchesTheClosedForm) {
    for (int height : {100, 200}) {
        for (Phases p : phase_cases) {
            const auto field = render(height, p);
            // Mismatches are counted and reported once per field rather than per cell. The int{}
            // in the message prints the phases as numbers; a std::uint8_t would be streamed as a
            // character.
            int mismatches = 0;
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 160; ++x)
                    if (field[static_cast<std::size_t>(160 * y + x)] != closed_form(p, y, x))
                        ++mismatches;
            EXPECT_EQ(mismatches, 0) << "height " << height << ", phases " << int{p.p1} << ' '
                                     << int{p.p2} << ' ' << int{p.p3} << ' ' << int{p.p4};
        }
    }
}

// Drawn straight onto the screen: each pixel is its cell's closed form, by
// the effect's own call and by every variant the processor runs.
TEST_F(PlasmaField, TheScreenHoldsEveryCellAtItsPixels) {
    const auto effects_own = [](std::uint8_t* screen, int cell_height, Phases p) {
        plasma::plasma_render_screen(std::span<std::uint8_t, 64000>(screen, 64000), cell_height, p);
    };
    // The effect's own call and the variants take different arguments, so each is wrapped to the
    // same signature and one loop can check them all. The variants get the cosine table as a
    // pointer, fetched when the wrapper is called.
    std::vector<std::pair<std::string, std::function<void(std::uint8_t*, int, Phases)>>> renders{
        {"plasma_render_screen", effects_own}};
    for (const auto& [isa, render] : plasma::render_screen_variants)
        if (pc::cpu_runs(isa))
            renders.emplace_back(pc::isa_name(isa),
                                 [render](std::uint8_t* screen, int h, Phases p) {
                                     render(plasma::cosine_table().data(), screen, h, p);
                                 });
    for (const auto& [name, render] : renders)
        for (int cell_height : {1, 2}) {
            for (Phases p : phase_cases) {
                // A fresh, filled screen for each call: pixels a variant fails to draw cannot be
                // covered by what the one before it drew.
                std::array<std::uint8_t, 64000> screen;
                screen.fill(0xA5);
                render(screen.data(), cell_height, p);
                int mismatches = 0;
                // A cell is two pixels wide and cell_height high. Pixel (319, 199) belongs to
                // column 159 in both cases, but to row 99 with cells 2 high and row 199 with cells
                // 1 high.
                for (int y = 0; y < 200; ++y)
                    for (int x = 0; x < 320; ++x)
                        if (screen[static_cast<std::size_t>(320 * y + x)] !=
                            closed_form(p, y / cell_height, x / 2))
                            ++mismatches;
                EXPECT_EQ(mismatches, 0)
                    << name << ", cells 2x" << cell_height << ", phases " << int{p.p1} << ' '
                    << int{p.p2} << ' ' << int{p.p3} << ' ' << int{p.p4};
            }
        }
}

// Cell 0 is read because the four counters still stand at their starting phases there, so the sum
// is known without any stepping.
TEST_F(PlasmaField, SumWrapsAt256) {
    // 255 * 4 = 1020 before the wrap; a saturating or wider sum would differ.
    EXPECT_EQ(render(100, {0, 0, 0, 0})[0], 252);
    // 1 * 4 = 4: the trough does not wrap.
    EXPECT_EQ(render(100, {128, 128, 128, 128})[0], 4);
}

TEST_F(PlasmaField, ColumnCountersRunOppositeWaysAlongTheRow) {
    // With p3 and p4 at the trough (C = 1) a row is C[p1 - x] + C[p2 + x] + 2;
    // in the last column the counters stand at 97 (p1 = 0) and 159 (p2 = 0).
    const auto field = render(100, {0, 0, 128, 128});
    EXPECT_EQ(field[159], static_cast<std::uint8_t>(cos_at(97) + cos_at(159) + 2));
    // Distinct p1 and p2 tell the two terms apart: swapping them must show.
    const auto swapped_a = render(100, {10, 50, 128, 128});
    // In the last column the first call reads entries 107 and 209, this one 147 and 169. If both
    // counters ran the same way, the swap would leave the sum unchanged.
    const auto swapped_b = render(100, {50, 10, 128, 128});
    EXPECT_EQ(swapped_a[159], static_cast<std::uint8_t>(cos_at(10 - 159) + cos_at(50 + 159) + 2));
    EXPECT_NE(swapped_a[159], swapped_b[159]);
}

TEST_F(PlasmaField, FourthCounterWrapsInTheTallField) {
    // Row 199: the fourth counter stands at p4 + 398 = p4 + 142 (mod 256).
    for (int p4 : {0, 1, 113, 114, 255}) {
        // p1 and p2 at 128 add the trough value 1 each in column 0, leaving the two row counters
        // to decide the result. The third moves one entry per row, the fourth two. p4 = 113 ends
        // on entry 255 and p4 = 114 on entry 0, the two sides of the wrap.
        const Phases p{128, 128, 0, static_cast<std::uint8_t>(p4)};
        const auto field = render(200, p);
        const int expected = (1 + 1 + cos_at(199) + cos_at(p4 + 142)) & 255;
        EXPECT_EQ(field[160 * 199], expected) << "p4 " << p4;
    }
}

// Height must decide only where rendering stops, not how a row is computed: the first 100 rows,
// 16000 bytes, have to be identical.
TEST_F(PlasmaField, TallFieldStartsWithTheShortOne) {
    for (Phases p : phase_cases) {
        const auto short_field = render(100, p);
        const auto tall_field = render(200, p);
        EXPECT_TRUE(
            std::equal(short_field.begin(), short_field.begin() + 16000, tall_field.begin()));
    }
}

TEST_F(PlasmaField, WritesOnlyItsRowsAndDependsOnNothingElse) {
    const Phases p{200, 17, 93, 141};
    // Two opposite backgrounds are needed. A skipped cell would keep 0x00 in one field and 0xFF in
    // the other, and a stray write that happens to match one filler in the tail shows against the
    // other.
    const auto from_zeros = render(100, p, 0x00);
    const auto from_ones = render(100, p, 0xFF);
    EXPECT_TRUE(std::equal(from_zeros.begin(), from_zeros.begin() + 16000, from_ones.begin()));
    EXPECT_TRUE(std::all_of(from_zeros.begin() + 16000, from_zeros.end(),
                            [](std::uint8_t b) { return b == 0x00; }));
    EXPECT_TRUE(std::all_of(from_ones.begin() + 16000, from_ones.end(),
                            [](std::uint8_t b) { return b == 0xFF; }));
}

TEST(PlasmaPhases, EachStepWrapsModulo256) {
    struct Case {
        Phases before, after;
    };
    // One frame adds 2 to p1 and 3 to p3, and takes 1 from p2 and 2 from p4. Each row pushes a
    // different phase over the edge while the others step normally.
    constexpr std::array<Case, 4> cases{{
        {{10, 0, 10, 10}, {12, 255, 13, 8}}, // p2 = 0 becomes 255
        {{10, 10, 10, 1}, {12, 9, 13, 255}}, // p4 = 1 becomes 255
        {{255, 10, 10, 10}, {1, 9, 13, 8}},  // p1 = 255 becomes 1
        {{10, 10, 254, 10}, {12, 9, 1, 8}},  // p3 = 254 becomes 1
    }};
    for (const Case& c : cases) EXPECT_EQ(plasma::advance_phases(c.before), c.after);
}

TEST(PlasmaPhases, ComeBackAfterExactly256Frames) {
    const Phases start{77, 3, 250, 131};
    Phases p = start;
    // p1 and p4 move by 2 and are back after 128 frames already, but p2 and p3 are then 128 away
    // from their start. Their odd steps make the full period 256.
    for (int frame = 1; frame < 256; ++frame) {
        p = plasma::advance_phases(p);
        EXPECT_NE(p, start) << "back after " << frame << " frames";
    }
    EXPECT_EQ(plasma::advance_phases(p), start);
}

TEST(PlasmaSetup, BuildsTablesWritesPaletteAndDrawsPhasesInOrder) {
    pc::set_random_seed(4242);
    Phases expected{};
    expected.p1 = static_cast<std::uint8_t>(pc::random(256));
    expected.p2 = static_cast<std::uint8_t>(pc::random(256));
    expected.p3 = static_cast<std::uint8_t>(pc::random(256));
    expected.p4 = static_cast<std::uint8_t>(pc::random(256));

    pc::set_video_mode(pc::mode_graphics);
    // Seeding again restarts the sequence the expected phases were drawn from. The comparison
    // holds only while effect_setup draws these four numbers first and in the order p1 to p4.
    pc::set_random_seed(4242);
    plasma::plasma2x1.effect_setup();
    EXPECT_EQ(plasma::current_phases(), expected);
    EXPECT_EQ(plasma::cosine_table()[32], 218);
    EXPECT_EQ(pc::dac_palette()[100], plasma::plasma_palette_entry(100));
    // The video mode outlives the test, so it is put back to text for whatever runs next in the
    // same process.
    pc::set_video_mode(pc::mode_text);
}

} // namespace
