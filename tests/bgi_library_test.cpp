// The graphics library on its own, headless: driver installation and
// detection, initgraph's failures and their codes, graphresult, the modes
// it opens and leaves, and what line, putpixel and outtextxy draw.
#include "bgi.h"

#include "bgi_driver_file.h"
#include "bgi_font.h"
#include "driver_files.h"
#include "files.h"
#include "glyph_grids.h"
#include "run_program.h"
#include "vga.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Pixel = std::pair<int, int>; // x, y
using PixelSet = std::set<Pixel>;
using test::encoded;
using test::write_file;

// A detection function for the tests: the library takes a result of 0 or more as the mode to open
// and a negative one as "not present".
std::int16_t answer_0() {
    return 0;
}

pc::DriverDescription named_driver(std::string_view name) {
    pc::DriverDescription d = pc::vga256_driver();
    // Clears the old name first, since copying a shorter one leaves the tail in place: EGA16 over
    // VGA256 would read EGA166. The new name must fit the array, as the copy does not check.
    d.name = {};
    std::copy(name.begin(), name.end(), d.name.begin());
    return d;
}

// Each test starts from a fresh library in text mode, with a folder holding
// a valid VGA256.BGI.
class Bgi : public ::testing::Test {
  protected:
    // The installed drivers, the last error and the video mode outlive a test, so they are put
    // back before each one. Otherwise driver numbers would depend on which tests ran earlier.
    void SetUp() override {
        pc::reset_graphics_library();
        pc::set_video_mode(pc::mode_text);
        folder = test::temp_dir();
        write_file(folder / "VGA256.BGI", encoded(pc::vga256_driver()));
    }
    // Runs even when an ASSERT ended the test early, so a graphics mode left open does not reach
    // the next test.
    void TearDown() override {
        pc::reset_graphics_library();
        pc::set_video_mode(pc::mode_text);
    }

    // initgraph with detection over the installed drivers; returns graphresult.
    std::int16_t open(std::string_view path) {
        std::int16_t driver = pc::detect_driver;
        std::int16_t mode = 0;
        pc::initgraph(driver, mode, path);
        // Reading the code also resets it, so a caller that asks graphresult again after open gets
        // grOk.
        return pc::graphresult();
    }

    // Returns void because ASSERT_EQ leaves the function with a plain return.
    void open_vga256() {
        pc::installuserdriver("VGA256", answer_0);
        ASSERT_EQ(open(folder.string()), pc::grOk);
    }

    // Scans the whole screen, so comparing the set or its size also shows that nothing was drawn
    // elsewhere.
    static PixelSet pixels_of(std::uint8_t colour) {
        PixelSet set;
        for (int y = 0; y < pc::screen_height; ++y)
            for (int x = 0; x < pc::screen_width; ++x)
                if (pc::framebuffer[static_cast<std::size_t>(y * 320 + x)] == colour)
                    set.insert({x, y});
        return set;
    }

    // Makes no range check: x must be 0 to 319 and y 0 to 199, even when the open mode is smaller.
    static std::uint8_t at(int x, int y) {
        return pc::framebuffer[static_cast<std::size_t>(y * 320 + x)];
    }

    std::filesystem::path folder;
};

// --- Installation and detection ------------------------------------------

std::vector<std::string> detect_calls;
// This and the next two functions log their call in detect_calls, which lets a test see who was
// asked and in what order. The log is shared and must be cleared before use.
std::int16_t first_absent() {
    detect_calls.push_back("FIRST");
    return -1;
}
std::int16_t second_present() {
    detect_calls.push_back("SECOND");
    return 0;
}
std::int16_t third_present() {
    detect_calls.push_back("THIRD");
    return 0;
}
// Asks for mode 1, which exists only if the driver file lists at least two modes.
std::int16_t answer_1() {
    return 1;
}
// Uses -5 where first_absent uses -1: both mean absent, so the sign decides and not one special
// value.
std::int16_t answer_absent() {
    return -5;
}

TEST_F(Bgi, InstalledDriversAreNumberedInOrder) {
    EXPECT_EQ(pc::installuserdriver("VGA256", answer_0), 1);
    EXPECT_EQ(pc::installuserdriver("OTHER", answer_0), 2);
    // A second install under the same name, whatever its letter case, returns the existing number
    // and is no error.
    EXPECT_EQ(pc::installuserdriver("vga256", answer_1), 1); // already there
    EXPECT_EQ(pc::graphresult(), pc::grOk);
}

