#include "keyboard.h"

#include <gtest/gtest.h>

namespace {

class Keyboard : public ::testing::Test {
  protected:
    void SetUp() override { pc::clear_keyboard(); }
    void TearDown() override { pc::clear_keyboard(); }
};

TEST_F(Keyboard, HoldsFifteenKeysAndDropsTheSixteenth) {
    for (int i = 0; i < 16; ++i) pc::type_key({0x1E, static_cast<std::uint8_t>('a' + i)});
    std::string typed;
    while (pc::key_pressed()) typed += static_cast<char>(pc::read_key());
    EXPECT_EQ(typed, "abcdefghijklmno");
    // Room again once read: the ring keeps working across its end.
    for (int round = 0; round < 40; ++round) {
        pc::type_key({0x2D, 'x'});
        ASSERT_TRUE(pc::key_pressed());
        ASSERT_EQ(pc::read_key(), 'x');
        ASSERT_FALSE(pc::key_pressed());
    }
}

TEST_F(Keyboard, ExtendedKeysGiveZeroThenTheirScanCode) {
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
    EXPECT_EXIT(pc::read_key(), ::testing::ExitedWithCode(255), "");
}

TEST_F(Keyboard, PressedKeysTypeWhatTheLayoutAndCapsLockSay) {
    struct Press {
        std::uint8_t scan;
        bool shift, ctrl, caps;
        std::uint8_t ch;
    };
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
    EXPECT_EQ(pc::key_for_scan(0x1E, false, true), (pc::Key{0x1E, 1}));
    EXPECT_EQ(pc::key_for_scan(0x03, true, false), (pc::Key{0x03, '@'}));
    EXPECT_EQ(pc::key_for_scan(0x39, true, false), (pc::Key{0x39, ' '}));
    EXPECT_EQ(pc::key_for_scan(0x48, true, false), (pc::Key{0x48, 0}));
    EXPECT_EQ(pc::key_for_scan(0x01, false, false), (pc::Key{0x01, 0x1B}));
    EXPECT_FALSE(pc::key_for_scan(0x7F, false, false));
}

} // namespace
