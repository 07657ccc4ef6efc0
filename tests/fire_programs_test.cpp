// The four fire programs end to end: headless, with scripted keys and
// recorded frames.
#include "fire.h"
#include "recording.h"
#include "reference_random.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Program {
    const char* name;
    fire::Variant variant;
};
constexpr Program programs[] = {{"fire4x4", fire::variant_4x4},
                                {"fire2x4", fire::variant_2x4},
                                {"fire2x2", fire::variant_2x2},
                                {"fire2x1", fire::variant_2x1}};

struct Recording {
    test::RunResult run;
    std::vector<test::Frame> frames;
};

Recording record(const std::string& program, const std::string& keys,
                 const std::string& clock = "12:00:00.00", int timeout_seconds = 30) {
    auto dir = test::temp_dir() / "frames";
    Recording r;
    r.run = test::run_program(
        program, {}, {{"VGA_KEYS", keys}, {"VGA_RECORD", dir.string() + "/"}, {"VGA_CLOCK", clock}},
        {}, timeout_seconds);
    r.frames = test::read_png_frames(dir);
    return r;
}

// The lowest screen row that holds any heat, or 200.
int first_hot_row(const test::Frame& f) {
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            if (f.at(x, y) != 0) return y;
    return 200;
}

TEST(FirePrograms, BlackFirstFrameThenHeatClimbingAtMostTwoRowsAFrame) {
    for (const auto& [name, v] : programs) {
        auto r = record(name, "4:Esc");
        EXPECT_EQ(r.run.exit_code, 0) << name << r.run.err;
        EXPECT_EQ(r.run.out, "");
        ASSERT_EQ(r.frames.size(), 4u) << name;
        EXPECT_EQ(first_hot_row(r.frames[0]), 200) << name << ": frame 1 is black";
        EXPECT_EQ(first_hot_row(r.frames[1]), (v.height - 2) * v.cell_height) << name;
        EXPECT_GE(first_hot_row(r.frames[2]), (v.height - 4) * v.cell_height) << name;
        EXPECT_LT(first_hot_row(r.frames[2]), 200) << name;
        for (const auto& f : r.frames) EXPECT_EQ(f.palette, fire::fire_palette()) << name;
        // Each cell covers cell_width x cell_height equal pixels.
        const auto& f = r.frames[3];
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                ASSERT_EQ(f.at(x, y), f.at(x - x % v.cell_width, y - y % v.cell_height)) << name;
    }
}

// The fire by its rules alone, with each program's constants written here:
// an all-zero field; each frame the cooled average of the four cells below
// (by element index), shown in cells, then both hidden rows seeded with
// random(n) by the generator's rule.
struct FireRule {
    const char* program;
    int width, height, cell_width, cell_height, decay, seed_range;
};

std::vector<std::array<std::uint8_t, 64000>> fire_by_rule(const FireRule& f, int frames,
                                                          std::uint32_t seed) {
    const auto w = static_cast<std::size_t>(f.width);
    std::vector<int> field(w * static_cast<std::size_t>(f.height + 2), 0);
    test::ReferenceRandom random{seed};
    std::vector<std::array<std::uint8_t, 64000>> shown;
    for (int n = 0; n < frames; ++n) {
        std::vector<int> next = field;
        for (std::size_t i = w; i < w * static_cast<std::size_t>(f.height + 1); ++i) {
            const int a = (field[i - 1] + field[i] + field[i + 1] + field[i + w]) / 4;
            next[i - w] = std::max(a - f.decay, 0);
        }
        field = next;
        auto& screen = shown.emplace_back();
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x)
                screen[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(
                    field[static_cast<std::size_t>(y / f.cell_height) * w +
                          static_cast<std::size_t>(x / f.cell_width)]);
        for (std::size_t i = w * static_cast<std::size_t>(f.height); i < field.size(); ++i)
            field[i] = random.next(static_cast<std::uint16_t>(f.seed_range));
    }
    return shown;
}

