// The terminal display in pixels, end to end: fire2x2 in a pseudo-terminal
// played as a terminal that answers its start-up question as a sixel
// terminal, as kitty, not at all, late or with garbage. The pictures it
// sends are read back by libsixel and by the protocol parser, and compared
// with the frames it recorded.
#include "kitty_stream.h"
#include "pty_program.h"
#include "recording.h"
#include "sixel_reader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

namespace {

using test::exit_code;
using test::give_back_screen;
using test::half_block;
using test::PtyProgram;
using test::same_settings;

constexpr std::string_view sixel_start = "\x1BP9;1;0q";
constexpr std::string_view kitty_start = "\x1B_Gq=2,a=T";
constexpr std::string_view begin_update = "\x1B[?2026h";
constexpr std::string_view end_update = "\x1B[?2026l";
constexpr std::string_view kitty_delete = "\x1B_Ga=d,d=I,i=1300,q=2;\x1B\\";
// Device attributes of a VT340-like terminal: sixel is attribute 4.
constexpr std::string_view sixel_answers = "\x1B[?80;1$y\x1B[?63;1;2;4;6;9;15;22c";
constexpr std::string_view kitty_answers = "\x1B_Gi=31;OK\x1B\\\x1B[?62;22c";
// What a terminal answers to a status request for the graphic rendition.
constexpr std::string_view dcs_report = "\x1BP1$r0m\x1B\\";

int expand(int v6) {
    return v6 * 4 + v6 / 16;
}

// Pixels of `d` (width x height) off from the frame scaled by the nearest
// centre more than sixel's percentage steps allow.
int wrong_pixels(const test::Decoded& d, const test::Frame& f, int width, int height) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>(std::floor((x + 0.5) * 320.0 / width));
            int sy = static_cast<int>(std::floor((y + 0.5) * 200.0 / height));
            const pc::Rgb6& c = f.palette[f.at(sx, sy)];
            const int want[3] = {expand(c.r), expand(c.g), expand(c.b)};
            const std::uint8_t* got = &d.rgb[static_cast<std::size_t>((y * d.width + x) * 3)];
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[k] - want[k]) > 2) {
                    ++wrong;
                    break;
                }
        }
    return wrong;
}

// Every whole sixel picture in the output: its update ends right after it.
// (One going out at the end is cut off, and ended, but not whole.)
std::vector<std::string_view> sixel_pictures(std::string_view out) {
    std::vector<std::string_view> pictures;
    for (std::size_t at = out.find(sixel_start); at != std::string_view::npos;
         at = out.find(sixel_start, at + 1)) {
        std::size_t end = out.find("\x1B\\", at);
        if (end == std::string_view::npos) break;
        if (out.substr(end + 2).starts_with(end_update))
            pictures.push_back(out.substr(at, end + 2 - at));
    }
    return pictures;
}

// The last `count` sixel pictures, 640 x 480 at least, are each one of the
// recorded frames scaled to 640 x 480.
void expect_recorded_frames(const std::vector<std::string_view>& pictures, std::size_t count,
                            const std::vector<test::Frame>& frames) {
    for (std::size_t p = pictures.size() - count; p < pictures.size(); ++p) {
        test::Decoded d = test::decode_sixel(pictures[p]);
        ASSERT_GE(d.width, 640);
        ASSERT_GE(d.height, 480);
        int best = 640 * 480;
        for (const auto& f : frames) best = std::min(best, wrong_pixels(d, f, 640, 480));
        EXPECT_EQ(best, 0) << "picture " << p << " is no recorded frame";
    }
}

