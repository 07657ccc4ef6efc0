// Where the picture goes in a window and which picture rows each screen row
// shows; the expectations are worked out by hand from the rules.
#include "window_scale.h"

#include "isa.h"
#include "window_scale_kernels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

using pc::window::Area;
using pc::window::Scaling;
using pc::window::Tap;

struct FitCase {
    int width, height;
    Area sharp, integer;
};

TEST(WindowScale, FitsTheFourByThreePictureAndIntegerBordersWholeRows) {
    // integer: rows n screen rows tall (n = height / 200 at most), the width
    // (800 n + 1) / 3; too small for n = 1: as sharp.
    const std::array<FitCase, 9> cases{{
        {960, 720, {0, 0, 960, 720}, {80, 60, 800, 600}},
        {1280, 1024, {0, 32, 1280, 960}, {106, 112, 1067, 800}},
        {1920, 1080, {240, 0, 1440, 1080}, {293, 40, 1333, 1000}},
        {3840, 2880, {0, 0, 3840, 2880}, {53, 40, 3733, 2800}},
        {640, 400, {53, 0, 533, 400}, {53, 0, 533, 400}},
        {320, 200, {27, 0, 266, 200}, {26, 0, 267, 200}},
        {1067, 800, {0, 0, 1067, 800}, {0, 0, 1067, 800}},
        {1066, 800, {0, 0, 1066, 799}, {133, 100, 800, 600}},
        {100, 50, {17, 0, 66, 50}, {17, 0, 66, 50}},
    }};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(pc::window::fit_area(Scaling::sharp, c.width, c.height), c.sharp);
        EXPECT_EQ(pc::window::fit_area(Scaling::nearest, c.width, c.height), c.sharp);
        EXPECT_EQ(pc::window::fit_area(Scaling::integer, c.width, c.height), c.integer);
    }
}

std::vector<Tap> taps(Scaling scaling, int picture, int screen) {
    std::vector<Tap> t(static_cast<std::size_t>(screen));
    pc::window::map_axis(scaling, picture, screen, t);
    return t;
}

TEST(WindowScale, SharpRowsAreWholeRowsWithOneMixedRowAtEachEdge) {
    // 8 rows on 20: each picture row first 2 rows (16), then the 16 fitted
    // to 20 linearly; screen row i's centre sits at (i + 1/2) * 16/20 - 1/2
    // of the 16, and only between rows 2k-1 and 2k is anything mixed.
    const std::vector<Tap> expected{
        {0, 0},   {0, 0}, {0, 128}, {1, 0}, {1, 25}, {1, 230}, {2, 0}, {2, 128}, {3, 0}, {3, 25},
        {3, 230}, {4, 0}, {4, 128}, {5, 0}, {5, 25}, {5, 230}, {6, 0}, {6, 128}, {7, 0}, {7, 0}};
    EXPECT_EQ(taps(Scaling::sharp, 8, 20), expected);
    // The default window: 200 rows on 720 are 3 whole rows each (600), then
    // 3.6 apiece: the first twelve.
    const std::vector<Tap> first_twelve{{0, 0}, {0, 0},   {0, 0}, {0, 106}, {1, 0},  {1, 0},
                                        {1, 0}, {1, 192}, {2, 0}, {2, 0},   {2, 64}, {3, 0}};
    auto rows = taps(Scaling::sharp, 200, 720);
    EXPECT_EQ(std::vector<Tap>(rows.begin(), rows.begin() + 12), first_twelve);
    EXPECT_EQ(rows.back(), (Tap{199, 0}));
}

TEST(WindowScale, ExactWholeScalesMixNothing) {
    auto columns = taps(Scaling::sharp, 320, 960);
    for (int x = 0; x < 960; ++x)
        ASSERT_EQ(columns[static_cast<std::size_t>(x)], (Tap{static_cast<std::uint16_t>(x / 3), 0}))
            << x;
    // integer at 960x720: 600 rows, each picture row exactly 3.
    auto rows = taps(Scaling::integer, 200, 600);
    for (int y = 0; y < 600; ++y)
        ASSERT_EQ(rows[static_cast<std::size_t>(y)], (Tap{static_cast<std::uint16_t>(y / 3), 0}))
            << y;
}

TEST(WindowScale, NearestAndSmallerThanThePictureTakeTheNearestRow) {
    const std::vector<Tap> nearest{{0, 0}, {0, 0}, {0, 0}, {1, 0}, {1, 0}, {2, 0}, {2, 0},
                                   {2, 0}, {3, 0}, {3, 0}, {4, 0}, {4, 0}, {4, 0}, {5, 0},
                                   {5, 0}, {6, 0}, {6, 0}, {6, 0}, {7, 0}, {7, 0}};
    EXPECT_EQ(taps(Scaling::nearest, 8, 20), nearest);
    EXPECT_EQ(taps(Scaling::sharp, 8, 5),
              (std::vector<Tap>{{0, 0}, {1, 0}, {3, 0}, {4, 0}, {6, 0}}));
}