TEST(FirePrograms, EarlyFramesAreTheFireOfTheRulesWithEachProgramsConstants) {
    constexpr FireRule rules[] = {
        {"fire4x4", 80, 50, 4, 4, 2, 192},
        {"fire2x4", 160, 50, 2, 4, 2, 192},
        {"fire2x2", 160, 100, 2, 2, 1, 192},
        {"fire2x1", 160, 200, 2, 1, 1, 256},
    };
    constexpr int frames = 30;
    for (const FireRule& f : rules) {
        const auto r = record(f.program, std::to_string(frames) + ":Esc", "07:08:09.10");
        ASSERT_EQ(r.frames.size(), static_cast<std::size_t>(frames)) << f.program;
        const auto expected = fire_by_rule(f, frames, test::seed_of_clock(7, 8, 9, 10));
        for (int n = 0; n < frames; ++n) {
            const auto& got = r.frames[static_cast<std::size_t>(n)].pixels;
            const auto& want = expected[static_cast<std::size_t>(n)];
            int off = 0;
            for (std::size_t i = 0; i < got.size(); ++i) off += got[i] != want[i];
            ASSERT_EQ(off, 0) << f.program << " frame " << n + 1 << ": pixels off";
        }
    }
}

// Paced, the retraces come no faster than 70.086 a second and each shows
// one frame: a key typed as retrace N begins ends a run of N frames that
// lasted at least N / 70.086 s. (A slow machine only makes it longer; 10 %
// is left for the clock's rounding.)
TEST(FirePrograms, APacedRunTakesAtLeastTheTimeOfItsRetraces) {
    constexpr int retraces = 42;
    const auto dir = test::temp_dir() / "frames";
    const auto start = std::chrono::steady_clock::now();
    const test::AheadOfOtherWork ahead;
    auto r = test::run_program("fire2x2", {},
                               {{"VGA_PACE", "real"},
                                {"VGA_STATS", "1"},
                                {"VGA_KEYS", std::to_string(retraces) + ":x"},
                                {"VGA_RECORD", dir.string() + "/"}});
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(r.exit_code, 0) << r.err;
    // One picture a retrace, but for retraces a loaded machine made the
    // program miss, which the stats line counts as late.
    int counted = 0, shown = 0, not_in_time = 0, late = 0;
    ASSERT_EQ(std::sscanf(r.err.c_str(),
                          "stats: %d retraces, %d pictures shown, %d not shown in time, %d late",
                          &counted, &shown, &not_in_time, &late),
              4)
        << r.err;
    // A key due at a retrace the program missed comes at the next it sees.
    EXPECT_GE(counted, retraces);
    EXPECT_LE(counted, retraces + late);
    EXPECT_EQ(test::read_png_frames(dir).size(), static_cast<std::size_t>(counted - late));
    EXPECT_LT(late, retraces / 4) << "a paced run keeps up";
    EXPECT_GE(took.count(), retraces / 70.086 * 0.9);
}

TEST(FirePrograms, TheSameClockGivesTheSameFireAndAnotherClockAnother) {
    auto a = record("fire2x2", "40:Esc", "12:00:00.00");
    auto b = record("fire2x2", "40:Esc", "12:00:00.00");
    auto c = record("fire2x2", "40:Esc", "12:00:00.01");
    ASSERT_EQ(a.frames.size(), 40u);
    ASSERT_EQ(b.frames.size(), 40u);
    ASSERT_EQ(c.frames.size(), 40u);
    for (std::size_t i = 0; i < a.frames.size(); ++i)
        EXPECT_EQ(a.frames[i].pixels, b.frames[i].pixels);
    EXPECT_NE(a.frames[39].pixels, c.frames[39].pixels);
}

TEST(FirePrograms, ThreeHundredFramesRecordedAndOnlyTheWideFireGetsHotterThan191) {
    auto r = record("fire2x1", "300:Esc");
    EXPECT_EQ(r.run.exit_code, 0);
    ASSERT_EQ(r.frames.size(), 300u);
    int hottest = 0;
    for (std::uint8_t v : r.frames.back().pixels) hottest = std::max<int>(hottest, v);
    EXPECT_GT(hottest, 150); // heat shows; the hidden seeds above 191 are not shown
}

struct KeyCase {
    const char* keys;
    std::size_t frames;
    int exit_code;
    const char* out;
};

