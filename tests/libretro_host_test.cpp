// The libretro core's host, linked in: small programs of the test's own run
// on the program stack a retrace a call, end, are restarted on a PC powered
// on again, and get the keys of the front end's keyboard callback.
#include "display_libretro.h"
#include "hosted_program.h"

#include "console.h"
#include "deadline.h"
#include "keyboard.h"
#include "random.h"
#include "run_program.h"
#include "vga.h"

#include <gtest/gtest.h>
#include <libretro.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// What the programs below saw, for the test to look at between calls.
std::uint32_t retraces_seen = 0;
std::string cwd_seen;

// The name and the argument list are static, so pointers to them stay valid after this returns,
// while later run_retrace calls run the program. The list closes with a null, as argv does, and
// the count of 1 leaves that null out. The default folder is read afresh at each call.
void start(pc::hosted::Entry entry, const fs::path& folder = fs::current_path()) {
    static std::array<char, 8> name{"test"};
    static std::array<char*, 2> argv{name.data(), nullptr};
    pc::hosted::start(entry, 1, argv.data(), folder.string());
}

class LibretroHost : public ::testing::Test {
  protected:
    // VGA_DISPLAY and VGA_KEYS are cleared so that settings in the shell running the tests can't
    // change a result. The programs' other notes are not reset here: each program writes its own
    // before a test reads them.
    void SetUp() override {
        unsetenv("VGA_DISPLAY");
        unsetenv("VGA_KEYS");
        retraces_seen = 0;
    }
    void TearDown() override {
        // Most programs here loop for ever, so this is what ends them. It also runs after a failed
        // ASSERT, which leaves only the test's body.
        pc::hosted::stop();
        unsetenv("VGA_DISPLAY");
        unsetenv("VGA_KEYS");
    }
};

// Waits for retraces for ever, as a program's loop does.
void endless_retraces() {
    pc::set_video_mode(pc::mode_graphics);
    for (;;) {
        pc::wait_retrace();
        // Stored only once the wait has come back, so a test that finds n here after call n knows
        // the program itself got past its nth wait, not just that the counter moved.
        retraces_seen = pc::retrace_count();
    }
}

TEST_F(LibretroHost, EachCallPassesExactlyOneRetrace) {
    start(endless_retraces);
    for (std::uint32_t call = 1; call <= 200; ++call) {
        ASSERT_TRUE(pc::hosted::run_retrace());
        // The first call must give 1, so the count starts from zero with each program.
        ASSERT_EQ(pc::retrace_count(), call);
        ASSERT_EQ(retraces_seen, call);
    }
    EXPECT_TRUE(pc::hosted::running());
}

// Waits for a key that never comes: the retraces that pass without a picture
// are one a call too.
void waits_for_a_key() {
    pc::set_video_mode(pc::mode_graphics);
    pc::read_key();
    // Reached only if a key turns up; the run would then end and the test's ASSERT_TRUE on
    // run_retrace would fail.
    pc::end_program(3);
}

TEST_F(LibretroHost, WaitingForAKeyPassesOneRetraceACall) {
    start(waits_for_a_key);
    for (std::uint32_t call = 1; call <= 50; ++call) {
        ASSERT_TRUE(pc::hosted::run_retrace());
        ASSERT_EQ(pc::retrace_count(), call);
    }
}

// Two waits put the end in the second call, after a first that returns true. The string of 100
// characters is too long for the buffer that common std::string implementations keep inside the
// object, so it lies on the heap, and a stack dropped without unwinding would leak it.
void says_goodbye() {
    pc::set_video_mode(pc::mode_graphics);
    pc::wait_retrace();
    pc::wait_retrace();
    pc::set_video_mode(pc::mode_text);
    // Held on the program's stack as it ends: unwound, so nothing leaks.
    const std::string words(100, 'x');
    pc::write_text("bye " + words.substr(0, 3) + "\r\n");
    pc::end_program(7);
}

TEST_F(LibretroHost, TheEndComesBackWithItsCodeAndWords) {
    start(says_goodbye);
    EXPECT_TRUE(pc::hosted::run_retrace());
    EXPECT_FALSE(pc::hosted::run_retrace()) << "ends in the call of its second retrace";
    EXPECT_FALSE(pc::hosted::running());
    EXPECT_EQ(pc::hosted::exit_code(), 7);
    EXPECT_EQ(pc::hosted::last_words(), "bye xxx\r\n");
    EXPECT_FALSE(pc::hosted::run_retrace()) << "an ended program stays ended";
}

TEST_F(LibretroHost, ARefusedSettingEndsWithItsLineAndCode78) {
    setenv("VGA_DISPLAY", "terminal", 1);
    // The program never ends by itself, so the false result of the first call can only come from
    // the refused setting.
    start(endless_retraces);
    EXPECT_FALSE(pc::hosted::run_retrace());
    EXPECT_EQ(pc::hosted::exit_code(), 78);
    EXPECT_EQ(pc::hosted::last_words(), "VGA_DISPLAY: a core has no terminal\n");
}

