// palrot: the palette turn as a function, then the real program headless:
// its recorded frames (still pixels, a turning palette, the captions), its
// two start-up failures with their exact output, and the ways it ends.
#include "palrot.h"

#include "bgi_driver_file.h"
#include "driver_files.h"
#include "files.h"
#include "glyph_grids.h"
#include "recording.h"
#include "run_program.h"
#include "vga.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using palrot::PaletteBuffer;

// Entry k = (k mod 64, k div 64, 63 - k mod 64): no two entries alike.
PaletteBuffer distinct_palette() {
    PaletteBuffer p{};
    for (std::size_t k = 0; k < 256; ++k) {
        p[3 * k] = static_cast<std::uint8_t>(k % 64);
        p[3 * k + 1] = static_cast<std::uint8_t>(k / 64);
        p[3 * k + 2] = static_cast<std::uint8_t>(63 - k % 64);
    }
    return p;
}

std::array<std::uint8_t, 3> entry(const PaletteBuffer& p, std::size_t k) {
    return {p[3 * k], p[3 * k + 1], p[3 * k + 2]};
}

// Entry of a palette turned `steps` times: 0 stays, 1..255 is a ring.
std::size_t source_entry(std::size_t k, int steps) {
    if (k == 0) return 0;
    return 1 + (k - 1 + 255 - static_cast<std::size_t>(steps % 255)) % 255;
}

TEST(PalrotRotation, OneStepHandsEachEntryUpAndTheLastToEntryOne) {
    const PaletteBuffer start = distinct_palette();
    PaletteBuffer p = start;
    palrot::rotate_palette_entries(p);
    EXPECT_EQ(entry(p, 0), entry(start, 0));
    EXPECT_EQ(entry(p, 1), entry(start, 255));
    for (std::size_t k = 2; k < 256; ++k) EXPECT_EQ(entry(p, k), entry(start, k - 1)) << k;
}

TEST(PalrotRotation, ComesBackAfter255StepsAndNotBefore) {
    const PaletteBuffer start = distinct_palette();
    PaletteBuffer p = start;
    for (int step = 1; step < 255; ++step) {
        palrot::rotate_palette_entries(p);
        EXPECT_NE(p, start) << "after " << step;
        EXPECT_EQ(entry(p, 0), entry(start, 0));
    }
    palrot::rotate_palette_entries(p);
    EXPECT_EQ(p, start);
}

// --- The program, end to end ----------------------------------------------

struct Recording {
    test::RunResult result;
    std::vector<test::Frame> frames;
};

Recording record(const std::string& keys, const std::filesystem::path& cwd = {}) {
    const auto dir = test::temp_dir();
    Recording r;
    r.result = test::run_program("palrot", {},
                                 {{"VGA_KEYS", keys}, {"VGA_RECORD", dir.string() + "/"}}, cwd);
    r.frames = test::read_png_frames(dir);
    return r;
}

// 256 frames: one full turn of the ring and one step more.
const Recording& long_run() {
    static const Recording run = record("256:x");
    return run;
}

TEST(PalrotProgram, RunsUntilTheKeyAndEndsQuietly) {
    const Recording& run = long_run();
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.frames.size(), 256U);
}

TEST(PalrotProgram, NoPixelChangesFromFrameToFrame) {
    const Recording& run = long_run();
    ASSERT_FALSE(run.frames.empty());
    for (std::size_t f = 1; f < run.frames.size(); ++f)
        EXPECT_EQ(run.frames[f].pixels, run.frames[0].pixels) << "frame " << f + 1;
}

TEST(PalrotProgram, EntriesOneTo255TurnOncePerFrameFromThePowerOnPalette) {
    const Recording& run = long_run();
    const pc::Palette& start = pc::power_on_palette();
    for (std::size_t f = 0; f < run.frames.size(); ++f) {
        const int steps = static_cast<int>(f) + 1; // the first frame already shows one step
        for (std::size_t k = 0; k < 256; ++k)
            ASSERT_EQ(run.frames[f].palette[k], start[source_entry(k, steps)])
                << "frame " << f + 1 << " entry " << k;
    }
    ASSERT_EQ(run.frames.size(), 256U);
    EXPECT_EQ(run.frames[254].palette, start) << "back after 255 steps";
    EXPECT_EQ(run.frames[255].palette, run.frames[0].palette);
}