TEST_F(Bgi, BadNamesAndAFullTableAreRefused) {
    // The name becomes a file name with .BGI added, so path characters, dots and spaces are
    // refused, as are an empty name and one over eight characters.
    for (std::string_view name : {"", "NINECHARS", "../VGA", "VGA.256", "VGA 256", "A/B"}) {
        EXPECT_EQ(pc::installuserdriver(name, answer_0), pc::grError) << name;
        EXPECT_EQ(pc::graphresult(), pc::grError) << name;
    }
    EXPECT_EQ(pc::installuserdriver("VGA256", nullptr), pc::grError);
    EXPECT_EQ(pc::graphresult(), pc::grError);

    // The first name gets number 1, which also proves that the refused installs above took up no
    // place in the table.
    for (int k = 1; k <= pc::max_installed_drivers; ++k)
        EXPECT_EQ(pc::installuserdriver("D" + std::to_string(k), answer_0), k);
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_EQ(pc::installuserdriver("ONEMORE", answer_0), pc::grError);
    EXPECT_EQ(pc::graphresult(), pc::grError);
}

TEST_F(Bgi, DetectionAsksInOrderAndTakesTheFirstThatAnswers) {
    // The file must carry the name SECOND inside as well, or initgraph would refuse it as another
    // driver's.
    write_file(folder / "SECOND.BGI", encoded(named_driver("SECOND")));
    detect_calls.clear();
    pc::installuserdriver("FIRST", first_absent);
    pc::installuserdriver("SECOND", second_present);
    pc::installuserdriver("THIRD", third_present);
    std::int16_t driver = pc::detect_driver;
    // A mode number that detection has to overwrite: the 0 checked below is the answer of
    // second_present, not a leftover.
    std::int16_t mode = 7;
    pc::initgraph(driver, mode, folder.string());
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    // THIRD is missing from the log because the search stops at the first driver that answers.
    EXPECT_EQ(detect_calls, (std::vector<std::string>{"FIRST", "SECOND"}));
    EXPECT_EQ(driver, 2);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(pc::video_mode(), pc::mode_graphics);
}

TEST_F(Bgi, NoAnsweringDriverIsNotDetected) {
    EXPECT_EQ(open(folder.string()), pc::grNotDetected); // none installed
    pc::installuserdriver("VGA256", answer_absent);
    std::int16_t driver = pc::detect_driver;
    std::int16_t mode = 3;
    pc::initgraph(driver, mode, folder.string());
    EXPECT_EQ(pc::graphresult(), pc::grNotDetected);
    // Failed detection sets the driver to 0 but leaves the caller's mode as it was.
    EXPECT_EQ(driver, 0);
    EXPECT_EQ(mode, 3);
    EXPECT_EQ(pc::video_mode(), pc::mode_text);
}

TEST_F(Bgi, AGivenDriverNumberSkipsDetection) {
    detect_calls.clear();
    pc::installuserdriver("FIRST", first_absent);
    pc::installuserdriver("VGA256", answer_absent);
    // The second driver would answer "absent" if asked. That it opens, with the mode passed in,
    // shows that an explicit number bypasses the detection function.
    std::int16_t driver = 2;
    std::int16_t mode = 0;
    pc::initgraph(driver, mode, folder.string());
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_TRUE(detect_calls.empty());

    pc::closegraph();
    // Two drivers are installed, so 3 lies past the end of the table; the code is the same as for
    // failed detection.
    driver = 3; // not installed
    pc::initgraph(driver, mode, folder.string());
    EXPECT_EQ(pc::graphresult(), pc::grNotDetected);
}

