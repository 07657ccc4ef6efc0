// palrot: the palette turn as a function, then the real program headless:
// its recorded frames (still pixels, a turning palette, the captions), its
// two start-up failures with their exact output, and the ways it ends.
#include "palrot.h"

#include "bgi_driver_file.h"
#include "bgi_font.h"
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
    ASSERT_EQ(palrot::caption.size(), 20U);
    int set_pixels = 0;
    for (std::size_t k = 0; k < palrot::caption.size(); ++k) {
        const pc::Glyph& g = pc::font8x8[static_cast<std::uint8_t>(palrot::caption[k])];
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < 8; ++c) {
                if (!pc::glyph_pixel(g, c, r)) continue;
                ++set_pixels;
                const int dx = 8 * static_cast<int>(k) + c;
                EXPECT_EQ(f.at(90 + dx, 160 + r), 255) << "caption 1, byte " << k;
                EXPECT_EQ(f.at(50 + dx, 30 + r), 127) << "caption 2, byte " << k;
            }
    }
    EXPECT_GT(set_pixels, 100);
    // The caption's "á" is the accented glyph, not a plain "a".
    EXPECT_EQ(palrot::caption[6], '\xA0');
}

TEST(PalrotProgram, AKeyWaitingAtStartGivesOneFrame) {
    const Recording run = record("0:x");
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.frames.size(), 1U);
}

TEST(PalrotProgram, ACursorKeyEndsItLikeAnyOther) {
    const Recording run = record("3:Up");
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    EXPECT_EQ(run.frames.size(), 3U);
}

TEST(PalrotProgram, CtrlBreakEndsItWith255AfterLeavingGraphics) {
    const Recording run = record("4:CtrlBreak");
    EXPECT_EQ(run.result.exit_code, 255);
    EXPECT_EQ(run.result.out, "^C\r\n");
    EXPECT_EQ(run.frames.size(), 4U);
}

// --- Failures to start ----------------------------------------------------

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> valid_driver_file() {
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(pc::vga256_driver(), bytes);
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

struct StartCase {
    const char* what;
    void (*prepare)(const std::filesystem::path& folder);
    const char* out;
};

TEST(PalrotProgram, ADriverFileThatIsMissingOrBrokenStopsTheStart) {
    const std::vector<StartCase> cases{
        {"no driver file", [](const auto&) {}, "Chyba behom Init: -3\r\n"},
        {"empty driver file", [](const auto& d) { write_file(d / "VGA256.BGI", {}); },
         "Chyba behom Init: -4\r\n"},
        {"damaged driver file",
         [](const auto& d) {
             auto bytes = valid_driver_file();
             bytes[24] ^= 0x01; // height 200 -> 201, the checksum no longer fits
             write_file(d / "VGA256.BGI", bytes);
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
    write_file(folder / "VGA256.BGI", valid_driver_file());
    const Recording run = record("2:x", folder);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.frames.size(), 2U);
}

} // namespace
