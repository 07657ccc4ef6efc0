// The software VGA: BIOS video modes, the mode 0x13 framebuffer, the colour
// DAC behind its ports and the vertical retrace clock. Each retrace hands the
// picture (framebuffer + DAC) to the display chosen at start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

inline constexpr int screen_width = 320;
inline constexpr int screen_height = 200;
inline constexpr std::size_t framebuffer_size = 64000;

inline constexpr std::uint8_t mode_graphics = 0x13; // 320x200, 256 colours
inline constexpr std::uint8_t mode_text = 0x03;     // 80x25 colour text

inline constexpr std::uint16_t port_dac_read_index = 0x3C7;
inline constexpr std::uint16_t port_dac_write_index = 0x3C8;
inline constexpr std::uint16_t port_dac_data = 0x3C9;

// Pixel rate over pixels a frame (800 x 449): about 70.086 retraces a second.
inline constexpr double retrace_hz = 25'175'000.0 / (800.0 * 449.0);

// One DAC entry: three 6-bit components, 0..63.
struct Rgb6 {
    std::uint8_t r, g, b;
    friend constexpr bool operator==(const Rgb6&, const Rgb6&) = default;
};
using Palette = std::array<Rgb6, 256>;

// The 64000 bytes at A000:0000 in mode 0x13: pixel (x, y) at 320 * y + x.
extern std::array<std::uint8_t, framebuffer_size> framebuffer;

// BIOS service 0x00: 0x13 clears the framebuffer, loads the power-on palette
// and opens the display; 0x03 closes it (the text screen is standard output).
void set_video_mode(std::uint8_t mode);
std::uint8_t video_mode();

// The DAC ports: write index 0x3C8, read index 0x3C7, data 0x3C9. The index
// steps after every third component; components keep their low 6 bits.
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t port_in(std::uint16_t port);

// `first` to 0x3C8, then 3 * count components to 0x3C9, R, G, B per entry.
void dac_write_block(std::uint8_t first, int count, std::span<const std::uint8_t> rgb);
// BIOS service 0x1017: 3 * count components of entries first.. into buffer.
void dac_read_block(std::uint8_t first, int count, std::span<std::uint8_t> buffer);
// The DAC as it stands, for whoever shows or records it.
const Palette& dac_palette();
// The palette that a switch to mode 0x13 loads.
const Palette& power_on_palette();

// Returns at the start of the next vertical retrace, never inside one.
void wait_retrace();
// Retraces since the switch to mode 0x13.
std::uint32_t retrace_count();

// 6-bit DAC component to 8 bits: (v << 2) | (v >> 4), 63 -> 255.
constexpr std::uint8_t dac_to_8bit(std::uint8_t v) {
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

} // namespace pc