TEST_F(Bgi, TheModeTableOfTheFileDecides) {
    pc::DriverDescription two = pc::vga256_driver();
    two.mode_count = 2;
    two.modes[1] = pc::DriverMode{200, 100, 256, 0x13};
    write_file(folder / "VGA256.BGI", encoded(two));
    // The answer 1 selects the second table entry, 200 x 100, so the largest coordinates are 199
    // and 99.
    pc::installuserdriver("VGA256", answer_1);
    std::int16_t driver = pc::detect_driver;
    std::int16_t mode = 0;
    pc::initgraph(driver, mode, folder.string());
    ASSERT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_EQ(mode, 1);
    EXPECT_EQ(pc::getmaxx(), 199);
    EXPECT_EQ(pc::getmaxy(), 99);
    // Drawing is clipped to the mode, not to the framebuffer.
    pc::setcolor(5);
    // Both lines run on to the edge of the 320 x 200 framebuffer, beyond the open mode, so
    // clipping against the wrong size would leave extra pixels.
    pc::line(0, 50, 319, 50);
    pc::line(150, 0, 150, 199);
    EXPECT_EQ(at(199, 50), 5);
    EXPECT_EQ(at(200, 50), 0);
    EXPECT_EQ(at(150, 99), 5);
    EXPECT_EQ(at(150, 100), 0);
    // The row has 200 pixels and the column 100; they cross at (150, 50), which counts once, so
    // 299 remain.
    EXPECT_EQ(pixels_of(5).size(), 200U + 100U - 1U);

    // Mode 1 of a one-mode driver does not exist.
    pc::closegraph();
    // The driver stays installed across closegraph and still answers 1. The replaced file is read
    // anew by the next initgraph, and its table now ends at mode 0.
    write_file(folder / "VGA256.BGI", encoded(pc::vga256_driver()));
    EXPECT_EQ(open(folder.string()), pc::grInvalidMode);
    EXPECT_EQ(pc::video_mode(), pc::mode_text);
}

// --- The driver file and the error codes ---------------------------------

TEST_F(Bgi, Vga256OpensTheGraphicsModeAndClosesBackToTheModeBefore) {
    // With 0x03 here, a closegraph that always went back to the usual text mode would pass
    // unnoticed.
    pc::set_video_mode(0x01); // a text mode other than 0x03
    pc::installuserdriver("VGA256", answer_0);
    std::int16_t driver = pc::detect_driver;
    std::int16_t mode = 5;
    pc::initgraph(driver, mode, folder.string());
    ASSERT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_EQ(driver, 1);
    EXPECT_EQ(mode, 0);
    EXPECT_EQ(pc::video_mode(), pc::mode_graphics);
    EXPECT_EQ(pc::getmaxx(), 319);
    EXPECT_EQ(pc::getmaxy(), 199);
    pc::closegraph();
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_EQ(pc::video_mode(), 0x01);
}

TEST_F(Bgi, PathFindsTheFileInTheNamedFolderOnly) {
    pc::installuserdriver("VGA256", answer_0);
    std::filesystem::create_directory(folder / "sub");
    // The parent folder does hold a valid file, so finding one here would mean that the search
    // went beyond the named path.
    EXPECT_EQ(open((folder / "sub").string()), pc::grFileNotFound);
    write_file(folder / "sub" / "VGA256.BGI", encoded(pc::vga256_driver()));
    // The trailing slash must make no difference to the path that is built.
    EXPECT_EQ(open((folder / "sub").string() + "/"), pc::grOk);
}

TEST_F(Bgi, EveryUnusableDriverFileHasItsCode) {
    // `make` receives the full path of the driver file to create in a new folder. It is a plain
    // function pointer, so the lambdas below cannot capture anything.
    struct Case {
        const char* what;
        void (*make)(const std::filesystem::path& file);
        std::int16_t code;
    };
    // Only a file that is not there gives grFileNotFound. Once something exists under that name,
    // every defect gives grInvalidDriver, whatever fault the parser found.
    const std::vector<Case> cases{
        {"missing", [](const auto&) {}, pc::grFileNotFound},
        {"empty", [](const auto& f) { write_file(f, {}); }, pc::grInvalidDriver},
        {"truncated",
         [](const auto& f) {
             auto bytes = encoded(pc::vga256_driver());
             bytes.resize(bytes.size() - 1);
             write_file(f, bytes);
         },
         pc::grInvalidDriver},
        {"wrong magic",
         [](const auto& f) {
             auto bytes = encoded(pc::vga256_driver());
             bytes[1] = 'Z';
             write_file(f, bytes);
         },
         pc::grInvalidDriver},
        {"bad checksum",
         [](const auto& f) {
             auto bytes = encoded(pc::vga256_driver());
             bytes[24] ^= 0x08; // height 200 -> 192: a mode it could open
             write_file(f, bytes);
         },
         pc::grInvalidDriver},
        {"another driver", [](const auto& f) { write_file(f, encoded(named_driver("EGA16"))); },
         pc::grInvalidDriver},
        {"a folder", [](const auto& f) { std::filesystem::create_directory(f); },
         pc::grInvalidDriver},
    };
    // One install serves all the cases, since a failed initgraph does not remove the driver.
    pc::installuserdriver("VGA256", answer_0);
    for (const Case& c : cases) {
        const auto dir = test::temp_dir();
        c.make(dir / "VGA256.BGI");
        EXPECT_EQ(open(dir.string()), c.code) << c.what;
        // Has to come before getmaxx below, which records an error of its own when no graphics
        // mode is open and returns -1.
        EXPECT_EQ(pc::graphresult(), pc::grOk) << c.what << ": reading resets it";
        EXPECT_EQ(pc::video_mode(), pc::mode_text) << c.what;
        EXPECT_EQ(pc::getmaxx(), -1) << c.what;
        EXPECT_EQ(pc::graphresult(), pc::grNoInitGraph) << c.what;
    }
}