TEST(TerminalGraphics, SixelTerminalGetsPicturesThatDecodeToRecordedFrames) {
    auto dir = test::temp_dir() / "frames";
    PtyProgram fire("fire2x2", 80, 25,
                    {"VGA_RECORD=" + dir.string() + "/", "VGA_CLOCK=12:00:00.00"});
    fire.resize(80, 25, 800, 500);
    ASSERT_TRUE(fire.answer_probe(sixel_answers));
    // Two whole pictures, then the key.
    const std::string whole_end = "\x1B\\" + std::string(end_update);
    ASSERT_TRUE(fire.wait_for(sixel_start));
    const std::size_t first = fire.out().find(sixel_start);
    ASSERT_TRUE(fire.wait_for(whole_end, first));
    ASSERT_TRUE(fire.wait_for(whole_end, fire.out().find(whole_end, first) + 1));
    fire.type("x");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
    const std::string& out = fire.out();
    EXPECT_EQ(out.find(half_block), std::string::npos);
    // Sixel scrolling on and 256 registers asked for; on the way out the
    // registers and the display mode (set before) go back.
    EXPECT_NE(out.find("\x1B[?80l\x1B[?1;3;256S"), std::string::npos);
    EXPECT_TRUE(out.ends_with("\x1B[?1;2S\x1B[?80h" + std::string(give_back_screen)))
        << testing::PrintToString(out.substr(out.size() - 60));
    // 800 x 480 of room above the last row: 640 x 480 from cell 9 of row 1.
    EXPECT_NE(out.find("\x1B[1;9H" + std::string(sixel_start) + "\"1;1;640;480"),
              std::string::npos);

    auto frames = test::read_png_frames(dir);
    auto pictures = sixel_pictures(out);
    ASSERT_GE(pictures.size(), 2u);
    // Each of the last two pictures is one of the recorded frames, scaled.
    expect_recorded_frames(pictures, 2, frames);
    EXPECT_TRUE(same_settings(fire.after(), fire.before()));
}

// palrot turns its palette every frame over pixels that stay: each picture
// must set its registers from the DAC as it is then, or the terminal keeps
// showing the first colours.
TEST(TerminalGraphics, SixelPicturesFollowAPaletteRotation) {
    auto dir = test::temp_dir() / "frames";
    PtyProgram palrot("palrot", 80, 25,
                      {"VGA_RECORD=" + dir.string() + "/", "VGA_CLOCK=12:00:00.00"});
    palrot.resize(80, 25, 800, 500);
    ASSERT_TRUE(palrot.answer_probe(sixel_answers));
    ASSERT_TRUE(palrot.wait_for(sixel_start));
    const std::string whole_end = "\x1B\\" + std::string(end_update);
    std::size_t at = palrot.out().find(sixel_start);
    for (int picture = 0; picture < 30; ++picture) {
        ASSERT_TRUE(palrot.wait_for(whole_end, at)) << "picture " << picture;
        at = palrot.out().find(whole_end, at) + 1;
    }
    palrot.type("x");
    ASSERT_TRUE(palrot.finish());
    EXPECT_EQ(exit_code(palrot.status()), 0);

    auto frames = test::read_png_frames(dir);
    auto pictures = sixel_pictures(palrot.out());
    ASSERT_GE(pictures.size(), 30u);
    ASSERT_FALSE(frames.empty());
    // The last pictures are recorded frames, whose palettes have turned far
    // from the first one's.
    EXPECT_NE(frames.front().palette, frames.back().palette) << "no rotation recorded";
    expect_recorded_frames(pictures, 3, frames);
}

TEST(TerminalGraphics, KittyTerminalGetsPngPicturesUnderOneIdDeletedAtTheEnd) {
    auto dir = test::temp_dir() / "frames";
    PtyProgram fire("fire2x2", 80, 25,
                    {"VGA_RECORD=" + dir.string() + "/", "VGA_CLOCK=12:00:00.00"});
    fire.resize(80, 25, 800, 500);
    ASSERT_TRUE(fire.answer_probe(kitty_answers));
    // Two whole pictures, then the key.
    ASSERT_TRUE(fire.wait_for(kitty_start));
    const std::size_t first = fire.out().find(kitty_start);
    ASSERT_TRUE(fire.wait_for(end_update, first));
    ASSERT_TRUE(fire.wait_for(end_update, fire.out().find(end_update, first) + 1));
    fire.type("x");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
    const std::string& out = fire.out();
    EXPECT_TRUE(out.ends_with(std::string(kitty_delete) + std::string(give_back_screen)));
    // Each picture: an update with the cursor on the first of 67 x 25 cells
    // from column 7, the transmission, the update's end. Only the last may
    // have been cut off at the end (and ended), so never whole.
    auto frames = test::read_png_frames(dir);
    int pictures = 0;
    for (std::size_t at = out.find("\x1B[1;7H\x1B_G"); at != std::string::npos;
         at = out.find("\x1B[1;7H\x1B_G", at + 1)) {
        std::size_t end = out.find(end_update, at);
        if (end == std::string::npos) break;
        std::string_view transmission(out.data() + at + 6, end - at - 6);
        auto commands = test::parse_kitty(transmission);
        std::string png = test::check_transmission(commands, test::KittyFormat::png, 67, 25);
        auto file = test::temp_dir() / "picture.png";
        std::ofstream(file, std::ios::binary)
            .write(png.data(), static_cast<std::streamsize>(png.size()));
        test::Frame shown = test::read_png_frame(file);
        bool recorded = false;
        for (const auto& f : frames)
            recorded = recorded || (f.pixels == shown.pixels && f.palette == shown.palette);
        EXPECT_TRUE(recorded) << "picture " << pictures << " is no recorded frame";
        ++pictures;
    }
    EXPECT_GE(pictures, 2);
}

