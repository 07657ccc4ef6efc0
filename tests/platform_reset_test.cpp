// A host may run a program again in the same process: reset_machine must
// leave nothing of the first run behind.
#include "bgi.h"
#include "command_line.h"
#include "driver_files.h"
#include "files.h"
#include "fire.h"
#include "keyboard.h"
#include "plasma.h"
#include "random.h"
#include "reset.h"
#include "vga.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using Screen = std::array<std::uint8_t, pc::framebuffer_size>;

// What run_direct_mode does before its loop, then `frames` steps; the
// pictures after each step, with the DAC of the last one.
struct Frames {
    std::vector<Screen> screens;
    pc::Palette dac;
    std::uint32_t retraces;
};

Frames run(const runner::Effect& effect, const char* clock, int frames) {
    setenv("VGA_CLOCK", clock, 1);
    pc::set_video_mode(pc::mode_graphics);
    pc::randomize();
    effect.effect_setup();
    Frames r{};
    for (int k = 0; k < frames; ++k) {
        effect.effect_step();
        r.screens.push_back(pc::framebuffer);
    }
    r.dac = pc::dac_palette();
    r.retraces = pc::retrace_count();
    return r;
}

class Reset : public testing::Test {
  protected:
    void SetUp() override {
        setenv("VGA_DISPLAY", "none", 1);
        unsetenv("VGA_KEYS");
        pc::reset_machine();
    }
    void TearDown() override {
        unsetenv("VGA_CLOCK");
        unsetenv("VGA_KEYS");
        unsetenv("VGA_RECORD");
        pc::reset_machine();
    }
};

TEST_F(Reset, RunsAProgramAgainFrameForFrame) {
    struct Case {
        const char* name;
        const runner::Effect* effect;
    };
    const Case cases[] = {{"fire2x1", &fire::fire2x1}, {"plasma2x2", &plasma::plasma2x2}};
    for (const Case& c : cases) {
        const Frames first = run(*c.effect, "12:34:56.78", 8);
        pc::reset_machine();
        // Another time of day is seen only if the settings are read again.
        const Frames other = run(*c.effect, "01:02:03.04", 8);
        EXPECT_NE(other.screens.back(), first.screens.back()) << c.name;
        pc::reset_machine();
        const Frames again = run(*c.effect, "12:34:56.78", 8);
        EXPECT_EQ(again.retraces, 8u) << c.name;
        EXPECT_EQ(again.dac, first.dac) << c.name;
        for (std::size_t k = 0; k < first.screens.size(); ++k)
            EXPECT_EQ(again.screens[k], first.screens[k]) << c.name << " frame " << k + 1;
        pc::reset_machine();
    }
}

TEST_F(Reset, EveryModuleIsAtPowerOn) {
    run(fire::fire2x2, "10:00:00.00", 3);
    pc::type_key({0x1E, 'a'});
    pc::type_ctrl_break();
    pc::port_out(pc::port_dac_write_index, 7);
    pc::port_out(pc::port_dac_data, 1); // the index now stands inside entry 7
    pc::port_out(pc::port_dac_read_index, 9);
    (void)pc::port_in(pc::port_dac_data);
    pc::installuserdriver("OTHER", [] { return std::int16_t{-1}; });
    pc::setcolor(3);
    (void)pc::random(100);
    std::array<char, 8> name{"prog"}, arg{"points"};
    std::array<char*, 3> argv{name.data(), arg.data(), nullptr};
    pc::set_command_line(2, argv.data());

    pc::reset_machine();

    EXPECT_EQ(pc::video_mode(), pc::mode_text);
    EXPECT_EQ(pc::dac_palette(), pc::power_on_palette());
    EXPECT_EQ(pc::framebuffer, Screen{});
    EXPECT_EQ(pc::port_in(pc::port_dac_write_index), 0);
    pc::port_out(pc::port_dac_data, 63); // red of entry 0, not a component of entry 7
    EXPECT_EQ(pc::dac_palette()[0], (pc::Rgb6{63, 0, 0}));
    EXPECT_EQ(pc::dac_palette()[7], pc::power_on_palette()[7]);
    EXPECT_EQ(pc::port_in(pc::port_dac_data), 63) << "the read index is back at entry 0, red";
    pc::reset_machine();

    EXPECT_FALSE(pc::key_pressed()) << "keys and Ctrl-Break are gone";
    EXPECT_EQ(pc::retrace_count(), 0u);
    // The generator's power-on state is 0: the first draw of s = 0 * a + c.
    EXPECT_EQ(pc::random(65535), ((12345u >> 16) * 65535u) >> 16);
    // The graphics library forgot the driver: a new one gets number 1.
    EXPECT_EQ(pc::installuserdriver("VGA256", [] { return std::int16_t{0}; }), 1);
    EXPECT_EQ(pc::graphresult(), pc::grOk);
    EXPECT_EQ(pc::command_tail(), "");
}