TEST_F(Bgi, AnUnreadableFileIsInvalidNotMissing) {
    namespace fs = std::filesystem;
    // Others may pass through the folder but not read the file. Without the execute bits the
    // lookup would already fail at the folder, which is a different case.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder / "VGA256.BGI", fs::perms::none);
    pc::installuserdriver("VGA256", answer_0);
    // Created after the permissions are set, as changing them takes the owner's rights, and named
    // so that it lasts until the end of the test.
    const test::Unprivileged unprivileged; // root reads every file
    EXPECT_EQ(open(folder.string()), pc::grInvalidDriver);
}

TEST_F(Bgi, GraphresultKeepsTheLastFailureUntilRead) {
    pc::line(0, 0, 10, 10);
    EXPECT_EQ(pc::graphresult(), pc::grNoInitGraph);
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    pc::closegraph();
    // A newer failure is the one reported: the empty name gives grError, whatever the calls before
    // it left behind.
    pc::installuserdriver("", answer_0);
    EXPECT_EQ(pc::graphresult(), pc::grError);
    EXPECT_EQ(pc::graphresult(), pc::grOk);

    open_vga256();
    EXPECT_EQ(pc::graphresult(), pc::grOk);
}

TEST_F(Bgi, NothingIsDrawnWithoutInitgraph) {
    // The framebuffer is plain memory that can be filled and read in text mode too, so all 64000
    // bytes can be checked for stray drawing.
    pc::framebuffer.fill(0);
    pc::putpixel(1, 1, 9);
    pc::line(0, 0, 100, 100);
    pc::outtextxy(0, 0, "X");
    EXPECT_EQ(pixels_of(0).size(), 64000U);
    EXPECT_EQ(pc::graphresult(), pc::grNoInitGraph);
}

// --- Lines ----------------------------------------------------------------

struct Segment {
    // Wider than the 16-bit arguments of line, so that differences fit: from -32768 to 32767 is
    // 65535. The end points themselves must stay in the 16-bit range, as drawn narrows them.
    int x1, y1, x2, y2;
};

// Draws one segment in colour 1 on a cleared screen; returns its pixels.
PixelSet drawn(const Segment& s) {
    // Clearing first makes the result belong to this segment alone. The library must be open, or
    // line draws nothing and the set comes back empty.
    pc::framebuffer.fill(0);
    pc::setcolor(1);
    pc::line(static_cast<std::int16_t>(s.x1), static_cast<std::int16_t>(s.y1),
             static_cast<std::int16_t>(s.x2), static_cast<std::int16_t>(s.y2));
    PixelSet set;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (pc::framebuffer[static_cast<std::size_t>(y * 320 + x)] == 1) set.insert({x, y});
    return set;
}