// A picture whose every row and column differs, in colours with no byte
// 0xAB, drawn into a window filled with 0xAB.
struct Drawn {
    std::vector<std::uint32_t> pixels;
    int width;
    std::uint32_t at(int x, int y) const {
        return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                      static_cast<std::size_t>(x)];
    }
};

std::array<std::uint8_t, 64000> picture;
std::array<std::uint32_t, 256> colours;

Drawn draw(Scaling scaling, int width, int height) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            picture[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(x + 3 * y);
    for (std::uint32_t i = 0; i < 256; ++i) colours[i] = 0x01000000u * (i % 16) + i * 0x000401u;
    Drawn d{std::vector<std::uint32_t>(static_cast<std::size_t>(width * height), 0xABABABABu),
            width};
    pc::window::Scaler scaler;
    EXPECT_TRUE(scaler.resize(scaling, width, height));
    scaler.draw(picture, colours, reinterpret_cast<std::uint8_t*>(d.pixels.data()), width * 4);
    return d;
}

std::uint32_t colour_at(int x, int y) {
    return colours[picture[static_cast<std::size_t>(y * 320 + x)]];
}

// Each byte a + (b - a) * t / 256, as the rule has it: (a (256 - t) + b t) / 256.
std::uint32_t mixed(std::uint32_t a, std::uint32_t b, unsigned t) {
    std::uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        std::uint32_t ca = a >> shift & 0xFF, cb = b >> shift & 0xFF;
        out |= ((ca * (256 - t) + cb * t) / 256) << shift;
    }
    return out;
}

TEST(WindowScale, DrawsEveryPixelOnceWithMixedRowsOnlyAtEdges) {
    const Drawn d = draw(Scaling::sharp, 960, 720);
    for (std::uint32_t p : d.pixels) ASSERT_NE(p, 0xABABABABu);
    for (int x : {0, 1, 2, 3, 500, 959}) {
        SCOPED_TRACE(x);
        EXPECT_EQ(d.at(x, 0), colour_at(x / 3, 0));
        EXPECT_EQ(d.at(x, 2), colour_at(x / 3, 0));
        EXPECT_EQ(d.at(x, 3), mixed(colour_at(x / 3, 0), colour_at(x / 3, 1), 106));
        EXPECT_EQ(d.at(x, 4), colour_at(x / 3, 1));
        EXPECT_EQ(d.at(x, 7), mixed(colour_at(x / 3, 1), colour_at(x / 3, 2), 192));
        EXPECT_EQ(d.at(x, 719), colour_at(x / 3, 199));
    }
}

TEST(WindowScale, IntegerDrawsWholeRowsInsideABlackBorder) {
    const Drawn d = draw(Scaling::integer, 960, 720);
    for (std::uint32_t p : d.pixels) ASSERT_NE(p, 0xABABABABu);
    for (int y : {0, 59, 660, 719}) EXPECT_EQ(d.at(500, y), 0u) << y;
    for (int x : {0, 79, 880, 959}) EXPECT_EQ(d.at(x, 300), 0u) << x;
    // 800 columns from 320: 2 whole each (640), then fitted; column 80 of
    // the window is the area's first, picture column 0.
    for (int y = 0; y < 3; ++y) EXPECT_EQ(d.at(80, 60 + y), colour_at(0, 0));
    EXPECT_EQ(d.at(80, 63), colour_at(0, 1));
    EXPECT_EQ(d.at(879, 659), colour_at(319, 199));
    // Columns are smoothed as rows are: area column i shows the 2-times
    // picture at (i + 1/2) 640 / 800 - 1/2. Window column 81: 0.7, inside
    // picture column 0; 82: 1.5, halfway between picture columns 0 and 1;
    // 84: 3.1, a tenth from picture column 1 to 2 (25.6 / 256).
    for (int y = 0; y < 3; ++y) {
        SCOPED_TRACE(y);
        EXPECT_EQ(d.at(81, 60 + y), colour_at(0, 0));
        EXPECT_EQ(d.at(82, 60 + y), mixed(colour_at(0, 0), colour_at(1, 0), 128));
        EXPECT_EQ(d.at(84, 60 + y), mixed(colour_at(1, 0), colour_at(2, 0), 25));
    }
}

} // namespace