TEST(PalrotProgram, ThePatternHasItsLinesWhereTheyRun) {
    const Recording& run = long_run();
    ASSERT_FALSE(run.frames.empty());
    const test::Frame& f = run.frames[0];
    // Top row: the right-running fan starts at x = i (colour i) for x < 256,
    // the left-running one at x = 319 - i beyond.
    for (int x = 0; x < 256; ++x) EXPECT_EQ(f.at(x, 0), x) << x;
    for (int x = 256; x < 320; ++x) EXPECT_EQ(f.at(x, 0), 319 - x) << x;
    // Bottom row: right fan ends at i + 63, left fan at 256 - i, row 199 between.
    EXPECT_EQ(f.at(0, 199), 199);
    for (int x = 1; x < 63; ++x) EXPECT_EQ(f.at(x, 199), 256 - x) << x;
    for (int x = 63; x < 319; ++x) EXPECT_EQ(f.at(x, 199), x - 63) << x;
    EXPECT_EQ(f.at(319, 199), 199);
    // A point no slanted line reaches keeps its row's colour: (0, 100).
    EXPECT_EQ(f.at(0, 100), 100);
}

TEST(PalrotProgram, TheCaptionsStandInColours255And127) {
    const Recording& run = long_run();
    ASSERT_FALSE(run.frames.empty());
    const test::Frame& f = run.frames[0];
    // "-: rotácia palety :-", the á as the PC's byte 0xA0.
    constexpr std::string_view caption = "-: rot\xA0"
                                         "cia palety :-";
    EXPECT_EQ(palrot::caption, caption);
    int set_pixels = 0;
    for (std::size_t k = 0; k < caption.size(); ++k) {
        const auto code = static_cast<unsigned char>(caption[k]);
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                if (!test::glyph_grid_pixel(code, c, r)) continue;
                ++set_pixels;
                const int dx = 8 * static_cast<int>(k) + c;
                EXPECT_EQ(f.at(90 + dx, 160 + r), 255) << "caption 1, byte " << k;
                EXPECT_EQ(f.at(50 + dx, 30 + r), 127) << "caption 2, byte " << k;
            }
    }
    EXPECT_GT(set_pixels, 100);
}

struct KeyCase {
    const char* keys;
    int exit_code;
    const char* out;
    std::size_t frames;
};

TEST(PalrotProgram, KeysEndItAndCtrlBreakEndsItWith255AfterLeavingGraphics) {
    const KeyCase cases[] = {
        {"0:x", 0, "", 1},                 // waiting at start: one frame
        {"3:Up", 0, "", 3},                // a cursor key, like any other
        {"6:a,6:F12,6:Enter", 0, "", 6},   // several, an extended one among them
        {"4:CtrlBreak", 255, "^C\r\n", 4}, // ^C on the text screen, after closegraph
    };
    for (const KeyCase& c : cases) {
        const Recording run = record(c.keys);
        EXPECT_EQ(run.result.exit_code, c.exit_code) << c.keys;
        EXPECT_EQ(run.result.out, c.out) << c.keys;
        EXPECT_EQ(run.result.err, "") << c.keys;
        EXPECT_EQ(run.frames.size(), c.frames) << c.keys;
    }
}

// --- Failures to start ----------------------------------------------------

struct StartCase {
    const char* what;
    void (*prepare)(const std::filesystem::path& folder);
    const char* out;
};

TEST(PalrotProgram, ADriverFileThatIsMissingOrBrokenStopsTheStart) {
    const std::vector<StartCase> cases{
        {"no driver file", [](const auto&) {}, "Chyba behom Init: -3\r\n"},
        {"empty driver file", [](const auto& d) { test::write_file(d / "VGA256.BGI", {}); },
         "Chyba behom Init: -4\r\n"},
        {"damaged driver file",
         [](const auto& d) {
             auto bytes = test::encoded(pc::vga256_driver());
             bytes[24] ^= 0x08; // height 200 -> 192: a mode it could open, but the checksum fails
             test::write_file(d / "VGA256.BGI", bytes);
         },
         "Chyba behom Init: -4\r\n"},
        {"folder of that name",
         [](const auto& d) { std::filesystem::create_directory(d / "VGA256.BGI"); },
         "Chyba behom Init: -4\r\n"},
    };
    for (const StartCase& c : cases) {
        const auto folder = test::temp_dir();
        c.prepare(folder);
        const Recording run = record("5:x", folder);
        EXPECT_EQ(run.result.exit_code, 1) << c.what;
        EXPECT_EQ(run.result.out, c.out) << c.what;
        EXPECT_TRUE(run.frames.empty()) << c.what << ": the graphics mode never opened";
    }
}

TEST(PalrotProgram, AValidDriverFileInTheCurrentFolderIsUsed) {
    const auto folder = test::temp_dir();
    test::write_file(folder / "VGA256.BGI", test::encoded(pc::vga256_driver()));
    const Recording run = record("2:x", folder);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.frames.size(), 2U);
}

} // namespace