// The test of a one-pixel-wide integer line: one pixel per step along the
// major axis, each within half a pixel of the true line across the minor axis.
void expect_true_line(const Segment& s, const PixelSet& pixels, bool clipped) {
    // Needs 64 bits: with differences up to 65535, the doubled products below pass 8 thousand
    // million.
    const std::int64_t dx = s.x2 - s.x1;
    const std::int64_t dy = s.y2 - s.y1;
    // On an exact diagonal both axes have equal length and x is taken; either would do.
    const bool x_major = std::llabs(dx) >= std::llabs(dy);
    std::set<int> majors;
    for (auto [x, y] : pixels) {
        const std::int64_t u = x - s.x1;
        const std::int64_t v = y - s.y1;
        const std::int64_t major = x_major ? dx : dy;
        const std::int64_t along = x_major ? u : v;
        const std::int64_t across = x_major ? v : u;
        const std::int64_t minor = x_major ? dy : dx;
        // |across - along * minor / major| <= 1/2
        EXPECT_LE(std::llabs(2 * (across * major - along * minor)), std::llabs(major))
            << "pixel " << x << "," << y;
        // Between the end points.
        EXPECT_GE(along * (major < 0 ? -1 : 1), 0);
        // The sign factor lets lines that run left or up be measured like the others. For a single
        // point major is 0, so both limits force along to be 0.
        EXPECT_LE(along * (major < 0 ? -1 : 1), std::llabs(major));
        EXPECT_TRUE(majors.insert(x_major ? x : y).second) << "two pixels at one step";
    }
    if (!clipped) {
        // A line to (70, 23) has 71 pixels. Together with the check for one pixel per step, the
        // right count means there are no gaps. A clipped line has no such known count, so it skips
        // this part.
        EXPECT_EQ(pixels.size(),
                  static_cast<std::size_t>(std::max(std::llabs(dx), std::llabs(dy)) + 1));
        EXPECT_TRUE(pixels.contains({s.x1, s.y1}));
        EXPECT_TRUE(pixels.contains({s.x2, s.y2}));
    }
}

TEST_F(Bgi, LinesInEveryOctantIncludeBothEndPoints) {
    open_vga256();
    // From this centre the longest end, 90 pixels away, stays on screen in every direction (x 70
    // to 250, y 10 to 190), so nothing is clipped.
    const int cx = 160, cy = 100;
    // Eight octants, the axes and diagonals, a tie-breaking slope and a point.
    const std::vector<std::pair<int, int>> ends{
        {70, 23},  {23, 70},   {-23, 70}, {-70, 23}, {-70, -23}, {-23, -70}, {23, -70},
        {70, -23}, {90, 0},    {0, 90},   {-90, 0},  {0, -90},   {60, 60},   {-60, 60},
        {60, -60}, {-60, -60}, {10, 5},   {-10, -5}, {1, 1},     {0, 0}};
    for (auto [ex, ey] : ends) {
        const Segment s{cx, cy, cx + ex, cy + ey};
        SCOPED_TRACE(testing::Message() << "to " << ex << "," << ey);
        expect_true_line(s, drawn(s), false);
    }
}

TEST_F(Bgi, LinesReplacePixelsInTheLow8BitsOfTheColour) {
    open_vga256();
    // A background of 0xF0 tells replacing from mixing: OR or XOR with 0x0F would leave 0xFF.
    pc::framebuffer.fill(0xF0);
    pc::setcolor(0x120F);
    pc::line(10, 10, 20, 10);
    EXPECT_EQ(at(10, 10), 0x0F);
    EXPECT_EQ(at(20, 10), 0x0F);
    EXPECT_EQ(at(21, 10), 0xF0);
    pc::setcolor(-1);
    // Start and end coincide, and the one pixel must still be set.
    pc::line(30, 30, 30, 30);
    EXPECT_EQ(at(30, 30), 0xFF);
}