namespace {

TEST(WindowScale, CrtDarkensTheLowerThirdOfEachPictureRowsWholeRows) {
    // 600 rows: each picture row exactly 3 screen rows, the third dark.
    std::vector<std::uint16_t> shades(600);
    pc::window::map_shades(200, 600, shades);
    for (int y = 0; y < 600; ++y)
        ASSERT_EQ(shades[static_cast<std::size_t>(y)], y % 3 == 2 ? pc::window::dark_shade : 256)
            << y;
    // 6 rows a picture row (1200): the last two; 2 (400): the second.
    shades.resize(1200);
    pc::window::map_shades(200, 1200, shades);
    EXPECT_EQ(std::vector<std::uint16_t>(shades.begin(), shades.begin() + 6),
              (std::vector<std::uint16_t>{256, 256, 256, 256, 144, 144}));
    pc::window::map_shades(200, 400, shades);
    EXPECT_EQ(std::vector<std::uint16_t>(shades.begin(), shades.begin() + 4),
              (std::vector<std::uint16_t>{256, 144, 256, 144}));
    // 720 (3.6 rows a picture row): picture row 0 has rows 0-3, row 1 rows
    // 4-6, each its last one dark.
    shades.resize(720);
    pc::window::map_shades(200, 720, shades);
    EXPECT_EQ(std::vector<std::uint16_t>(shades.begin(), shades.begin() + 8),
              (std::vector<std::uint16_t>{256, 256, 256, 144, 256, 256, 144, 256}));
    // Below two whole rows a picture row there is no room for a scanline.
    shades.resize(399);
    pc::window::map_shades(200, 399, shades);
    for (auto s : shades) ASSERT_EQ(s, 256);
}

// Every picture row ends in the same scanline, whatever the window's height:
// the screen rows whose centres fall in a picture row are its rows, and the
// last (k + 1) / 3 of them are dark (k the whole rows a picture row, at
// least 2), the others full. No shade in between: at 960x720 no picture
// row has two half-dark rows where another has one dark one.
TEST(WindowScale, CrtGivesEveryPictureRowTheSameScanline) {
    for (int height : {400, 401, 599, 600, 720, 768, 900, 960, 1080, 1200, 1440, 2160, 2880}) {
        SCOPED_TRACE(height);
        std::vector<std::uint16_t> shades(static_cast<std::size_t>(height));
        pc::window::map_shades(200, height, shades);
        const int dark = (height / 200 + 1) / 3;
        std::vector<std::vector<std::uint16_t>> rows_of(200);
        for (int i = 0; i < height; ++i)
            rows_of[static_cast<std::size_t>(std::floor((i + 0.5) * 200.0 / height))].push_back(
                shades[static_cast<std::size_t>(i)]);
        for (std::size_t r = 0; r < rows_of.size(); ++r) {
            const auto& rows = rows_of[r];
            ASSERT_GT(rows.size(), static_cast<std::size_t>(dark)) << "picture row " << r;
            for (std::size_t j = 0; j < rows.size(); ++j)
                ASSERT_EQ(rows[j], j + static_cast<std::size_t>(dark) >= rows.size()
                                       ? pc::window::dark_shade
                                       : 256)
                    << "picture row " << r << ", its screen row " << j;
        }
    }
}

TEST(WindowScale, CrtDrawsTheSharpPictureWithItsDarkRowsShaded) {
    const Drawn sharp = draw(Scaling::sharp, 800, 600);
    const Drawn crt = draw(Scaling::crt, 800, 600);
    for (int y : {0, 1, 2, 3, 4, 5, 299, 599})
        for (int x : {0, 1, 400, 799}) {
            SCOPED_TRACE(std::to_string(x) + "," + std::to_string(y));
            EXPECT_EQ(crt.at(x, y), y % 3 == 2 ? mixed(0, sharp.at(x, y), pc::window::dark_shade)
                                               : sharp.at(x, y));
        }
}

TEST(WindowScale, OnlyTheRowsShowingAChangedPictureRowAreDrawnAgain) {
    pc::window::Scaler scaler;
    // sharp at 960x720, from the taps above: picture row 0 is window rows
    // 0-2 and half of row 3; row 1 is rows 3-7 (7 mixed with row 2).
    ASSERT_TRUE(scaler.resize(Scaling::sharp, 960, 720));
    EXPECT_EQ(scaler.rows_showing(0, 0), std::make_pair(0, 4));
    EXPECT_EQ(scaler.rows_showing(1, 1), std::make_pair(3, 8));
    EXPECT_EQ(scaler.rows_showing(199, 199), std::make_pair(716, 720));
    // integer at 960x720: 3 rows each below a 60-row border.
    ASSERT_TRUE(scaler.resize(Scaling::integer, 960, 720));
    EXPECT_EQ(scaler.rows_showing(0, 0), std::make_pair(60, 63));
    EXPECT_EQ(scaler.rows_showing(10, 12), std::make_pair(90, 99));
    EXPECT_EQ(scaler.rows_showing(199, 199), std::make_pair(657, 660));

    // Those rows drawn again over the old picture give the new one whole.
    for (Scaling scaling : {Scaling::sharp, Scaling::integer, Scaling::nearest, Scaling::crt}) {
        for (auto [width, height] : {std::pair{960, 720}, {1280, 1024}, {333, 250}}) {
            SCOPED_TRACE(std::to_string(static_cast<int>(scaling)) + " " + std::to_string(width));
            const Drawn before = draw(scaling, width, height);
            for (int y = 57; y <= 59; ++y)
                for (int x = 0; x < 320; ++x)
                    picture[static_cast<std::size_t>(y * 320 + x)] ^= 0x55;
            Drawn whole{std::vector<std::uint32_t>(before.pixels.size()), width};
            ASSERT_TRUE(scaler.resize(scaling, width, height));
            scaler.draw(picture, colours, reinterpret_cast<std::uint8_t*>(whole.pixels.data()),
                        width * 4);
            Drawn again = before;
            auto [first, end] = scaler.rows_showing(57, 59);
            scaler.draw_rows(picture, colours, reinterpret_cast<std::uint8_t*>(again.pixels.data()),
                             width * 4, first, end);
            ASSERT_EQ(again.pixels, whole.pixels);
            EXPECT_LT(end - first, height / 10);
        }
    }
}

} // namespace

