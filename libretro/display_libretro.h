// The libretro core's display: each picture as 320x200 XRGB8888 words for the
// front end to show, and the key events of its keyboard callback typed as PC
// keys by position, through the PC's key-position table.
#pragma once

#include "display.h"
#include "vga.h"

#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace pc {

// The display: the front end's frame and keyboard callback.
std::unique_ptr<Display> open_libretro_display();

// The ways this build turns palette indices into XRGB8888 words through a
// 256-word table: the plain loop, and 64 pixels at a time with AVX-512 VBMI
// byte permutes (x86-64). present uses the fastest the processor runs.
enum class XrgbVariant : std::uint8_t { plain, avx512_vbmi };
inline constexpr std::array<XrgbVariant, 2> xrgb_variants{XrgbVariant::plain,
                                                          XrgbVariant::avx512_vbmi};
bool xrgb_variant_runs(XrgbVariant variant);
void indices_to_xrgb(XrgbVariant variant, std::span<const std::uint8_t, framebuffer_size> pixels,
                     const std::array<std::uint32_t, 256>& table,
                     std::span<std::uint32_t, framebuffer_size> out);

// The last picture shown, XRGB8888 row by row; black after a clear.
std::span<const std::uint32_t, framebuffer_size> libretro_frame();
void clear_libretro_frame();

// A key event as the keyboard callback reports it (a libretro key code and
// modifier bits), from any thread: typed when the program next polls, while
// the display is open.
void libretro_key_event(bool down, unsigned keycode, std::uint16_t modifiers);

// What one key press gives the PC: nothing, Ctrl-Break, Pause (the PC
// holds), or the key at a position (a PC scan code) with its modifiers.
struct KeyAction {
    enum class Kind : std::uint8_t { nothing, ctrl_break, pause, press };
    Kind kind = Kind::nothing;
    std::uint8_t scan = 0;
    bool shift = false, ctrl = false, caps = false;
    friend constexpr bool operator==(const KeyAction&, const KeyAction&) = default;
};
KeyAction libretro_key_action(unsigned keycode, std::uint16_t modifiers);

} // namespace pc