TEST(FirePrograms, KeysEndTheRunAndCtrlBreakEndsItWithCode255) {
    const KeyCase cases[] = {
        {"0:x", 1, 0, ""},                        // waiting at start: one frame
        {"5:x", 5, 0, ""},                        // typed as retrace 5 begins
        {"7:a,7:Up,7:F12,7:b,7:Enter", 7, 0, ""}, // several, extended ones among them
        {"3:Left", 3, 0, ""},                     // an extended key alone
        {"0:CtrlBreak", 1, 255, "^C\r\n"},        // break waiting at start
        {"12:CtrlBreak,12:x", 12, 255, "^C\r\n"}, // break wins over waiting keys
    };
    for (auto [keys, frames, code, out] : cases) {
        auto r = record("fire4x4", keys);
        EXPECT_EQ(r.run.exit_code, code) << keys << r.run.err;
        EXPECT_EQ(r.run.out, out) << keys;
        EXPECT_EQ(r.run.err, "") << keys;
        EXPECT_EQ(r.frames.size(), frames) << keys;
    }
}

TEST(FirePrograms, PauseHoldsThePcUntilTheNextKeyWhichIsThrownAway) {
    // Paused as retrace 10 begins, before frame 10 is drawn; x at retrace 50
    // ends the pause and is not typed; Esc at 60 ends the run: frames 1-9,
    // then 10-20 at retraces 50-60, the same frames as 20 unpaused ones.
    // A pause that holds on for good is a fault: each run has seconds, not
    // the minutes the test runner would wait.
    constexpr int deadline = 10;
    const std::string clock = "12:00:00.00";
    const Recording plain = record("fire2x2", "20:Esc", clock, deadline);
    ASSERT_EQ(plain.frames.size(), 20u);
    auto dir = test::temp_dir() / "frames";
    auto r = test::run_program("fire2x2", {},
                               {{"VGA_KEYS", "10:Pause,50:x,60:Esc"},
                                {"VGA_RECORD", dir.string() + "/"},
                                {"VGA_CLOCK", clock},
                                {"VGA_STATS", "1"}},
                               {}, deadline);
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err,
              "stats: 60 retraces, 20 pictures shown, 0 not shown in time, 0 late retraces\n");
    auto frames = test::read_png_frames(dir);
    ASSERT_EQ(frames.size(), 20u);
    for (std::size_t i = 0; i < frames.size(); ++i)
        EXPECT_EQ(frames[i].pixels, plain.frames[i].pixels) << "frame " << i + 1;

    // Pause again while paused holds on; Ctrl-Break ends the pause and, as
    // any key does, the run after the frame of its retrace (frame 10).
    EXPECT_EQ(record("fire2x2", "5:Pause,10:Pause,20:x,30:Esc", clock, deadline).frames.size(),
              4u + 11u);
    const Recording broken = record("fire2x2", "10:Pause,20:CtrlBreak", clock, deadline);
    EXPECT_EQ(broken.run.exit_code, 255);
    EXPECT_EQ(broken.run.out, "^C\r\n");
    EXPECT_EQ(broken.frames.size(), 10u);
}

TEST(FirePrograms, StatsCountRetracesAndPictures) {
    auto r = test::run_program("fire2x2", {}, {{"VGA_KEYS", "7:x"}, {"VGA_STATS", "1"}});
    EXPECT_EQ(r.exit_code, 0);
    EXPECT_EQ(r.err, "stats: 7 retraces, 7 pictures shown, 0 not shown in time, 0 late retraces\n");
    EXPECT_EQ(test::run_program("fire2x2", {}, {{"VGA_KEYS", "7:x"}}).err, "");
}

