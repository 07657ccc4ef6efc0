// fire2x2 drawing in a real pseudo-terminal: it takes the terminal, draws,
// ends on a typed key, Ctrl+C or a signal, and leaves the terminal as it was.
#include "display_terminal.h"
#include "pty_program.h"
#include "recording.h"
#include "run_program.h"
#include "terminal_screen.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

namespace {

using test::exit_code;
using test::give_back_screen;
using test::half_block;
using test::PtyProgram;
using test::same_settings;

constexpr std::string_view take_screen = "\x1B[?1049h";
// The kitty graphics query, text area and cell in pixels, sixel display
// mode, device attributes.
constexpr std::string_view asked =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\\x1B[14t\x1B[16t\x1B[?80$p\x1B[c";

TEST(TerminalProgram, DrawsEndsOnAKeyAndGivesTheTerminalBack) {
    struct Case {
        std::vector<std::string> env;
        std::string_view colour;
    };
    const Case cases[] = {{{"COLORTERM=truecolor"}, "\x1B[38;2;"}, {{}, "\x1B[38;5;"}};
    for (const auto& c : cases) {
        PtyProgram fire("fire2x2", 80, 25, c.env);
        ASSERT_TRUE(fire.wait_for(half_block)) << testing::PrintToString(fire.out().substr(0, 200));
        fire.type("x");
        ASSERT_TRUE(fire.finish());
        EXPECT_EQ(exit_code(fire.status()), 0);
        const std::string& out = fire.out();
        EXPECT_TRUE(out.starts_with(take_screen)) << testing::PrintToString(out.substr(0, 40));
        EXPECT_TRUE(out.ends_with(give_back_screen))
            << testing::PrintToString(out.substr(out.size() - 60));
        EXPECT_NE(out.find(c.colour), std::string::npos);
        if (c.env.empty()) {
            EXPECT_EQ(out.find("\x1B[38;2;"), std::string::npos);
        }
        EXPECT_EQ(out.find('x'), std::string::npos) << "the key was echoed";
        // Nothing drawn past the 66 x 25 picture at column 8 (1-based).
        EXPECT_EQ(out.find(";80H"), std::string::npos);
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

// A terminal run starts like a small tool: the libraries of a video, a
// window or GL are for the runs that use them.
TEST(TerminalProgram, MapsNoLibraryOfAVideoOrAWindow) {
    PtyProgram fire("fire2x2", 80, 25);
    ASSERT_TRUE(fire.wait_for(half_block));
    const std::string libraries = test::mapped_libraries(fire.pid());
    EXPECT_NE(libraries.find("libc.so"), std::string::npos) << libraries;
    for (const char* name : {"mode13_video.so", "mode13_window.so", "libavcodec", "libavformat",
                             "libavutil", "libSDL2", "libGL", "libEGL", "libLLVM", "libX11"})
        EXPECT_EQ(libraries.find(name), std::string::npos) << name << ":\n" << libraries;
    fire.type("x");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
}

// The terminal after the run, drawn by the model from the whole output up to
// the moment the display gave the screen back, matches a recorded frame:
// each cell the colours of the two pixels it samples. (Frames the terminal
// was too slow for are skipped, and one still going out at the end is cut
// off with CAN: the screen shows the last one sent whole.)
TEST(TerminalProgram, ScreenShowsTheLastFrameCellForCell) {
    using pc::terminal::ColourMode;
    for (ColourMode mode : {ColourMode::true_colour, ColourMode::xterm256}) {
        SCOPED_TRACE(mode == ColourMode::true_colour ? "24-bit" : "256 colours");
        auto dir = test::temp_dir() / "frames";
        std::vector<std::string> env{"VGA_RECORD=" + dir.string() + "/"};
        if (mode == ColourMode::true_colour) env.emplace_back("COLORTERM=truecolor");
        PtyProgram plasma("plasma2x2", 100, 30, env);
        // Two frames sent whole (each ends its synchronised update).
        constexpr std::string_view frame_end = "\x1B[?2026l";
        ASSERT_TRUE(plasma.wait_for(frame_end));
        ASSERT_TRUE(plasma.wait_for(frame_end, plasma.out().find(frame_end) + 1));
        plasma.type("x");
        ASSERT_TRUE(plasma.finish());
        ASSERT_EQ(exit_code(plasma.status()), 0);
        const std::string& out = plasma.out();
        ASSERT_TRUE(out.ends_with(give_back_screen));
        std::string_view drawn(out);
        drawn.remove_prefix(take_screen.size());
        ASSERT_TRUE(drawn.starts_with("\x1B[?25l\x1B[?7l"));
        drawn.remove_prefix(std::string_view("\x1B[?25l\x1B[?7l").size());
        // The terminal is asked what it can draw; this one does not answer.
        ASSERT_TRUE(drawn.starts_with(asked))
            << testing::PrintToString(std::string(drawn.substr(0, 80)));
        drawn.remove_prefix(asked.size());
        drawn.remove_suffix(give_back_screen.size());
        if (drawn.ends_with("\x18")) drawn = drawn.substr(0, drawn.rfind("\x1B[?2026h"));
        test::Screen screen(100, 30);
        screen.apply(drawn);
        ASSERT_FALSE(testing::Test::HasFatalFailure());

        auto frames = test::read_png_frames(dir);
        ASSERT_FALSE(frames.empty());
        auto wrong_cells = [&](const test::Frame& f) {
            auto colour = [&](int x, int y) {
                const pc::Rgb6& c = f.palette[f.at(x, y)];
                std::uint8_t r = pc::dac_to_8bit(c.r), g = pc::dac_to_8bit(c.g),
                             b = pc::dac_to_8bit(c.b);
                return mode == ColourMode::true_colour
                           ? std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b
                           : std::uint32_t{pc::terminal::nearest_xterm256(r, g, b)};
            };
            // 100 x 30: an 80 x 30 picture from column 10; cells sample the
            // middle of their quarter of the picture's rows and columns.
            int wrong = 0;
            for (int y = 0; y < 30; ++y)
                for (int x = 0; x < 100; ++x) {
                    const auto& cell = screen.at(x, y);
                    if (x < 10 || x >= 90) {
                        wrong += cell != test::Screen::Cell{};
                        continue;
                    }
                    int px = (2 * (x - 10) + 1) * 320 / 160;
                    std::uint32_t upper = colour(px, (4 * y + 1) * 200 / 120);
                    std::uint32_t lower = colour(px, (4 * y + 3) * 200 / 120);
                    bool right = upper == lower
                                     ? cell.background == upper
                                     : cell.ch == half_block && cell.foreground == upper &&
                                           cell.background == lower;
                    wrong += !right;
                }
            return wrong;
        };
        int best = 100 * 30;
        for (auto f = frames.rbegin(); f != frames.rend() && best > 0; ++f)
            best = std::min(best, wrong_cells(*f));
        EXPECT_EQ(best, 0) << "cells off from the frame nearest to the screen";
    }
}

TEST(TerminalProgram, CursorAndFunctionKeysAndLoneEscEndIt) {
    for (std::string_view keys : {"\x1B", "\x1B[A", "\x1BOP", "\x1B[15~", "\r"}) {
        PtyProgram fire("fire2x2", 40, 12);
        ASSERT_TRUE(fire.wait_for(half_block));
        fire.type(keys);
        ASSERT_TRUE(fire.finish()) << testing::PrintToString(std::string(keys));
        EXPECT_EQ(exit_code(fire.status()), 0) << testing::PrintToString(std::string(keys));
    }
}

TEST(TerminalProgram, UnknownSequenceDoesNotEndIt) {
    PtyProgram fire("fire2x2", 40, 12);
    ASSERT_TRUE(fire.wait_for(half_block));
    fire.type("\x1B[99~");
    // Some frames later it still runs: then a key ends it.
    std::size_t seen = fire.out().size();
    ASSERT_TRUE(fire.wait_for(half_block, seen + 1));
    ASSERT_TRUE(fire.wait_for(half_block, fire.out().size() + 1));
    fire.type("q");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
}

TEST(TerminalProgram, CtrlCEndsWith255AndCaretCAfterTheDisplayCloses) {
    PtyProgram fire("fire2x2", 80, 25, {}, true);
    ASSERT_TRUE(fire.wait_for(half_block));
    fire.type("\x03");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 255);
    std::string expected_end = std::string(give_back_screen) + "^C\r\n";
    EXPECT_TRUE(fire.out().ends_with(expected_end))
        << testing::PrintToString(fire.out().substr(fire.out().size() - 60));
    EXPECT_TRUE(same_settings(fire.after(), fire.before()));
}

// A point file that cannot be read ends spin3d with the graphics mode on; the
// terminal is given back all the same, and the report follows on the shell's
// screen instead of vanishing with the alternate one.
TEST(TerminalProgram, RuntimeErrorReportComesAfterTheTerminalIsRestored) {
    PtyProgram spin("spin3d", 80, 25, {}, true, true, {"no-such-cloud.pt3"});
    ASSERT_TRUE(spin.finish());
    EXPECT_EQ(exit_code(spin.status()), 2);
    const std::string& out = spin.out();
    const std::size_t restored = out.rfind(give_back_screen);
    ASSERT_NE(restored, std::string::npos) << testing::PrintToString(out);
    const std::string report = out.substr(restored + give_back_screen.size());
    EXPECT_TRUE(report.starts_with("Runtime error 002 at ")) << testing::PrintToString(report);
    EXPECT_TRUE(report.ends_with(".\r\n")) << testing::PrintToString(report);
    EXPECT_TRUE(same_settings(spin.after(), spin.before()));
}

TEST(TerminalProgram, ResizeRedrawsForTheNewSize) {
    PtyProgram fire("fire2x2", 80, 25);
    ASSERT_TRUE(fire.wait_for(half_block));
    std::size_t before = fire.out().size();
    fire.resize(40, 12);
    // A clear, then the 32 x 12 picture from column 5 (1-based).
    ASSERT_TRUE(fire.wait_for("\x1B[2J", before));
    std::size_t cleared = fire.out().find("\x1B[2J", before);
    ASSERT_TRUE(fire.wait_for(half_block, cleared));
    EXPECT_NE(fire.out().find(";5H", cleared), std::string::npos);
    fire.type("x");
    ASSERT_TRUE(fire.finish());
    EXPECT_EQ(exit_code(fire.status()), 0);
}

TEST(TerminalProgram, SignalsAndCrashesLeaveTheTerminalRestored) {
    struct Case {
        int signal;
        bool killed; // by the signal itself, else ends with 128 + signal
    };
    // Every signal whose default action ends the process: faults and the
    // rest of the terminating ones end by the signal itself, after the
    // terminal is restored; SIGTERM and SIGHUP end the program in order.
    std::vector<Case> cases;
    for (int signal :
         {SIGSEGV, SIGABRT, SIGFPE,  SIGBUS,   SIGILL,       SIGTRAP, SIGSYS,  SIGQUIT,
          SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM,  SIGSTKFLT,    SIGXCPU, SIGXFSZ, SIGVTALRM,
          SIGPROF, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMIN + 7, SIGRTMAX})
        cases.push_back({signal, true});
    cases.push_back({SIGTERM, false});
    cases.push_back({SIGHUP, false});
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signal));
        PtyProgram fire("fire2x2", 80, 25);
        ASSERT_TRUE(fire.wait_for(half_block));
        fire.signal(c.signal);
        ASSERT_TRUE(fire.finish());
        if (c.killed) {
            ASSERT_TRUE(WIFSIGNALED(fire.status()));
            EXPECT_EQ(WTERMSIG(fire.status()), c.signal);
        } else {
            EXPECT_EQ(exit_code(fire.status()), 128 + c.signal);
        }
        EXPECT_TRUE(fire.out().ends_with(give_back_screen))
            << testing::PrintToString(fire.out().substr(fire.out().size() - 60));
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

// A signal the program was started with ignored stays ignored: it goes on.
TEST(TerminalProgram, SignalsIgnoredAtStartStayIgnored) {
    for (int signal : {SIGUSR1, SIGPIPE, SIGALRM}) {
        SCOPED_TRACE(strsignal(signal));
        PtyProgram fire("fire2x2", 80, 25, {}, false, true, {}, {signal});
        ASSERT_TRUE(fire.wait_for(half_block));
        fire.signal(signal);
        std::size_t seen = fire.out().size();
        ASSERT_TRUE(fire.wait_for(half_block, seen + 1));
        ASSERT_TRUE(fire.wait_for(half_block, fire.out().size() + 1));
        fire.type("x");
        ASSERT_TRUE(fire.finish());
        EXPECT_EQ(exit_code(fire.status()), 0);
    }
}

// A stop gives the terminal back to the shell; going on takes it again
// and draws the whole picture anew. (Here nothing stops on SIGTSTP: the
// program's group has no parent in its session, so it goes on at once.)
TEST(TerminalProgram, StopAndContinueGiveTheTerminalBackAndRedraw) {
    struct Case {
        std::vector<int> signals;
        std::string_view expected; // in the output after the signals
    };
    const std::string back_and_again =
        "\x18" + std::string(give_back_screen) + std::string(take_screen);
    const Case cases[] = {{{SIGTSTP}, back_and_again}, {{SIGSTOP, SIGCONT}, "\x1B[2J"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.signals[0]));
        PtyProgram fire("fire2x2", 80, 25);
        ASSERT_TRUE(fire.wait_for(half_block));
        std::size_t before = fire.out().size();
        for (int signal : c.signals) {
            fire.signal(signal);
            usleep(100'000);
        }
        ASSERT_TRUE(fire.wait_for(c.expected, before));
        std::size_t again = fire.out().find(c.expected, before);
        // A clear and a whole picture follow.
        ASSERT_TRUE(fire.wait_for("\x1B[2J", again));
        ASSERT_TRUE(fire.wait_for(half_block, fire.out().find("\x1B[2J", again)));
        fire.type("x");
        ASSERT_TRUE(fire.finish());
        EXPECT_EQ(exit_code(fire.status()), 0);
        EXPECT_TRUE(fire.out().ends_with(give_back_screen));
        EXPECT_TRUE(same_settings(fire.after(), fire.before()));
    }
}

TEST(TerminalProgram, TerminalGoingAwayEndsItAsAHangUp) {
    // Also where no hang-up signal comes: not its controlling terminal.
    for (bool controlling : {true, false}) {
        PtyProgram fire("fire2x2", 80, 25, {}, false, controlling);
        ASSERT_TRUE(fire.wait_for(half_block));
        fire.close_terminal();
        ASSERT_TRUE(fire.finish()) << "still running, controlling terminal: " << controlling;
        EXPECT_EQ(exit_code(fire.status()), 128 + SIGHUP);
    }
}

TEST(TerminalProgram, WithoutATerminalRefusesWithOneLine) {
    auto r = test::run_program("fire2x2", {}, {{"VGA_DISPLAY", "terminal"}});
    EXPECT_EQ(r.exit_code, 78);
    EXPECT_EQ(r.out, "");
    ASSERT_TRUE(r.err.ends_with("\n"));
    EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << r.err;
    EXPECT_NE(r.err.find("VGA_DISPLAY"), std::string::npos) << r.err;
}

} // namespace