namespace {

// A window's pixels as the rule has them, from the taps alone: a column's
// tap mixes two colours of a picture row, a row's tap two such mixes, crt's
// shade scales the result; black around the area.
struct Expected {
    Scaling scaling;
    int width, height;
    Area area;
    std::vector<Tap> columns, rows;
    std::vector<std::uint16_t> shades;

    Expected(Scaling s, int w, int h)
        : scaling(s), width(w), height(h), area(pc::window::fit_area(s, w, h)),
          columns(taps(s, 320, area.width)), rows(taps(s, 200, area.height)),
          shades(static_cast<std::size_t>(area.height), 256) {
        if (s == Scaling::crt) pc::window::map_shades(200, area.height, shades);
    }

    std::uint32_t at(int x, int y) const {
        if (x < area.x || x >= area.x + area.width || y < area.y || y >= area.y + area.height)
            return 0;
        const Tap column = columns[static_cast<std::size_t>(x - area.x)];
        const Tap row = rows[static_cast<std::size_t>(y - area.y)];
        auto across = [&](int picture_row) {
            const int right = std::min(column.source + 1, 319);
            return mixed(colour_at(column.source, picture_row), colour_at(right, picture_row),
                         column.weight);
        };
        const std::uint32_t p = row.weight == 0
                                    ? across(row.source)
                                    : mixed(across(row.source), across(row.source + 1), row.weight);
        return mixed(0, p, shades[static_cast<std::size_t>(y - area.y)]);
    }
};

TEST(WindowScale, EveryPixelFollowsItsTapsWhereverTheWindowsRowsStart) {
    struct Case {
        Scaling scaling;
        int width, height;
        int pitch_pixels; // a row's length in memory, at least the width
        int offset;       // bytes from the start of a cache line to the first pixel
    };
    // Picture columns of 1 to 13 screen columns, and mixed ones; rows that
    // start a cache line, 16 bytes into one, or anywhere as an odd pitch
    // moves them.
    const std::array<Case, 16> cases{{
        {Scaling::sharp, 960, 720, 960, 0},
        {Scaling::sharp, 960, 720, 961, 4},
        {Scaling::sharp, 1000, 720, 1000, 0},
        {Scaling::nearest, 960, 720, 960, 16},
        {Scaling::crt, 960, 720, 960, 0},
        {Scaling::crt, 1283, 960, 1283, 8},
        {Scaling::integer, 960, 720, 960, 0},
        {Scaling::integer, 961, 720, 963, 12},
        {Scaling::sharp, 320, 240, 320, 0},
        {Scaling::sharp, 641, 480, 641, 0},
        {Scaling::nearest, 1600, 1200, 1600, 0},
        {Scaling::sharp, 1920, 1080, 1920, 0},
        {Scaling::sharp, 3840, 2880, 3840, 0},
        {Scaling::sharp, 4160, 3120, 4160, 0},
        {Scaling::sharp, 333, 250, 335, 4},
        {Scaling::nearest, 100, 50, 101, 0},
    }};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(static_cast<int>(c.scaling)) + " " + std::to_string(c.width) +
                     "x" + std::to_string(c.height) + " pitch " + std::to_string(c.pitch_pixels) +
                     " at +" + std::to_string(c.offset));
        draw(c.scaling, 1, 1); // the picture and its colours
        const Expected expected(c.scaling, c.width, c.height);
        const std::size_t pitch = static_cast<std::size_t>(c.pitch_pixels) * 4;
        std::vector<std::uint8_t> memory(pitch * static_cast<std::size_t>(c.height) + 128, 0xAB);
        const std::size_t start = (64 - reinterpret_cast<std::uintptr_t>(memory.data()) % 64) % 64 +
                                  static_cast<std::size_t>(c.offset);
        std::uint8_t* pixels = memory.data() + start;
        pc::window::Scaler scaler;
        ASSERT_TRUE(scaler.resize(c.scaling, c.width, c.height));
        scaler.draw(picture, colours, pixels, static_cast<int>(pitch));
        int wrong = 0;
        std::string first_wrong;
        for (int y = 0; y < c.height; ++y) {
            const std::uint8_t* line = pixels + static_cast<std::size_t>(y) * pitch;
            for (int x = 0; x < c.pitch_pixels; ++x) {
                std::uint32_t got;
                std::memcpy(&got, line + static_cast<std::size_t>(x) * 4, 4);
                // Past the width, the row's padding is left alone.
                const std::uint32_t want = x < c.width ? expected.at(x, y) : 0xABABABABu;
                if (got != want && wrong++ == 0)
                    first_wrong = std::to_string(x) + "," + std::to_string(y);
            }
        }
        EXPECT_EQ(wrong, 0) << "first at " << first_wrong;
        // Nothing before the first row or after the last.
        const std::size_t after = start + pitch * static_cast<std::size_t>(c.height);
        for (std::size_t i = 0; i < memory.size(); ++i)
            if (i < start || i >= after) {
                ASSERT_EQ(memory[i], 0xAB) << i;
            }
    }
}