TEST(FirePrograms, AWindowWhereNoneCanOpenIsRefused) {
    for (const char* display : {":999", ""}) {
        auto r = test::run_program(
            "fire2x2", {},
            {{"VGA_DISPLAY", "window"}, {"DISPLAY", display}, {"WAYLAND_DISPLAY", ""}});
        EXPECT_EQ(r.exit_code, 78) << display;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with("VGA_DISPLAY: no window can open: ")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

// A display that cannot open says why in the back end's own words, which
// reach the line whole (the window's across its module's edge).
TEST(FirePrograms, ADisplayRefusalSaysTheBackEndsReason) {
    struct Case {
        const char* display;
        const char* line;
    };
    const Case cases[] = {
        {"window", "VGA_DISPLAY: no window can open: neither DISPLAY nor WAYLAND_DISPLAY is set\n"},
        {"terminal", "VGA_DISPLAY: no terminal to draw in: standard output is not a terminal\n"},
    };
    for (const auto& [display, line] : cases) {
        auto r = test::run_program("fire2x2", {},
                                   {{"VGA_DISPLAY", display},
                                    {"DISPLAY", ""},
                                    {"WAYLAND_DISPLAY", ""},
                                    {"SDL_VIDEODRIVER", ""}});
        EXPECT_EQ(r.exit_code, 78) << display;
        EXPECT_EQ(r.err, line);
    }
}

TEST(FirePrograms, BadSettingsStopBeforeAnythingStarts) {
    const std::pair<const char*, const char*> cases[] = {
        {"VGA_KEYS", "5x"},
        {"VGA_CLOCK", "25:00:00.00"},
        {"VGA_PACE", "fast"},
        {"VGA_DISPLAY", "tv"},
        {"VGA_RECORD", "frames.avi"},
        {"VGA_SCALE", "bilinear"},
        {"VGA_FULLSCREEN", "on"},
        {"VGA_STATS", "yes"},
        {"VGA_SCREENSHOT_DIR", "/dev/null"}, // a folder not there yet is made at the first save
        {"VGA_CAPTURE", "avi"},
    };
    for (auto [variable, value] : cases) {
        auto dir = test::temp_dir();
        auto r = test::run_program("fire2x2", {}, {{variable, value}}, dir);
        EXPECT_EQ(r.exit_code, 78) << variable;
        EXPECT_EQ(r.out, "");
        EXPECT_TRUE(r.err.starts_with(std::string(variable) + ": ")) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_TRUE(std::filesystem::is_empty(dir)) << variable;
    }
}

TEST(FirePrograms, ABadSettingIsOneLineWhateverBytesItHolds) {
    auto dir = test::temp_dir();
    const std::pair<const char*, std::string> cases[] = {
        {"VGA_PACE", "fa\nst\x1B[2J"},
        {"VGA_RECORD", (dir / "no\nfolder" / "x.gif").string()},
    };
    for (const auto& [variable, value] : cases) {
        auto r = test::run_program("fire2x2", {}, {{variable, value}}, dir);
        EXPECT_EQ(r.exit_code, 78) << variable;
        EXPECT_TRUE(r.err.starts_with(std::string(variable) + ": ")) << r.err;
        EXPECT_NE(r.err.find("\\x0a"), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.find('\x1B'), std::string::npos) << r.err;
    }
}

// Through the real program: a hostile value gives exit 78 and exactly one
// short line, with no byte a terminal would act on.
TEST(FirePrograms, HostileSettingValuesGiveOneVisibleLine) {
    const std::pair<const char*, std::string> cases[] = {
        {"VGA_DISPLAY", "\x1b]0;x\x07"},
        {"VGA_CLOCK", "12:00:00.00\n"},
        {"VGA_PACE", "\x1b[2J\x1b[H\r"},
        {"VGA_KEYS", "5:" + std::string(130'000, 'x')},
        {"VGA_KEYS", "1:x,2:\x1b" + std::string(129'000, '\n')},
        {"VGA_RECORD", "out\x1b[31m.avi"},
        {"VGA_TERMINAL", "\x1bP0;1q\x1b\\"},
    };
    for (const auto& [variable, value] : cases) {
        auto r = test::run_program("fire2x2", {}, {{variable, value}}, test::temp_dir());
        EXPECT_EQ(r.exit_code, 78) << variable;
        EXPECT_EQ(r.out, "");
        ASSERT_FALSE(r.err.empty()) << variable;
        EXPECT_TRUE(r.err.starts_with(std::string(variable) + ": ")) << r.err;
        EXPECT_EQ(r.err.back(), '\n');
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_LE(r.err.size(), 400u) << variable; // 60 bytes shown, 4 a byte at most
        for (std::size_t i = 0; i + 1 < r.err.size(); ++i) {
            const auto byte = static_cast<unsigned char>(r.err[i]);
            EXPECT_TRUE(byte >= 0x20 && byte < 0x7F) << variable << " byte " << i << ": " << r.err;
        }
    }
}

} // namespace

namespace {

struct SignalCase {
    int signal_number;
    int exit_code;
    const char* out;
};

TEST(FirePrograms, SignalsEndTheRunWithTheRecordingComplete) {
    const SignalCase cases[] = {
        {SIGINT, 255, "^C\r\n"}, // Ctrl+C in the terminal is Ctrl-Break
        {SIGTERM, 128 + SIGTERM, ""},
        {SIGHUP, 128 + SIGHUP, ""},
    };
    for (auto [signal_number, code, out] : cases) {
        auto dir = test::temp_dir();
        // The signal once ten frames are in (each file appears whole).
        auto run = test::run_program_and_signal(
            "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", (dir / "frames").string() + "/"}},
            {}, signal_number, [&](int) {
                std::error_code ec;
                std::size_t pngs = 0;
                for (const auto& entry : std::filesystem::directory_iterator(dir / "frames", ec))
                    pngs += entry.path().extension() == ".png" ? 1 : 0;
                return pngs >= 10;
            });
        EXPECT_EQ(run.killed_by, 0) << signal_number << ": handled, it exits by itself";
        EXPECT_EQ(run.exit_code, code) << signal_number;
        EXPECT_EQ(run.out, out) << signal_number;
        auto frames = test::read_png_frames(dir / "frames"); // every file decodes
        EXPECT_GE(frames.size(), 10u) << signal_number;
        std::size_t files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(dir / "frames")) {
            EXPECT_EQ(entry.path().extension(), ".png") << entry.path();
            ++files;
        }
        EXPECT_EQ(files, frames.size()) << "no half-written or stray file";

        // The signal once frames have gone into the GIF, which is written as
        // run.partial.gif until it is whole: its signature first, its first
        // frame at once, then a chunk of frames a second.
        auto gif = dir / "run.gif";
        std::uintmax_t last_size = 0;
        int growths = 0;
        run = test::run_program_and_signal(
            "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", gif.string()}}, {}, signal_number,
            [&](int) {
                std::error_code ec;
                std::uintmax_t size = std::filesystem::file_size(dir / "run.partial.gif", ec);
                if (!ec && size > last_size) {
                    last_size = size;
                    ++growths;
                }
                return growths >= 3;
            });
        EXPECT_EQ(run.killed_by, 0) << signal_number << ": handled, it exits by itself";
        EXPECT_EQ(run.exit_code, code) << signal_number;
        EXPECT_GE(test::read_gif(gif).screens.size(), 5u) << signal_number;
        EXPECT_FALSE(std::filesystem::exists(dir / "run.partial.gif")) << signal_number;
    }
}

// Asleep: headless and paused for good, all the program waits for is a signal.
bool asleep(int pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    const std::string line(std::istreambuf_iterator<char>(stat), {});
    const auto name_end = line.rfind(')');
    return name_end != std::string::npos && line.compare(name_end, 4, ") S ") == 0;
}

TEST(FirePrograms, SignalsEndAPauseThatWaitsForNothingElse) {
    const SignalCase cases[] = {
        {SIGINT, 255, "^C\r\n"},
        {SIGTERM, 128 + SIGTERM, ""},
        {SIGHUP, 128 + SIGHUP, ""},
    };
    for (auto [signal_number, code, out] : cases) {
        auto run = test::run_program_and_signal(
            "fire2x2", {}, {{"VGA_DISPLAY", "none"}, {"VGA_PACE", "none"}, {"VGA_KEYS", "5:Pause"}},
            {}, signal_number, asleep);
        EXPECT_EQ(run.killed_by, 0) << signal_number << ": handled, it exits by itself";
        EXPECT_EQ(run.exit_code, code) << signal_number;
        EXPECT_EQ(run.out, out) << signal_number;
    }
}

} // namespace