// Leaves every service changed, then waits.
void changes_everything() {
    pc::set_video_mode(pc::mode_graphics);
    pc::framebuffer.fill(9);
    const std::array<std::uint8_t, 3> red{63, 0, 0};
    pc::dac_write_block(5, 1, red);
    // Set after the palette block, so 77 is the index left behind whatever the block write did to
    // it.
    pc::port_out(pc::port_dac_write_index, 77);
    pc::set_random_seed(12345);
    // Never read by this program, so the key is still waiting when the next one starts.
    pc::type_key({0x1E, 'a'});
    for (;;) pc::wait_retrace();
}

// Notes what it finds at start.
std::string found_at_start;
// Adds a word for each service not in its power-on state, then a random number, which shows the
// seed without the test having to know it. A fresh start leaves just "random " and the number.
void looks_around() {
    found_at_start.clear();
    if (pc::video_mode() != pc::mode_text) found_at_start += "mode ";
    if (pc::dac_palette() != pc::power_on_palette()) found_at_start += "dac ";
    if (pc::port_in(pc::port_dac_write_index) != 0) found_at_start += "index ";
    if (std::any_of(pc::framebuffer.begin(), pc::framebuffer.end(), [](auto v) { return v; }))
        found_at_start += "framebuffer ";
    if (pc::key_pressed()) found_at_start += "keys ";
    found_at_start += "random " + std::to_string(pc::random(60000));
    pc::end_program(0);
}

TEST_F(LibretroHost, ARestartFindsThePCPoweredOnAgain) {
    start(looks_around);
    EXPECT_FALSE(pc::hosted::run_retrace());
    const std::string untouched = found_at_start;
    // rfind with position 0 matches only at the very start, so any word put before "random " fails
    // here and is printed.
    EXPECT_EQ(untouched.rfind("random ", 0), 0u) << untouched;

    start(changes_everything);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(pc::hosted::run_retrace());
    // Starts over a program still in its loop, with no stop between, so start itself has to bring
    // back the power-on state. Equal text means equal random numbers too, hence the same seed.
    start(looks_around);
    EXPECT_FALSE(pc::hosted::run_retrace());
    EXPECT_EQ(found_at_start, untouched);
}

void notes_its_folder() {
    // Noted before the first wait and again after each one: the current folder belongs to the
    // whole process, so it has to be switched on every way into the program and back on every way
    // out.
    cwd_seen = fs::current_path().string();
    pc::set_video_mode(pc::mode_graphics);
    for (;;) {
        pc::wait_retrace();
        cwd_seen = fs::current_path().string();
    }
}

TEST_F(LibretroHost, TheProgramRunsInItsFolderAndTheFrontEndInItsOwn) {
    // Made canonical because current_path gives a path with its symbolic links resolved, and the
    // two are compared as text.
    const fs::path own = fs::canonical(test::temp_dir());
    const fs::path front_end = fs::current_path();
    ASSERT_NE(own, front_end);
    start(notes_its_folder, own);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(pc::hosted::run_retrace());
        EXPECT_EQ(cwd_seen, own.string());
        EXPECT_EQ(fs::current_path(), front_end);
    }
    // This program ends by itself, so the front end's folder is checked on the way out through the
    // end as well as through a wait.
    start(says_goodbye, own);
    while (pc::hosted::run_retrace()) EXPECT_EQ(fs::current_path(), front_end);
    EXPECT_EQ(fs::current_path(), front_end) << "after the end";
}

// Writes each key it reads as its character code and, for extended keys,
// the scan code after it: "97 " for a, "0 133 " for F11.
void types_what_it_reads() {
    pc::set_video_mode(pc::mode_graphics);
    for (;;) {
        pc::wait_retrace();
        while (pc::key_pressed()) pc::write_text(std::to_string(pc::read_key()) + " ");
    }
}

TEST_F(LibretroHost, KeyEventsAreTypedByPosition) {
    start(types_what_it_reads);
    // Brings the program to its loop with the display open; keys sent earlier would be dropped.
    ASSERT_TRUE(pc::hosted::run_retrace());
    struct Case {
        unsigned keycode;
        std::uint16_t modifiers;
        std::string typed;
    };
    // The modifiers come with the event, so Shift needs no key event of its own: 1 with Shift
    // gives 33, the "!" of a US keyboard. Ctrl with C is read as plain character 3 and the program
    // goes on, while a Shift key alone types nothing.
    const Case cases[] = {
        {RETROK_a, 0, "97 "},
        {RETROK_a, RETROKMOD_SHIFT, "65 "},
        {RETROK_a, RETROKMOD_CAPSLOCK, "65 "},
        {RETROK_c, RETROKMOD_CTRL, "3 "},
        {RETROK_1, RETROKMOD_SHIFT, "33 "},
        {RETROK_RETURN, 0, "13 "},
        {RETROK_KP_ENTER, 0, "13 "},
        {RETROK_ESCAPE, 0, "27 "},
        {RETROK_F11, 0, "0 133 "},
        {RETROK_UP, 0, "0 72 "},
        {RETROK_LSHIFT, RETROKMOD_SHIFT, ""},
    };
    for (const Case& c : cases) {
        // The words pile up over all the cases, so only what comes after this length belongs to
        // the current key. Both press and release are sent before the call, so a release that
        // typed something would show too.
        const std::size_t before = pc::hosted::last_words().size();
        pc::libretro_key_event(true, c.keycode, c.modifiers);
        pc::libretro_key_event(false, c.keycode, c.modifiers);
        ASSERT_TRUE(pc::hosted::run_retrace());
        EXPECT_EQ(pc::hosted::last_words().substr(before), c.typed)
            << "key " << c.keycode << " with " << c.modifiers;
    }
}

