// plasma2x2 and plasma2x1 run headless with a fixed time of day and a key
// typed after 257 frames; every recorded frame is checked against the closed
// form of the field for the phases that frame should have.
#include "plasma.h"

#include "plasma_closed_form.h"
#include "recording.h"
#include "reference_random.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

using plasma::Phases;

constexpr int recorded_frames = 257;
constexpr const char* fixed_clock = "13:37:42.17";

struct Recording {
    test::RunResult result;
    std::vector<test::Frame> frames;
};

Recording record(const std::string& program, int frames, const std::string& clock) {
    const auto dir = test::temp_dir();
    Recording r;
    r.result = test::run_program(program, {},
                                 {{"VGA_KEYS", std::to_string(frames) + ":x"},
                                  {"VGA_RECORD", dir.string() + "/"},
                                  {"VGA_CLOCK", clock},
                                  {"VGA_PACE", "none"}});
    r.frames = test::read_png_frames(dir);
    return r;
}

// The 257-frame run of each program, made once for all the tests below.
const Recording& long_run(const std::string& program) {
    static std::map<std::string, Recording> runs;
    auto it = runs.find(program);
    if (it == runs.end())
        it = runs.emplace(program, record(program, recorded_frames, fixed_clock)).first;
    return it->second;
}

// The phases the set-up draws: four random(256) after randomize at 13:37:42.17.
Phases drawn_phases() {
    test::ReferenceRandom random{test::seed_of_clock(13, 37, 42, 17)};
    Phases p{};
    p.p1 = static_cast<std::uint8_t>(random.next(256));
    p.p2 = static_cast<std::uint8_t>(random.next(256));
    p.p3 = static_cast<std::uint8_t>(random.next(256));
    p.p4 = static_cast<std::uint8_t>(random.next(256));
    return p;
}

// Frame k (0 = first) renders with P1 + 2k, P2 - k, P3 + 3k, P4 - 2k.
Phases phases_of_frame(Phases drawn, int k) {
    return {static_cast<std::uint8_t>(drawn.p1 + 2 * k), static_cast<std::uint8_t>(drawn.p2 - k),
            static_cast<std::uint8_t>(drawn.p3 + 3 * k),
            static_cast<std::uint8_t>(drawn.p4 - 2 * k)};
}

using test::closed_form;

// Pixels of `frame` that differ from the field of `p` drawn in cells of 2 x cell_height.
int pixels_off(const test::Frame& frame, Phases p, int cell_height) {
    int off = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (frame.at(x, y) != closed_form(p, y / cell_height, x / 2)) ++off;
    return off;
}

struct Variant {
    const char* program;
    int cell_height;
};

// Test names show the program, not the bytes of the parameter.
void PrintTo(const Variant& v, std::ostream* os) {
    *os << v.program;
}

class PlasmaProgram : public ::testing::TestWithParam<Variant> {
  protected:
    static void SetUpTestSuite() { plasma::build_plasma_table(); }
    const Recording& run() const { return long_run(GetParam().program); }
};

TEST_P(PlasmaProgram, EndsCleanlyAfterTheTypedKey) {
    EXPECT_EQ(run().result.exit_code, 0) << run().result.err;
    EXPECT_EQ(run().result.out, "");
    EXPECT_EQ(run().frames.size(), static_cast<std::size_t>(recorded_frames));
}

TEST_P(PlasmaProgram, EveryFrameIsTheFieldOfItsPhases) {
    const Phases drawn = drawn_phases();
    const auto& frames = run().frames;
    ASSERT_FALSE(frames.empty());
    ASSERT_EQ(pixels_off(frames[0], drawn, GetParam().cell_height), 0)
        << "the first frame does not show the drawn phases";
    for (std::size_t k = 1; k < frames.size(); ++k)
        EXPECT_EQ(pixels_off(frames[k], phases_of_frame(drawn, static_cast<int>(k)),
                             GetParam().cell_height),
                  0)
            << "frame " << k + 1;
}

TEST_P(PlasmaProgram, RepeatsAfter256Frames) {
    const auto& frames = run().frames;
    ASSERT_EQ(frames.size(), static_cast<std::size_t>(recorded_frames));
    EXPECT_TRUE(frames[256].pixels == frames[0].pixels);
    EXPECT_FALSE(frames[1].pixels == frames[0].pixels);
}

TEST_P(PlasmaProgram, ShowsThePlasmaPalette) {
    // Four runs of 64: magenta to yellow, to cyan, to blue, back to magenta.
    pc::Palette expected{};
    for (std::size_t i = 0; i < 256; ++i) {
        const auto k = static_cast<std::uint8_t>(i % 64);
        const auto down = static_cast<std::uint8_t>(63 - k);
        const pc::Rgb6 runs[] = {{63, k, down}, {down, 63, k}, {0, down, 63}, {k, 0, 63}};
        expected[i] = runs[i / 64];
    }
    const auto& frames = run().frames;
    for (std::size_t k = 0; k < frames.size(); ++k)
        EXPECT_TRUE(frames[k].palette == expected) << "frame " << k + 1;
}

TEST_P(PlasmaProgram, KeyWaitingAtStartGivesOneFrame) {
    const Recording r = record(GetParam().program, 0, "08:00:00.00");
    EXPECT_EQ(r.result.exit_code, 0) << r.result.err;
    EXPECT_EQ(r.result.out, "");
    ASSERT_EQ(r.frames.size(), 1u);
    // Another time of day, other phases, another picture.
    ASSERT_FALSE(run().frames.empty());
    EXPECT_FALSE(r.frames[0].pixels == run().frames[0].pixels);
}

INSTANTIATE_TEST_SUITE_P(Variants, PlasmaProgram,
                         ::testing::Values(Variant{"plasma2x2", 2}, Variant{"plasma2x1", 1}),
                         [](const auto& info) { return std::string(info.param.program); });

TEST(PlasmaPrograms, TallFieldStartsWithTheWholeShortField) {
    // Same time of day, same phases: field rows 0..99 of plasma2x1 (screen
    // rows 0..99) are plasma2x2's field (every second screen row).
    const auto& tall = long_run("plasma2x1").frames;
    const auto& short_ = long_run("plasma2x2").frames;
    ASSERT_FALSE(tall.empty());
    ASSERT_FALSE(short_.empty());
    for (std::size_t k : {std::size_t{0}, std::size_t{100}}) {
        int off = 0;
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 320; ++x)
                if (tall[k].at(x, y) != short_[k].at(x, 2 * y)) ++off;
        EXPECT_EQ(off, 0) << "frame " << k + 1;
    }
}

} // namespace