// Bresenham does not depend on where a line lies, so a line moved across an
// edge must keep exactly the pixels of the whole line that stay on screen.
TEST_F(Bgi, ClippingAtEveryEdgeKeepsThePixelsOfTheWholeLine) {
    open_vga256();
    const std::vector<Segment> shapes{{0, 0, 37, 11},  {0, 0, 11, 37},  {0, 0, -29, 17},
                                      {0, 0, 17, -29}, {0, 0, 40, 0},   {0, 0, 0, 40},
                                      {0, 0, 25, 25},  {0, 0, -13, -39}};
    const std::vector<std::pair<int, int>> shifts{
        {-20, 60},  {300, 60},  {150, -20}, {150, 185}, // left, right, top, bottom
        {-15, -15}, {305, 190}, {-60, 80},  {400, 80}}; // corners, wholly outside
    for (const Segment& shape : shapes) {
        const int bx = 140, by = 80; // fully on screen here
        // The reference needs every pixel, so the shape is drawn where it fits: x runs from 111 to
        // 180 and y from 41 to 120 over all the shapes.
        const PixelSet whole = drawn({bx + shape.x1, by + shape.y1, bx + shape.x2, by + shape.y2});
        for (auto [sx, sy] : shifts) {
            PixelSet expected;
            for (auto [x, y] : whole) {
                // Moves a reference pixel back to the shape's origin and on to the new place. For
                // the first shape and shift, (165, 87) becomes (5, 67) and stays, while (150, 83)
                // becomes (-10, 63) and is dropped.
                const int nx = x - bx + sx, ny = y - by + sy;
                if (nx >= 0 && nx < 320 && ny >= 0 && ny < 200) expected.insert({nx, ny});
            }
            const Segment moved{sx + shape.x1, sy + shape.y1, sx + shape.x2, sy + shape.y2};
            // Cutting the line at the edge and starting again from the rounded point would change
            // its slope slightly; comparing whole pixel sets catches that. For the last two shifts
            // the expected set is empty.
            EXPECT_EQ(drawn(moved), expected)
                << "shape to " << shape.x2 << "," << shape.y2 << " at " << sx << "," << sy;
        }
    }
}

TEST_F(Bgi, LinesAcrossTheWhole16BitRangeAreClippedCorrectly) {
    open_vga256();
    PixelSet diagonal;
    for (int k = 0; k < 200; ++k) diagonal.insert({k, k});
    // Both differences are 65535, more than 16 bits with a sign can hold. The line passes through
    // every (k, k), and the screen height limits it to 200 pixels.
    EXPECT_EQ(drawn({-32768, -32768, 32767, 32767}), diagonal);
    EXPECT_EQ(drawn({32767, 32767, -32768, -32768}), diagonal);
    EXPECT_EQ(drawn({-32768, 100, 32767, 100}).size(), 320U);
    EXPECT_EQ(drawn({100, 32767, 100, -32768}).size(), 200U);
    // Ends at x = -1, one column left of the screen; the next line starts at x = 320, one column
    // right of it.
    EXPECT_TRUE(drawn({-32768, -32768, -1, 32767}).empty());
    EXPECT_TRUE(drawn({320, -5, 32767, 32767}).empty());

    for (const Segment& s :
         {Segment{-32768, -1000, 32767, 1200}, Segment{-30000, 32767, 31000, -32768},
          Segment{-500, -32768, 700, 32767}}) {
        const PixelSet pixels = drawn(s);
        // An empty set would pass expect_true_line without a single check, so it is ruled out
        // first.
        EXPECT_FALSE(pixels.empty());
        expect_true_line(s, pixels, true);
    }
}

TEST_F(Bgi, PutpixelSetsOnePixelOnScreenOnly) {
    open_vga256();
    // The last pixel of the screen, with a colour above 255 of which the low byte 0xFE is kept.
    pc::putpixel(319, 199, 0x1FE);
    pc::putpixel(0, 0, 3);
    // Most of these miss the screen by one. Without a check on x, (320, 0) would land on index
    // 320, which is pixel (0, 1), and spoil the count below.
    for (auto [x, y] : std::vector<Pixel>{{-1, 0}, {320, 0}, {0, -1}, {0, 200}, {-32768, 32767}})
        pc::putpixel(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 9);
    EXPECT_EQ(at(319, 199), 0xFE);
    EXPECT_EQ(at(0, 0), 3);
    EXPECT_EQ(pixels_of(0).size(), 64000U - 2U);
    // Drawing off the screen is ignored, not reported as an error.
    EXPECT_EQ(pc::graphresult(), pc::grOk);
}

// --- Text -----------------------------------------------------------------

// The pixels `text` should set at (x, y), clipped to the screen, from the
// glyphs as the tests write them out.
PixelSet expected_text(int x, int y, std::string_view text) {
    PixelSet set;
    for (std::size_t k = 0; k < text.size(); ++k) {
        // Bytes from 0x80 up are negative where char is signed, so they are made unsigned before
        // they serve as a glyph number.
        const auto code = static_cast<unsigned char>(text[k]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                // Each character takes a cell 8 pixels wide: the third one (k = 2) of a text at x
                // = 13 starts at 29.
                const int px = x + 8 * static_cast<int>(k) + c, py = y + r;
                if (test::glyph_grid_pixel(code, c, r) && px >= 0 && px < 320 && py >= 0 &&
                    py < 200)
                    set.insert({px, py});
            }
    }
    return set;
}

