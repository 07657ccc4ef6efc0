// The rotation tables and the 16-bit point transform: the table values and
// their symmetries, fixmul's truncation, and the transform at the cases
// where a wrong order, sign, wrap or rounding would show on the screen.
#include "transform.h"
#include "transform_kernels.h"

#include "spin3d_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <ostream>
#include <vector>

namespace spin3d {

// Lets gtest print a mismatch as three numbers. It sits in ScreenPoint's own namespace, outside
// the unnamed one, so that argument-dependent lookup finds it.
std::ostream& operator<<(std::ostream& out, const ScreenPoint& p) {
    return out << "(" << p.column << ", " << p.row << ", " << p.depth << ")";
}

namespace {

// Built at the first call and shared by the tests after that.
const TrigTables& tables() {
    static const TrigTables t = make_trig_tables();
    return t;
}

// The mask wraps any index onto 0 to 255, negative ones too: sin_at(-1) reads entry 255, and
// sin_at(319) reads entry 63.
std::int16_t sin_at(int i) {
    return tables().sin[static_cast<std::size_t>(i & 255)];
}
std::int16_t cos_at(int i) {
    return tables().cos[static_cast<std::size_t>(i & 255)];
}

// The entries are the sine times 256, rounded to nearest: entry 2 is 12.56 and gives 13, entry 32
// is 181.02 and gives 181. Both ends of the quarter are included, so the peak at 64 is a literal
// value as well.
TEST(Spin3dTrigTables, FirstQuarterOfTheSine) {
    constexpr std::array<std::int16_t, 65> quarter{
        0,   6,   13,  19,  25,  31,  38,  44,  50,  56,  62,  68,  74,  80,  86,  92,  98,
        104, 109, 115, 121, 126, 132, 137, 142, 147, 152, 157, 162, 167, 172, 177, 181, 185,
        190, 194, 198, 202, 206, 209, 213, 216, 220, 223, 226, 229, 231, 234, 237, 239, 241,
        243, 245, 247, 248, 250, 251, 252, 253, 254, 255, 255, 256, 256, 256};
    for (int i = 0; i <= 64; ++i) EXPECT_EQ(sin_at(i), quarter[static_cast<std::size_t>(i)]) << i;
}

// Together with the literal quarter these pin down both tables: the mirror about 64 gives entries
// 65 to 127, the negated half turn gives 128 to 255, and the cosine is the sine read 64 entries
// ahead.
TEST(Spin3dTrigTables, SymmetriesAndPeaks) {
    for (int k = 0; k < 64; ++k) EXPECT_EQ(sin_at(64 + k), sin_at(64 - k)) << k;
    for (int k = 0; k < 128; ++k) EXPECT_EQ(sin_at(128 + k), -sin_at(k)) << k;
    for (int i = 0; i < 256; ++i) EXPECT_EQ(cos_at(i), sin_at(i + 64)) << i;
    // The peak is five entries wide because of the rounding: two steps from it the value is
    // 255.69, which gives 256, and three steps away it is 255.31, which gives 255.
    for (int i : {62, 63, 64, 65, 66}) EXPECT_EQ(sin_at(i), 256) << i;
    for (int i : {254, 255, 0, 1, 2}) EXPECT_EQ(cos_at(i), 256) << i;
    EXPECT_EQ(sin_at(61), 255);
    EXPECT_EQ(cos_at(3), 255);
    EXPECT_EQ(sin_at(192), -256);
    EXPECT_EQ(cos_at(128), -256);
}

// The product is first wrapped to 16 bits and only then divided by 256, so the wrapped cases
// change sign: 51200 - 65536 = -14336, and -14336 / 256 = -56.
TEST(Spin3dFixmul, TruncatesTowardZeroAfterA16BitProduct) {
    struct Case {
        std::int16_t table_entry, coordinate, expected;
    };
    constexpr std::array<Case, 10> cases{{
        {1, -1, 0},      // -1 / 256 is 0, not -1 as a shift would give
        {-255, 1, 0},    // -255
        {256, -1, -1},   // -256
        {-257, 1, -1},   // -257
        {511, 1, 1},     // 511
        {181, 50, 35},   // 9050 / 256 = 35.35
        {-181, 50, -35}, // truncation, not floor (-36)
        {256, 127, 127},
        {256, 128, -128}, // 32768 wraps to -32768
        {256, 200, -56},  // 51200 wraps to -14336
    }};
    for (const Case& c : cases)
        EXPECT_EQ(fixmul(c.table_entry, c.coordinate), c.expected)
            << c.table_entry << " * " << c.coordinate;
}

// One row of the table below; `what` is only the label printed when the row fails.
struct TransformCase {
    const char* what;
    Point point;
    Angles angles;
    std::int16_t distance;
    ScreenPoint expected;
};

TEST(Spin3dTransformPoint, CasesThatShowOnTheScreen) {
    // The turns go about x, then y, then z; the screen position is 160 or 100 plus the turned
    // coordinate * 256 / depth, with depth = z2 + distance. Traced for "all three axes", where
    // sine and cosine are both 181: y1 = 35 - 35 = 0, z1 = 35 + 35 = 70, x2 = 35 + 49 = 84, z2 =
    // -35 + 49 = 14, so the depth is 270. Then x3 = y3 = 59, and 59 * 256 / 270 truncates to 55,
    // giving column 215 and row 155.
    constexpr std::array<TransformCase, 15> cases{{
        {"identity", {100, 0, 0}, {0, 0, 0}, 256, {260, 100, 256}},
        {"origin", {0, 0, 0}, {0, 0, 0}, 256, {160, 100, 256}},
        {"origin farther", {0, 0, 0}, {17, 99, 201}, 300, {160, 100, 300}},
        {"projection truncates", {-1, 0, 0}, {0, 0, 0}, 256, {159, 100, 256}},
        {"-256 / 300 is 0", {-1, 0, 0}, {0, 0, 0}, 300, {160, 100, 300}},
        {"quarter turn about y", {100, 0, 0}, {0, 64, 0}, 256, {160, 100, 156}},
        {"quarter turn about x, y", {0, 100, 0}, {64, 0, 0}, 256, {160, 100, 356}},
        {"quarter turn about x, z", {0, 0, 100}, {64, 0, 0}, 256, {160, 0, 256}},
        {"quarter turn about z", {100, 0, 0}, {0, 0, 64}, 256, {160, 200, 256}},
        {"last column before the wrap", {127, 0, 0}, {0, 0, 0}, 256, {287, 100, 256}},
        {"256 * 128 wraps", {128, 0, 0}, {0, 0, 0}, 256, {32, 100, 256}},
        {"all three axes", {50, 50, 50}, {32, 32, 32}, 256, {215, 155, 270}},
        // x3 = 84 + 84 = 168, past 127: 168 * 256 wraps to -22528, so -88 + 160.
        {"x3 * 256 wraps", {120, -120, 0}, {0, 0, 32}, 256, {72, 100, 256}},
        {"nearest", {0, 0, -100}, {0, 0, 0}, 160, {160, 100, 60}},
        {"farthest", {0, 0, 100}, {0, 0, 0}, 560, {160, 100, 660}},
    }};
    for (const TransformCase& c : cases)
        EXPECT_EQ(transform_point(c.point, c.angles, c.distance, tables()), c.expected) << c.what;
}

// Only the divisor becomes 1: 10 * 256 + 160 = 2720 and 20 * 256 + 100 = 5220, while the depth
// handed back stays 0.
TEST(Spin3dTransformPoint, DepthZeroIsProjectedAsDepthOne) {
    // z2 = -100 meets distance 100: the point lies in the viewer's plane.
    EXPECT_EQ(transform_point({10, 20, -100}, {0, 0, 0}, 100, tables()),
              (ScreenPoint{2720, 5220, 0}));
}

// A depth of -1 is divided by as it is; only 0 is replaced. -32768 / -1 is the one 16-bit division
// by a nonzero number whose quotient leaves the range.
TEST(Spin3dTransformPoint, QuotientBeyond16BitsWraps) {
    // -32768 / -1 does not fit: it wraps to -32768, then 160 is added.
    EXPECT_EQ(transform_point({-128, 0, -101}, {0, 0, 0}, 100, tables()),
              (ScreenPoint{-32608, 100, -1}));
}

// Against a rotation in floating point: the integer one may differ only by
// its truncations, two per rotation, a few units in all.
TEST(Spin3dTransformPoint, FollowsTheRotationOverAllAngles) {
    // Each point lies at most 119 from the origin, so no turn can bring a coordinate to 128, where
    // * 256 would wrap and the floating-point rotation would not follow.
    constexpr std::array<Point, 4> fixture{
        {{90, -30, 40}, {-50, 70, -60}, {0, 0, 119}, {7, 100, -3}}};
    // A full circle is 256 steps: 64 gives pi / 2.
    const auto turn = [](int a) { return 2 * std::numbers::pi * a / 256; };
    // The steps of 5, 7 and 11 sample 52 * 37 * 24 = 46176 of the 16.7 million angle triples.
    for (int a = 0; a < 256; a += 5) {
        for (int b = 0; b < 256; b += 7) {
            for (int g = 0; g < 256; g += 11) {
                const Angles angles{static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b),
                                    static_cast<std::uint8_t>(g)};
                for (const Point& p : fixture) {
                    // Each turn feeds the next: z1 goes into the turn about y, while y1 passes it
                    // unchanged and meets x2 in the turn about z.
                    const double y1 = std::cos(turn(a)) * p.y - std::sin(turn(a)) * p.z;
                    const double z1 = std::sin(turn(a)) * p.y + std::cos(turn(a)) * p.z;
                    const double x2 = std::cos(turn(b)) * p.x + std::sin(turn(b)) * z1;
                    const double z2 = -std::sin(turn(b)) * p.x + std::cos(turn(b)) * z1;
                    const double x3 = std::cos(turn(g)) * x2 - std::sin(turn(g)) * y1;
                    const double y3 = std::sin(turn(g)) * x2 + std::cos(turn(g)) * y1;
                    // With distance 400 and points within 119, the depth stays between 281 and
                    // 519: never 0, and above 256, so the projection shrinks an error in x3 or y3
                    // instead of enlarging it.
                    const double depth = z2 + 400;
                    const ScreenPoint s = transform_point(p, angles, 400, tables());
                    ASSERT_NEAR(s.depth, depth, 8.0) << a << " " << b << " " << g;
                    ASSERT_NEAR(s.column, 160 + x3 * 256 / depth, 8.0) << a << " " << b << " " << g;
                    ASSERT_NEAR(s.row, 100 + y3 * 256 / depth, 8.0) << a << " " << b << " " << g;
                }
            }
        }
    }
}

TEST(Spin3dTransformPoints, EachPointIntoItsOwnEntry) {
    constexpr std::array<Point, 3> points{{{100, 0, 0}, {-1, 0, 0}, {0, 0, 0}}};
    std::array<ScreenPoint, 4> out{};
    // The output has one entry more than there are points; this marker in it would show a write
    // past the last point.
    out[3] = {1, 2, 3};
    transform_points(points, {0, 0, 0}, 256, tables(), out);
    EXPECT_EQ(out[0], (ScreenPoint{260, 100, 256}));
    EXPECT_EQ(out[1], (ScreenPoint{159, 100, 256}));
    EXPECT_EQ(out[2], (ScreenPoint{160, 100, 256}));
    EXPECT_EQ(out[3], (ScreenPoint{1, 2, 3})); // past the points: untouched
}

// Every compiled variant of the cloud transform (one per instruction set the
// processor runs) against the rules written out, on points across the whole
// 16-bit range, the corners among them, where a division that is not exact,
// a lost wrap or a depth of 0 would show.
TEST(Spin3dTransformPoints, EveryInstructionSetFollowsTheRules) {
    // The first two points are the depth 0 and the overflowing quotient from the tests above,
    // which come up again at angles 0 and distance 100.
    std::vector<Point> points{{10, 20, -100},        {-128, 0, -101}, {-32768, -32768, -32768},
                              {32767, 32767, 32767}, {0, 0, 0},       {1, -1, 1}};
    // A fixed seed gives the same points on every run, so a failing index can be looked up again.
    std::uint32_t seed = 5;
    // An odd count leaves a remainder for any even number of points handled at once, so the tail
    // of a vector loop is run too.
    while (points.size() < 3001) {
        const auto next = [&] {
            // The unsigned arithmetic wraps at 32 bits by definition. The upper half is taken
            // because the low bits of such a generator repeat after a short period.
            seed = seed * 1664525u + 1013904223u;
            return static_cast<std::int16_t>(seed >> 16);
        };
        points.push_back({next(), next(), next()});
    }
    std::vector<ScreenPoint> out(points.size());
    for (const auto& [isa, transform] : transform_variants) {
        // A variant for an instruction set this processor lacks would end the test with an illegal
        // instruction.
        if (!pc::cpu_runs(isa)) continue;
        // Angles 0 keep the small hand-picked coordinates as they are; 64 and 192 are quarter
        // turns, where the cosine is 0. The distances at both ends of the 16-bit range let z2
        // carry the sum past either end.
        for (const Angles angles : {Angles{0, 0, 0}, Angles{3, 130, 77}, Angles{255, 64, 192}})
            for (const std::int16_t distance : {std::int16_t{100}, std::int16_t{256},
                                                std::int16_t{-32768}, std::int16_t{32767}}) {
                transform(points.data(), points.size(), angles, distance, tables(), out.data());
                for (std::size_t k = 0; k < points.size(); ++k) {
                    const auto [x, y, z] = points[k];
                    const auto expected = test::spin3d_rules::transform(
                        {x, y, z}, {angles.x, angles.y, angles.z}, distance);
                    // Converted field by field, since the rules have result types of their own.
                    ASSERT_EQ(
                        (test::spin3d_rules::OnScreen{out[k].column, out[k].row, out[k].depth}),
                        expected)
                        << pc::isa_name(isa) << ": point " << k << " (" << x << ", " << y << ", "
                        << z << ") distance " << distance;
                }
            }
    }
}

} // namespace
} // namespace spin3d
