// The libretro key codes the core knows, each with the PC scan code of the
// key at that place (set 1, as the PC keyboard sends it), written out here
// from the keyboard's layout, not from the tables under test. And the
// picture's conversion to XRGB8888 words, every variant the processor runs.
#include "display_libretro.h"

#include <gtest/gtest.h>
#include <libretro.h>

#include <random>
#include <vector>

namespace {

using Kind = pc::KeyAction::Kind;

// One expected pairing: the key code a libretro frontend reports, and the scan code byte that
// libretro_key_action must return for it.
struct Position {
    unsigned keycode;
    std::uint8_t scan;
};

// Return and keypad Enter both expect 0x1C, so the mapping is not one to one and cannot be
// inverted from this table. The codes also have gaps: 0x1D, 0x2A and 0x38, for instance, belong to
// Ctrl, Shift and Alt, which type nothing by themselves. A key without a row here is not checked
// by the loop below, so a new mapping needs its own row.
constexpr Position positions[] = {
    {RETROK_ESCAPE, 0x01}, {RETROK_1, 0x02},           {RETROK_2, 0x03},
    {RETROK_3, 0x04},      {RETROK_4, 0x05},           {RETROK_5, 0x06},
    {RETROK_6, 0x07},      {RETROK_7, 0x08},           {RETROK_8, 0x09},
    {RETROK_9, 0x0A},      {RETROK_0, 0x0B},           {RETROK_MINUS, 0x0C},
    {RETROK_EQUALS, 0x0D}, {RETROK_BACKSPACE, 0x0E},   {RETROK_TAB, 0x0F},
    {RETROK_q, 0x10},      {RETROK_w, 0x11},           {RETROK_e, 0x12},
    {RETROK_r, 0x13},      {RETROK_t, 0x14},           {RETROK_y, 0x15},
    {RETROK_u, 0x16},      {RETROK_i, 0x17},           {RETROK_o, 0x18},
    {RETROK_p, 0x19},      {RETROK_LEFTBRACKET, 0x1A}, {RETROK_RIGHTBRACKET, 0x1B},
    {RETROK_RETURN, 0x1C}, {RETROK_KP_ENTER, 0x1C},    {RETROK_a, 0x1E},
    {RETROK_s, 0x1F},      {RETROK_d, 0x20},           {RETROK_f, 0x21},
    {RETROK_g, 0x22},      {RETROK_h, 0x23},           {RETROK_j, 0x24},
    {RETROK_k, 0x25},      {RETROK_l, 0x26},           {RETROK_SEMICOLON, 0x27},
    {RETROK_QUOTE, 0x28},  {RETROK_BACKQUOTE, 0x29},   {RETROK_BACKSLASH, 0x2B},
    {RETROK_z, 0x2C},      {RETROK_x, 0x2D},           {RETROK_c, 0x2E},
    {RETROK_v, 0x2F},      {RETROK_b, 0x30},           {RETROK_n, 0x31},
    {RETROK_m, 0x32},      {RETROK_COMMA, 0x33},       {RETROK_PERIOD, 0x34},
    {RETROK_SLASH, 0x35},  {RETROK_SPACE, 0x39},       {RETROK_F1, 0x3B},
    {RETROK_F2, 0x3C},     {RETROK_F3, 0x3D},          {RETROK_F4, 0x3E},
    {RETROK_F5, 0x3F},     {RETROK_F6, 0x40},          {RETROK_F7, 0x41},
    {RETROK_F8, 0x42},     {RETROK_F9, 0x43},          {RETROK_F10, 0x44},
    {RETROK_HOME, 0x47},   {RETROK_UP, 0x48},          {RETROK_PAGEUP, 0x49},
    {RETROK_LEFT, 0x4B},   {RETROK_RIGHT, 0x4D},       {RETROK_END, 0x4F},
    {RETROK_DOWN, 0x50},   {RETROK_PAGEDOWN, 0x51},    {RETROK_INSERT, 0x52},
    {RETROK_DELETE, 0x53}, {RETROK_OEM_102, 0x56},     {RETROK_F11, 0x85},
    {RETROK_F12, 0x86},
};

TEST(LibretroKeys, EveryKeyOfTheBlockGoesToItsPosition) {
    for (const Position& p : positions) {
        // The whole action is compared, not just the scan code: with modifiers 0 the shift, ctrl
        // and caps flags must all come back false.
        const pc::KeyAction expected{Kind::press, p.scan, false, false, false};
        EXPECT_EQ(pc::libretro_key_action(p.keycode, 0), expected) << "key " << p.keycode;
    }
}

TEST(LibretroKeys, ModifiersComeAlong) {
    struct Case {
        std::uint16_t modifiers;
        bool shift, ctrl, caps;
    };
    // Shift together with Caps Lock expects both flags set. The two must not cancel out here, even
    // though they do for the case of a letter; the action reports them side by side.
    const Case cases[] = {
        {RETROKMOD_SHIFT, true, false, false},
        {RETROKMOD_CTRL, false, true, false},
        {RETROKMOD_CAPSLOCK, false, false, true},
        {RETROKMOD_SHIFT | RETROKMOD_CAPSLOCK, true, false, true},
        // Alt, Meta, Num Lock and Scroll Lock type nothing of their own.
        {RETROKMOD_ALT | RETROKMOD_META | RETROKMOD_NUMLOCK | RETROKMOD_SCROLLOCK, false, false,
         false},
    };
    for (const Case& c : cases) {
        // The key stays the same in all cases (q, scan code 0x10), so a difference can come only
        // from the modifier bits. The scan code must not change with them.
        const pc::KeyAction expected{Kind::press, 0x10, c.shift, c.ctrl, c.caps};
        EXPECT_EQ(pc::libretro_key_action(RETROK_q, c.modifiers), expected) << c.modifiers;
    }
}

TEST(LibretroKeys, CtrlPauseIsCtrlBreakAndPlainPauseHoldsThePC) {
    struct Case {
        unsigned keycode;
        std::uint16_t modifiers;
        Kind kind;
    };
    // Ctrl decides for Pause and Scroll Lock, while Break gives ctrl_break with or without it.
    // Shift is no substitute: Shift+Pause is still a plain pause. Just the kind is compared, so
    // these rows demand nothing of the scan code or flags.
    const Case cases[] = {
        {RETROK_PAUSE, RETROKMOD_CTRL, Kind::ctrl_break},
        {RETROK_SCROLLOCK, RETROKMOD_CTRL, Kind::ctrl_break},
        {RETROK_BREAK, 0, Kind::ctrl_break},
        {RETROK_BREAK, RETROKMOD_CTRL, Kind::ctrl_break},
        {RETROK_PAUSE, 0, Kind::pause},
        {RETROK_PAUSE, RETROKMOD_SHIFT, Kind::pause},
        {RETROK_SCROLLOCK, 0, Kind::nothing},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pc::libretro_key_action(c.keycode, c.modifiers).kind, c.kind)
            << "key " << c.keycode << " with " << c.modifiers;
}

TEST(LibretroKeys, KeysThePCHasNotTypeNothing) {
    // The list needs a single element type for its deduction, hence the unsigned{...} around the
    // enumerators next to 5000u. That last value stands for a code outside the known keys, which
    // must give nothing as well.
    for (const unsigned keycode :
         {unsigned{RETROK_LSHIFT}, unsigned{RETROK_RCTRL}, unsigned{RETROK_LALT},
          unsigned{RETROK_CAPSLOCK}, unsigned{RETROK_NUMLOCK}, unsigned{RETROK_PRINT},
          unsigned{RETROK_MENU}, unsigned{RETROK_F13}, unsigned{RETROK_UNKNOWN}, 5000u})
        EXPECT_EQ(pc::libretro_key_action(keycode, 0).kind, Kind::nothing) << keycode;
}

// A 6-bit DAC component at 8 bits repeats its top two bits below it; the
// word is 0x00RRGGBB.
TEST(LibretroXrgb, EveryVariantGivesEachPixelItsPalettesWord) {
    // A fixed seed makes the palettes and the noise the same in each run, so a failure can be
    // repeated.
    std::mt19937 random(2024);
    std::array<std::uint32_t, 256> table{};
    std::array<std::uint8_t, 3 * 256> dac{};
    // v / 16 is the top two of the six bits. So 63 becomes 252 + 3 = 255, 32 becomes 128 + 2 =
    // 130, and 0 stays 0: the full range is reached at both ends.
    const auto widen = [](std::uint32_t v) { return v * 4 + v / 16; };
    std::vector<std::uint8_t> pixels(pc::framebuffer_size);
    std::vector<std::uint32_t> out(pc::framebuffer_size);
    // Each round has a new random palette. The index ramp slips by one every 256 pixels: pixel 255
    // holds 255, pixel 256 holds 257, cut to 1. That slip is what moves an index through the
    // positions of a block.
    for (int round = 0; round < 8; ++round) {
        for (std::uint8_t& c : dac) c = static_cast<std::uint8_t>(random() % 64);
        for (std::size_t i = 0; i < 256; ++i)
            table[i] = widen(dac[3 * i]) << 16 | widen(dac[3 * i + 1]) << 8 | widen(dac[3 * i + 2]);
        // Every index in every position of a 64-pixel block, then noise.
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<std::uint8_t>(i < 256 * 65 ? i + i / 256 : random());
        for (const pc::XrgbVariant variant : pc::xrgb_variants) {
            if (!pc::xrgb_variant_runs(variant)) continue;
            // The expected words have a zero top byte, so this filler can never equal one. A pixel
            // the variant leaves unwritten therefore fails, instead of passing on the previous
            // variant's output.
            std::fill(out.begin(), out.end(), 0xDEADBEEFu);
            // A span of fixed extent requires a source of exactly that length; both vectors are
            // created with framebuffer_size elements and never resized.
            pc::indices_to_xrgb(variant,
                                std::span<const std::uint8_t, pc::framebuffer_size>(pixels), table,
                                std::span<std::uint32_t, pc::framebuffer_size>(out));
            for (std::size_t i = 0; i < out.size(); ++i) {
                const std::size_t p = pixels[i];
                const std::uint32_t expected =
                    widen(dac[3 * p]) << 16 | widen(dac[3 * p + 1]) << 8 | widen(dac[3 * p + 2]);
                // ASSERT leaves the test at the first wrong pixel, which avoids a message for each
                // of the remaining ones, but the later variants and rounds then go unchecked.
                ASSERT_EQ(out[i], expected) << "variant " << static_cast<int>(variant) << ", pixel "
                                            << i << ", index " << p;
            }
        }
    }
    // Variants that cannot run are skipped silently above, so the loop alone would pass if all
    // were skipped. The plain variant has to be available everywhere.
    EXPECT_TRUE(pc::xrgb_variant_runs(pc::XrgbVariant::plain));
}

} // namespace