// The picture of the last retrace is recorded at the reset; its folder is
// gone by then. A program's end would exit 78 here; the reset reports the
// line and the process goes on.
TEST_F(Reset, AFailingRecordingIsReportedAndEndsNothing) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mode13-reset-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    setenv("VGA_RECORD", (folder.string() + "/").c_str(), 1);
    run(fire::fire2x1, "10:00:00.00", 3);
    EXPECT_TRUE(std::filesystem::exists(folder / "000002.png"));
    std::filesystem::remove_all(folder);

    testing::internal::CaptureStderr();
    pc::reset_machine();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("VGA_RECORD: cannot write ", 0), 0u) << said;
    EXPECT_EQ(pc::video_mode(), pc::mode_text);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing recorded after the reset";
}

// The same with the graphics library's graph open: the run ends (its last
// picture recorded, the failure said) before the library closes the graph,
// whose mode switch would otherwise end the process over the recording.
TEST_F(Reset, AFailingRecordingWithTheGraphOpenEndsNothing) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mode13-reset-graph-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder / "frames");
    test::write_file(folder / "VGA256.BGI", test::encoded(pc::vga256_driver()));
    setenv("VGA_RECORD", (folder / "frames/").c_str(), 1);
    setenv("VGA_CLOCK", "10:00:00.00", 1);
    pc::installuserdriver("VGA256", [] { return std::int16_t{0}; });
    std::int16_t driver = pc::detect_driver, mode = 0;
    pc::initgraph(driver, mode, folder.string());
    ASSERT_EQ(pc::graphresult(), pc::grOk);
    for (int k = 0; k < 3; ++k) {
        pc::framebuffer.fill(static_cast<std::uint8_t>(k + 1));
        pc::wait_retrace();
    }
    EXPECT_TRUE(std::filesystem::exists(folder / "frames" / "000002.png"));
    std::filesystem::remove_all(folder);

    testing::internal::CaptureStderr();
    pc::reset_machine();
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind("VGA_RECORD: cannot write ", 0), 0u) << said;
    EXPECT_EQ(pc::video_mode(), pc::mode_text);
    EXPECT_FALSE(std::filesystem::exists(folder)) << "nothing recorded after the reset";
}

// A Ctrl-Break (SIGINT) that came when the run was reset, not yet taken,
// or taken at a retrace and not yet read by the program, is the next
// program's: it ends that one as read_key does (255).
TEST_F(Reset, APendingCtrlBreakIsTheNextPrograms) {
    for (const bool taken : {false, true}) {
        EXPECT_EXIT(
            {
                pc::set_video_mode(pc::mode_graphics);
                pc::wait_retrace();
                std::raise(SIGINT);
                if (taken) pc::wait_retrace(); // typed, not read
                pc::reset_machine();
                pc::set_video_mode(pc::mode_graphics);
                for (int k = 0; k < 100; ++k) {
                    pc::wait_retrace();
                    if (pc::key_pressed()) (void)pc::read_key();
                }
                std::_Exit(1); // it never came
            },
            testing::ExitedWithCode(255), "")
            << (taken ? "taken" : "not taken");
    }
}

TEST_F(Reset, ReadsTheKeyScriptAgain) {
    setenv("VGA_KEYS", "0:x", 1);
    EXPECT_TRUE(pc::key_pressed());
    pc::reset_machine();
    setenv("VGA_KEYS", "0:y", 1);
    ASSERT_TRUE(pc::key_pressed());
    EXPECT_EQ(pc::read_key(), 'y') << "the new script, typed before the first retrace";
    EXPECT_FALSE(pc::key_pressed()) << "and nothing left of the old one";
}

} // namespace