TEST_F(LibretroHost, CtrlPauseIsCtrlBreak) {
    start(types_what_it_reads);
    ASSERT_TRUE(pc::hosted::run_retrace());
    pc::libretro_key_event(true, RETROK_PAUSE, RETROKMOD_CTRL);
    EXPECT_FALSE(pc::hosted::run_retrace());
    EXPECT_EQ(pc::hosted::exit_code(), 255);
    EXPECT_EQ(pc::hosted::last_words(), "^C\r\n");
}

// Draws a frame a retrace, counted, and types what it reads as above.
std::uint32_t frames_drawn = 0;
// Counts its own turns of the loop, apart from the retrace counter, so the two can drift apart
// while the program is held.
void counts_frames() {
    frames_drawn = 0;
    pc::set_video_mode(pc::mode_graphics);
    for (;;) {
        pc::wait_retrace();
        ++frames_drawn;
        while (pc::key_pressed()) pc::write_text(std::to_string(pc::read_key()) + " ");
    }
}

TEST_F(LibretroHost, PauseHoldsTheProgramWhileTheRetracesGoOnOneACall) {
    // A pause held inside one call would hold the test for good.
    const test::Deadline deadline(std::chrono::seconds(10), "the paused core");
    start(counts_frames);
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(pc::hosted::run_retrace());
    ASSERT_EQ(frames_drawn, 3u);
    ASSERT_EQ(pc::retrace_count(), 3u);

    pc::libretro_key_event(true, RETROK_PAUSE, 0);
    for (std::uint32_t call = 1; call <= 10; ++call) {
        ASSERT_TRUE(pc::hosted::run_retrace());
        // The retraces run on from 4 to 13 while the frames stay at 3.
        EXPECT_EQ(pc::retrace_count(), 3 + call);
        EXPECT_EQ(frames_drawn, 3u) << "held at call " << call;
    }
    // The key that ends the pause is thrown away; the next one is typed.
    pc::libretro_key_event(true, RETROK_a, 0);
    // The program goes on in the same call that takes the key: retrace 14, frame 4. Only b, 98,
    // shows up in the words at the end; the 97 of a never does.
    ASSERT_TRUE(pc::hosted::run_retrace());
    EXPECT_EQ(pc::retrace_count(), 14u);
    EXPECT_EQ(frames_drawn, 4u);
    pc::libretro_key_event(true, RETROK_b, 0);
    ASSERT_TRUE(pc::hosted::run_retrace());
    EXPECT_EQ(frames_drawn, 5u);
    EXPECT_EQ(pc::hosted::last_words(), "98 ");
}

// A plain TEST, as only names are worked out and no program runs.
TEST(LibretroRecordingNames, TheNumberGoesBeforeTheExtensionOrAfterTheFolder) {
    struct Case {
        const char* path;
        bool folder;
        const char* numbered;
    };
    // Only a dot inside the last part of a file's path starts an extension: not one in a folder
    // above, nor one that begins the name, as in ".gif". For a folder, dots don't count and the
    // number goes before the closing slashes, which are kept; "/" has no name to follow, so the
    // number comes after it.
    const Case cases[] = {
        {"session.mkv", false, "session-2.mkv"},
        {"/a.b/c/take.one.gif", false, "/a.b/c/take.one-2.gif"},
        {"/a.b/plain", false, "/a.b/plain-2"},
        {"dir.x/.gif", false, "dir.x/.gif-2"},
        {"out/", true, "out-2/"},
        {"/rec/out.d//", true, "/rec/out.d-2//"},
        {"frames", true, "frames-2"},
        {"/", true, "/-2"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::hosted::numbered_recording(c.path, c.folder, 2), c.numbered) << c.path;
    EXPECT_EQ(pc::hosted::numbered_recording("s.mp4", false, 13), "s-13.mp4");
}

TEST_F(LibretroHost, KeysBeforeTheDisplayOpensAreNotTyped) {
    // Sent before start, so no program has opened a display yet. The second call below shows that
    // the key is dropped, not just typed a retrace late.
    pc::libretro_key_event(true, RETROK_a, 0);
    start(types_what_it_reads);
    ASSERT_TRUE(pc::hosted::run_retrace());
    ASSERT_TRUE(pc::hosted::run_retrace());
    EXPECT_EQ(pc::hosted::last_words(), "");
}

} // namespace
