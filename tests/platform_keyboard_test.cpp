/*
 * Checks the keyboard queue, the scan code layout and the names given to screenshots. Keys go in
 * through type_key or press_key and come out through key_pressed and read_key, with pause and
 * Ctrl-Break as states beside the queue. That state is shared by the whole process, so the fixture
 * clears it around each of its tests. The layout and screenshot tests compare returned values and
 * need no fixture.
 */
#include "keyboard.h"

#include <gtest/gtest.h>

namespace {

class Keyboard : public ::testing::Test {
  protected:
    // Cleared before as well as after, so that neither a key nor a pause nor a Ctrl-Break passes
    // from one test to another.
    void SetUp() override { pc::clear_keyboard(); }
    void TearDown() override { pc::clear_keyboard(); }
};

TEST_F(Keyboard, HoldsFifteenKeysAndDropsTheSixteenth) {
    // The characters run from 'a' to 'p'. Fifteen fit, so 'p' is the one missing from the text
    // read back.
    for (int i = 0; i < 16; ++i) pc::type_key({0x1E, static_cast<std::uint8_t>('a' + i)});
    std::string typed;
    while (pc::key_pressed()) typed += static_cast<char>(pc::read_key());
    EXPECT_EQ(typed, "abcdefghijklmno");
    // Room again once read: the ring keeps working across its end.
    for (int round = 0; round < 40; ++round) {
        // Forty rounds are more than twice the 15 keys held, so the positions pass the end of the
        // ring wherever they started.
        pc::type_key({0x2D, 'x'});
        ASSERT_TRUE(pc::key_pressed());
        ASSERT_EQ(pc::read_key(), 'x');
        ASSERT_FALSE(pc::key_pressed());
    }
}

TEST_F(Keyboard, PauseSwallowsTheKeyThatEndsIt) {
    // (A key test while paused would hold until a key comes: only paused() here.)
    pc::press_pause();
    EXPECT_TRUE(pc::paused());
    pc::type_key({0x2D, 'x'});
    EXPECT_FALSE(pc::paused());
    EXPECT_FALSE(pc::key_pressed()) << "the key that ends a pause is thrown away";
    pc::type_key({0x15, 'y'});
    EXPECT_EQ(pc::read_key(), 'y');

    // Ctrl-Break ends a pause and still breaks; closing the window ends a
    // pause and types Esc; a cleared keyboard is not paused.
    pc::press_pause();
    pc::type_ctrl_break();
    EXPECT_FALSE(pc::paused());
    EXPECT_TRUE(pc::key_pressed());
    // Cleared rather than read: read_key with a Ctrl-Break waiting would end the test process.
    pc::clear_keyboard();
    pc::press_pause();
    pc::press_close();
    EXPECT_FALSE(pc::paused());
    EXPECT_EQ(pc::read_key(), 0x1B);
    pc::press_pause();
    pc::clear_keyboard();
    EXPECT_FALSE(pc::paused());
}

TEST_F(Keyboard, ExtendedKeysGiveZeroThenTheirScanCode) {
    // Up and F12 have character 0, so each takes two reads, 0 and then the scan code. Enter has
    // character 0x0D and takes one.
    pc::type_key(*pc::key_by_name("Up"));
    pc::type_key(*pc::key_by_name("F12"));
    pc::type_key(*pc::key_by_name("Enter"));
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_EQ(pc::read_key(), 0);
    EXPECT_TRUE(pc::key_pressed()) << "the scan code is still waiting";
    EXPECT_EQ(pc::read_key(), 0x48);
    EXPECT_EQ(pc::read_key(), 0);
    EXPECT_EQ(pc::read_key(), 0x86);
    EXPECT_EQ(pc::read_key(), 0x0D);
    EXPECT_FALSE(pc::key_pressed());
}

TEST_F(Keyboard, KeyPressedTakesNothingAndCountsCtrlBreak) {
    EXPECT_FALSE(pc::key_pressed());
    pc::type_key({0x39, ' '});
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_TRUE(pc::key_pressed());
    EXPECT_EQ(pc::read_key(), ' ');
    EXPECT_FALSE(pc::key_pressed());
    pc::type_ctrl_break();
    EXPECT_TRUE(pc::key_pressed());
}

TEST_F(Keyboard, CtrlBreakEndsTheProgramAtTheNextRead) {
    pc::type_key({0x1E, 'a'});
    pc::type_ctrl_break();
    // The statement runs in a child process, so only the child ends. The 'a' typed earlier does
    // not hold the break back: the first read exits with 255.
    EXPECT_EXIT(pc::read_key(), ::testing::ExitedWithCode(255), "");
}

TEST_F(Keyboard, PressedKeysTypeWhatTheLayoutAndCapsLockSay) {
    struct Press {
        std::uint8_t scan;
        bool shift, ctrl, caps;
        std::uint8_t ch;
    };
    // Each row is scan code, Shift, Ctrl, Caps Lock and the character expected. With Shift and
    // Caps Lock together the two cancel out for a letter, giving 'a'.
    const Press presses[] = {
        {0x1E, false, false, true, 'A'}, {0x1E, true, false, true, 'a'}, // Caps Lock turns letters
        {0x02, false, false, true, '1'}, {0x02, true, false, true, '!'}, // but not digits
        {0x1E, false, true, true, 1},                                    // nor Ctrl+letter
        {0x48, false, false, true, 0},                                   // an extended key
    };
    for (const Press& p : presses) {
        pc::press_key(p.scan, p.shift, p.ctrl, p.caps);
        ASSERT_TRUE(pc::key_pressed());
        EXPECT_EQ(pc::read_key(), p.ch) << int{p.scan};
        // The scan code after a 0 must be read too, or it would still be waiting at the last
        // check.
        if (p.ch == 0) {
            EXPECT_EQ(pc::read_key(), p.scan);
        }
    }
    pc::press_key(0x7F, false, false, false); // no such key: nothing typed
    EXPECT_FALSE(pc::key_pressed());
}

TEST(KeyLayout, ShiftAndCtrlOnTheMainBlock) {
    EXPECT_EQ(pc::key_for_scan(0x1E, false, false), (pc::Key{0x1E, 'a'}));
    EXPECT_EQ(pc::key_for_scan(0x1E, true, false), (pc::Key{0x1E, 'A'}));
    // Ctrl with a letter gives its place in the alphabet, so A is 1.
    EXPECT_EQ(pc::key_for_scan(0x1E, false, true), (pc::Key{0x1E, 1}));
    EXPECT_EQ(pc::key_for_scan(0x03, true, false), (pc::Key{0x03, '@'}));
    EXPECT_EQ(pc::key_for_scan(0x39, true, false), (pc::Key{0x39, ' '}));
    EXPECT_EQ(pc::key_for_scan(0x48, true, false), (pc::Key{0x48, 0}));
    EXPECT_EQ(pc::key_for_scan(0x01, false, false), (pc::Key{0x01, 0x1B}));
    EXPECT_FALSE(pc::key_for_scan(0x7F, false, false));
}

} // namespace

#include "screenshot.h"

namespace {

TEST(Screenshot, NamedAfterTheProgramTheDateAndTheFrame) {
    std::tm when{};
    // tm_year counts from 1900 and tm_mon from 0, so month 11 is printed as 12.
    when.tm_year = 2026 - 1900;
    when.tm_mon = 11;
    when.tm_mday = 31;
    when.tm_hour = 7;
    when.tm_min = 5;
    when.tm_sec = 9;
    EXPECT_EQ(pc::screenshot_name("fire2x2", when, 42), "fire2x2-20261231-070509-000042.png");
    when.tm_mon = 0;
    when.tm_mday = 2;
    // Six digits are a minimum width: 42 is padded to 000042, while 1234567 keeps all seven.
    EXPECT_EQ(pc::screenshot_name("spin3d", when, 1234567), "spin3d-20260102-070509-1234567.png");
}

} // namespace