// Which drawing each terminal gets, and that nothing of its answers is
// taken for a key: the program goes on until a real one.
TEST(TerminalGraphics, DetectionFallsBackToBlocksOnSilenceLateAnswersAndGarbage) {
    struct Case {
        const char* name;
        std::vector<std::string> env;
        std::string answers; // "": none
        int answer_after_ms;
        std::string_view drawn;
        std::string later = {}; // sent 0.3 s after the first picture
    };
    const Case cases[] = {
        {"silent", {}, "", 0, half_block},
        {"sixel", {}, std::string(sixel_answers), 0, sixel_start},
        {"kitty", {}, std::string(kitty_answers), 0, kitty_start},
        {"too late", {}, std::string(kitty_answers), 600, half_block},
        {"garbage",
         {},
         "\x1B_Gi=31;EBADF:no\x1B\\\x1B[4;;t\x1B[6;x\x1B[?80;9;9$y\x1B_G\x1B\\\x1B[?99999999;c",
         0,
         half_block},
        {"forced sixel, silent", {"VGA_TERMINAL=sixel"}, "", 0, sixel_start},
        {"forced kitty, silent", {"VGA_TERMINAL=kitty"}, "", 0, kitty_start},
        {"forced blocks", {"VGA_TERMINAL=blocks"}, std::string(sixel_answers), 0, half_block},
        {"sixel, scrolling reset", {}, "\x1B[?80;2$y\x1B[?63;1;2;4;6;9;15;22c", 0, sixel_start},
        // A status report (DECRQSS) as a device control string, after the
        // device attributes or late: never Alt+P.
        {"sixel, then a DCS",
         {},
         std::string(sixel_answers) + std::string(dcs_report),
         0,
         sixel_start},
        {"silent, a DCS late", {}, "", 0, half_block, std::string(dcs_report)},
        {"kitty, a DCS late",
         {},
         std::string(kitty_answers),
         0,
         kitty_start,
         std::string(dcs_report)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProgram fire("fire2x2", 80, 25, c.env);
        fire.resize(80, 25, 800, 500);
        if (!c.answers.empty()) {
            if (c.env.empty()) {
                ASSERT_TRUE(fire.wait_for("\x1B[c"));
            }
            usleep(static_cast<useconds_t>(c.answer_after_ms * 1000));
            fire.type(c.answers);
        }
        ASSERT_TRUE(fire.wait_for(c.drawn)) << testing::PrintToString(fire.out().substr(0, 200));
        if (!c.later.empty()) {
            usleep(300'000);
            fire.type(c.later);
        }
        std::size_t seen = fire.out().size();
        // Some pictures later it still runs: no answer was a key.
        ASSERT_TRUE(fire.wait_for(c.drawn, seen));
        ASSERT_TRUE(fire.wait_for(c.drawn, fire.out().size()));
        ASSERT_FALSE(fire.ends_within(400)) << "an answer was taken for a key";
        fire.type("q");
        ASSERT_TRUE(fire.finish());
        EXPECT_EQ(exit_code(fire.status()), 0);
        for (std::string_view other : {half_block, sixel_start, kitty_start}) {
            if (other != c.drawn) {
                EXPECT_EQ(fire.out().find(other), std::string::npos) << other;
            }
        }
        if (c.drawn == sixel_start) {
            // Sixel scrolling is set again only where the terminal said it was set.
            const bool was_set = c.answers.find("\x1B[?80;1$y") != std::string::npos;
            EXPECT_TRUE(fire.out().ends_with((was_set ? "\x1B[?1;2S\x1B[?80h" : "\x1B[?1;2S") +
                                             std::string(give_back_screen)));
            EXPECT_EQ(fire.out().find("\x1B[?80h") != std::string::npos, was_set);
        }
        if (c.env == std::vector<std::string>{"VGA_TERMINAL=blocks"}) {
            EXPECT_EQ(fire.out().find("\x1B[c"), std::string::npos) << "asked all the same";
        }
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

// The start-up question ends with the device attributes, which every
// terminal answers: their answer ends the wait, and the first picture
// follows at the first retrace (1000 / 70.086 ms, and a few ms to draw it
// and read it here). Where nothing answers
// the display waits the whole 150 ms. A late start is no proof (the machine
// may be busy), an early one is: the answering terminal is tried up to 20
// times for one start within the limit, and a silent one can never start
// before 150 ms have passed since the program itself was started.
TEST(TerminalGraphics, FirstPictureFollowsTheAnswerAtOnceOrTheWholeWait) {
    constexpr std::uint64_t retrace_ms = 20, whole_wait_ms = 150;
    constexpr std::string_view device_attributes = "\x1B[?62;22c";
    std::uint64_t fastest = ~std::uint64_t{0};
    for (int attempt = 0; attempt < 20 && fastest > retrace_ms; ++attempt) {
        PtyProgram fire("fire2x2", 80, 25);
        ASSERT_TRUE(fire.wait_for("\x1B[c"));
        const std::uint64_t answered = test::now_ms();
        fire.type(device_attributes);
        ASSERT_TRUE(fire.wait_for(begin_update));
        fastest = std::min(fastest, test::now_ms() - answered);
        fire.type("q");
        ASSERT_TRUE(fire.finish());
    }
    EXPECT_LE(fastest, retrace_ms) << "ms from the answer to the first picture, at best";

    const std::uint64_t started = test::now_ms();
    PtyProgram fire("fire2x2", 80, 25);
    ASSERT_TRUE(fire.wait_for(begin_update));
    EXPECT_GE(test::now_ms() - started, whole_wait_ms) << "drew before the whole wait";
    fire.type("q");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
}

TEST(TerminalGraphics, BadTerminalSettingIsRefused) {
    auto r = test::run_program("fire2x2", {}, {{"VGA_TERMINAL", "sixels"}});
    EXPECT_EQ(r.exit_code, 78);
    EXPECT_TRUE(r.err.starts_with("VGA_TERMINAL: 'sixels' ")) << r.err;
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1);
}

// While nobody reads the terminal, the program goes on (pictures are
// skipped); a picture half sent when it ends, by a key or a signal, is
// ended, so the terminal is never left inside a graphics sequence.
TEST(TerminalGraphics, PictureHalfSentAtTheEndIsCutOffCleanly) {
    struct Case {
        const char* name;
        std::string_view answers, start;
        int signal; // 0: a key ends it
        std::string_view cut_end;
    };
    const Case cases[] = {
        {"sixel, key", sixel_answers, sixel_start, 0, "\x1B\\"},
        {"sixel, SIGUSR1", sixel_answers, sixel_start, SIGUSR1, "\x1B\\"},
        {"kitty, key", kitty_answers, kitty_start, 0, "\x1B\\\x1B_Gm=0,q=2;\x1B\\"},
        {"kitty, SIGQUIT", kitty_answers, kitty_start, SIGQUIT, "\x1B\\\x1B_Gm=0,q=2;\x1B\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A big terminal, so that a picture is more than the pseudo-terminal holds.
        PtyProgram fire("fire2x2", 250, 80, {"VGA_PACE=none"});
        fire.resize(250, 80, 2500, 1600);
        ASSERT_TRUE(fire.answer_probe(c.answers));
        ASSERT_TRUE(fire.wait_for(c.start));
        // Nobody reads until the full terminal holds a picture up half
        // sent: the program must go on meanwhile, so a key typed now is
        // taken at once (with pictures skipped).
        ASSERT_TRUE(fire.wait_until_held_up());
        if (c.signal != 0)
            fire.signal(c.signal);
        else
            fire.type("x");
        // Still nobody reads until the program has stopped sending and waits
        // for the terminal to take its last bytes.
        ASSERT_TRUE(fire.wait_until_asleep());
        ASSERT_TRUE(fire.finish());
        if (c.signal != 0) {
            ASSERT_TRUE(WIFSIGNALED(fire.status()));
            EXPECT_EQ(WTERMSIG(fire.status()), c.signal);
        } else {
            EXPECT_EQ(exit_code(fire.status()), 0);
        }
        const std::string& out = fire.out();
        const std::size_t restored = out.rfind(give_back_screen);
        ASSERT_EQ(restored + give_back_screen.size(), out.size());
        // The picture going out is ended before the terminal is given back.
        const std::string_view shown(out.data(), restored);
        const std::string ending =
            std::string(c.cut_end) + (c.signal != 0 ? "\x18" : "") +
            std::string(c.start == sixel_start ? "\x1B[?1;2S\x1B[?80h" : kitty_delete);
        ASSERT_TRUE(shown.ends_with(ending))
            << testing::PrintToString(shown.substr(shown.size() > 80 ? shown.size() - 80 : 0));
        // It was cut off (nobody read it whole): the last update begun, in
        // whichever of its bytes, never got to its end.
        const std::string_view sent = shown.substr(0, shown.size() - ending.size());
        const std::size_t last = sent.rfind(begin_update);
        ASSERT_NE(last, std::string_view::npos);
        EXPECT_EQ(sent.find(end_update, last), std::string_view::npos) << "not cut off";
        EXPECT_NE(sent.find(c.start), std::string_view::npos);
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

} // namespace

namespace {

// A terminal that stops reading for good (a frozen terminal, a stopped
// ssh) holds nothing up: the program runs on, and at its end gives the
// terminal back within about a second, abandoning what it does not take,
// with its settings restored. A signal ends it with its code, also while
// it waits for the terminal on its way out.
TEST(TerminalGraphics, TerminalThatStopsReadingIsGivenUpWithinASecond) {
    struct Case {
        const char* name;
        std::string_view answers; // "": blocks
        bool key;                 // a key ends it, else SIGTERM
        bool signal_on_the_way_out;
    };
    const Case cases[] = {
        {"blocks, key", "", true, false},
        {"sixel, key", sixel_answers, true, false},
        {"kitty, SIGTERM", kitty_answers, false, false},
        {"sixel, key, then SIGTERM on the way out", sixel_answers, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PtyProgram fire("fire2x2", 250, 80, {"VGA_PACE=none"});
        fire.resize(250, 80, 2500, 1600);
        if (c.answers.empty()) {
            ASSERT_TRUE(fire.wait_for(half_block));
        } else {
            ASSERT_TRUE(fire.answer_probe(c.answers));
            ASSERT_TRUE(fire.wait_for(begin_update));
        }
        ASSERT_TRUE(fire.wait_until_held_up());
        fire.fill_terminal(); // no room left even for the give-back's few bytes
        const std::uint64_t asked = test::now_ms();
        if (c.key)
            fire.type("x");
        else
            fire.signal(SIGTERM);
        std::uint64_t signalled = 0;
        if (c.signal_on_the_way_out) {
            // Asleep in the wait for the terminal: the signal ends it at once.
            ASSERT_TRUE(fire.wait_until_asleep());
            fire.signal(SIGTERM);
            signalled = test::now_ms();
        }
        // Within the second, and a margin for a loaded machine.
        ASSERT_TRUE(fire.wait_for_end(5'000)) << "still held up after 5 s";
        const std::uint64_t ended = test::now_ms();
        EXPECT_LT(ended - asked, 3'000u);
        if (signalled != 0) {
            EXPECT_LT(ended - signalled, 700u) << "the signal did not end the wait";
        }
        ASSERT_TRUE(fire.finish());
        ASSERT_TRUE(WIFEXITED(fire.status())) << "killed by signal " << WTERMSIG(fire.status());
        EXPECT_EQ(WEXITSTATUS(fire.status()), c.key && !c.signal_on_the_way_out ? 0 : 143);
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

} // namespace