TEST_F(Bgi, TextSetsTheGlyphPixelsOfEachCellInTheCurrentColour) {
    open_vga256();
    // A background other than 0 shows whether the unset pixels of a cell are left alone or painted
    // over.
    pc::framebuffer.fill(9);
    pc::setcolor(200);
    const std::string_view text = "Fa\xA0q";
    pc::outtextxy(13, 21, text);
    EXPECT_EQ(pixels_of(200), expected_text(13, 21, text));
    EXPECT_EQ(pixels_of(9).size(), 64000U - expected_text(13, 21, text).size())
        << "only set pixels are drawn";
    // The glyph of 'F' itself: its top bar in the first cell's top row.
    EXPECT_EQ(at(13 + 1, 21), 200);
    // The bar covers columns 1 to 5 of the cell, and column 0 stays background.
    EXPECT_EQ(at(13 + 5, 21), 200);
    EXPECT_EQ(at(13 + 0, 21), 9);
}

TEST_F(Bgi, TextIsClippedAtEveryEdge) {
    open_vga256();
    const std::string_view text = "Wq@\x9A";
    // The text is 32 pixels wide. At x = -20 the first two cells are off screen and the third,
    // starting at -4, is cut in half; at x = 300 the third cell starts at 316 and loses its right
    // half.
    for (auto [x, y] : std::vector<Pixel>{
             {-5, 50}, {-20, 50}, {300, 50}, {100, -3}, {100, 196}, {-4, -4}, {310, 195}}) {
        pc::framebuffer.fill(0);
        pc::setcolor(7);
        pc::outtextxy(static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), text);
        EXPECT_EQ(pixels_of(7), expected_text(x, y, text)) << "at " << x << "," << y;
    }
    pc::framebuffer.fill(0);
    pc::outtextxy(32000, 0, text);
    pc::outtextxy(-32768, 0, text);
    pc::outtextxy(0, 200, text);
    // Eight rows up from the top edge, the lowest glyph row falls on y = -1, so nothing may show.
    pc::outtextxy(0, -8, text);
    EXPECT_EQ(pixels_of(0).size(), 64000U);
}

TEST(BgiFont, CoversPrintableAsciiAndTheAccentedLettersOnly) {
    const pc::Glyph blank{};
    for (int code = 0; code < 256; ++code) {
        // The space, 0x7F and everything above 0xA8 must be blank; every other code in the two
        // ranges needs at least one set pixel.
        const bool drawn = (code > 0x20 && code <= 0x7E) || (code >= 0x80 && code <= 0xA8);
        EXPECT_EQ(pc::font8x8[static_cast<std::size_t>(code)] != blank, drawn) << "code " << code;
    }
}

TEST(BgiFont, EveryDrawnGlyphIsDistinct) {
    std::set<pc::Glyph> seen;
    for (int code = 0x21; code <= 0xA8; ++code) {
        // This code lies between the two drawn ranges and has a blank glyph.
        if (code == 0x7F) continue;
        EXPECT_TRUE(seen.insert(pc::font8x8[static_cast<std::size_t>(code)]).second)
            << "code " << code << " repeats an earlier glyph";
    }
}

TEST(BgiFont, AccentedSmallLettersAddAMarkAboveTheirLetter) {
    // á é ó ú ä ö: the plain letter's rows 2..7 under a mark in rows 0..1.
    const std::vector<std::pair<int, int>> pairs{{0xA0, 'a'}, {0x82, 'e'}, {0xA2, 'o'},
                                                 {0xA3, 'u'}, {0x84, 'a'}, {0x94, 'o'}};
    for (auto [accented, plain] : pairs) {
        const pc::Glyph& a = pc::font8x8[static_cast<std::size_t>(accented)];
        const pc::Glyph& p = pc::font8x8[static_cast<std::size_t>(plain)];
        // The mark may sit in either of the top two rows, so the rows are combined before the
        // test.
        EXPECT_NE(a[0] | a[1], 0) << accented;
        for (std::size_t r = 2; r < 8; ++r) EXPECT_EQ(a[r], p[r]) << accented << " row " << r;
    }
}

} // namespace
