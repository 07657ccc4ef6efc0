// The frame rules of the point cloud: the distance motion over its whole
// cycle, the angle steps, the colour by depth and the screen clear.
#include "spin3d.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace spin3d {
namespace {

// The distance shown by frames 1..count, from the start.
std::vector<std::int16_t> distances(int count) {
    std::vector<std::int16_t> shown;
    Motion m = start_motion;
    // The motion advances before its distance is stored, so shown[0] is frame 1 and the start
    // distance itself is not in the list.
    for (int i = 0; i < count; ++i) {
        m = advance_motion(m);
        shown.push_back(m.distance);
    }
    return shown;
}

TEST(Spin3dMotion, FramesOfTheFirstCycle) {
    const auto shown = distances(400);
    struct Case {
        int frame;
        std::int16_t distance;
    };
    // The cases sit around the turning points. Going out by 3 from 160, frame 181 shows 160 + 133
    // * 3 = 559 and frame 182 stops at 560; coming back by 2 takes 200 frames, to 160 at 382.
    for (const Case c : {Case{1, 254}, Case{2, 252}, Case{3, 250}, Case{47, 162}, Case{48, 160},
                         Case{49, 163}, Case{50, 166}, Case{181, 559}, Case{182, 560},
                         Case{183, 558}, Case{381, 162}, Case{382, 160}, Case{383, 163}})
        EXPECT_EQ(shown[static_cast<std::size_t>(c.frame - 1)], c.distance) << c.frame;
}

TEST(Spin3dMotion, RepeatsEvery334FramesWithinItsRange) {
    const auto shown = distances(2000);
    for (std::size_t i = 0; i < shown.size(); ++i) {
        ASSERT_GE(shown[i], nearest_distance) << i + 1;
        ASSERT_LE(shown[i], farthest_distance) << i + 1;
        // Index 47 is frame 48, the first at 160. From there 134 frames out and 200 back make the
        // 334.
        if (i >= 47 && i + 334 < shown.size()) {
            ASSERT_EQ(shown[i], shown[i + 334]) << i + 1;
        }
    }
}

// The second member picks the direction: 1 adds 3, while 2, -1 and 0 take 2 away. A step past a
// limit stops on it and turns: 558 + 3 gives 560 and 0, 161 - 2 gives 160 and 1.
TEST(Spin3dMotion, OnlyReceding1Grows) {
    EXPECT_EQ(advance_motion({300, 1}), (Motion{303, 1}));
    EXPECT_EQ(advance_motion({300, 2}), (Motion{298, 2}));
    EXPECT_EQ(advance_motion({300, -1}), (Motion{298, -1}));
    EXPECT_EQ(advance_motion({558, 1}), (Motion{560, 0}));
    EXPECT_EQ(advance_motion({161, 0}), (Motion{160, 1}));
}

// Angles count modulo 256: 254 + 3 wraps to 1. After 256 steps each angle has moved by a multiple
// of 256 and is back where it began.
TEST(Spin3dAngles, StepAndWrap) {
    EXPECT_EQ(advance_angles({0, 0, 0}), (Angles{3, 2, 1}));
    EXPECT_EQ(advance_angles({254, 255, 255}), (Angles{1, 1, 0}));
    Angles a{10, 20, 30};
    for (int n = 0; n < 256; ++n) a = advance_angles(a);
    EXPECT_EQ(a, (Angles{10, 20, 30}));
}

// The division truncates towards zero, so -35 still gives 33 and -36 is the first to give 34.
// Nothing is clamped: 32767 / 36 is 910, and 33 - 910 is -877.
TEST(Spin3dColourForDepth, ThirtyThreeLessDepthOver36) {
    struct Case {
        std::int16_t depth, colour;
    };
    for (const Case c :
         {Case{32, 33},     Case{35, 33},  Case{36, 32},  Case{71, 32},  Case{72, 31},
          Case{107, 31},    Case{160, 29}, Case{254, 26}, Case{560, 18}, Case{576, 17},
          Case{611, 17},    Case{612, 16}, Case{648, 15}, Case{683, 15}, Case{684, 14},
          Case{688, 14},    Case{0, 33},   Case{-35, 33}, Case{-36, 34}, Case{32767, -877},
          Case{-32768, 943}})
        EXPECT_EQ(colour_for_depth(c.depth), c.colour) << c.depth;
}

TEST(Spin3dClearScreen, EveryByteToZero) {
    static std::array<std::uint8_t, 64000> screen;
    // Filled with a non-zero value first, so that a byte the clear misses shows.
    screen.fill(0xA5);
    clear_screen(screen);
    for (std::size_t i = 0; i < screen.size(); ++i) ASSERT_EQ(screen[i], 0) << i;
}

} // namespace
} // namespace spin3d