// Every variant of the byte-wise mixing the processor runs: each byte is
// (a (256 - t) + b t) / 256, truncated, for lengths around a vector's and
// for the weights' ends and middle, one weight for the row or one a byte.
TEST(WindowScale, EveryVariantOfTheMixingMixesEachByteByItsWeight) {
    std::vector<std::uint8_t> a(3 * 1280 + 67), b(a.size()), weights(a.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        a[i] = static_cast<std::uint8_t>(i * 7 + 3);
        b[i] = static_cast<std::uint8_t>(255 - i * 13);
        weights[i] = static_cast<std::uint8_t>(i * 29);
    }
    const auto rule = [](int x, int y, int t) {
        return static_cast<std::uint8_t>((x * (256 - t) + y * t) / 256);
    };
    for (const auto& [isa, mix_rows] : pc::window::mix_rows_variants) {
        if (!pc::cpu_runs(isa)) continue;
        for (std::size_t bytes :
             {std::size_t{1}, std::size_t{31}, std::size_t{64}, std::size_t{67}, a.size()})
            for (unsigned t : {0u, 1u, 128u, 255u}) {
                std::vector<std::uint8_t> out(bytes + 1, 0xA5);
                mix_rows(a.data(), b.data(), out.data(), bytes, t);
                for (std::size_t i = 0; i < bytes; ++i)
                    ASSERT_EQ(out[i], rule(a[i], b[i], static_cast<int>(t)))
                        << pc::isa_name(isa) << " rows, " << bytes << " bytes, t " << t << ", byte "
                        << i;
                EXPECT_EQ(out[bytes], 0xA5) << "written past the row";
            }
    }
    for (const auto& [isa, mix_columns] : pc::window::mix_columns_variants) {
        if (!pc::cpu_runs(isa)) continue;
        for (std::size_t bytes :
             {std::size_t{1}, std::size_t{31}, std::size_t{64}, std::size_t{67}, a.size()}) {
            std::vector<std::uint8_t> out(bytes + 1, 0xA5);
            mix_columns(a.data(), b.data(), weights.data(), out.data(), bytes);
            for (std::size_t i = 0; i < bytes; ++i)
                ASSERT_EQ(out[i], rule(a[i], b[i], weights[i]))
                    << pc::isa_name(isa) << " columns, " << bytes << " bytes, byte " << i;
            EXPECT_EQ(out[bytes], 0xA5) << "written past the row";
        }
    }
}

} // namespace
