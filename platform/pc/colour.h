// The DAC's colours in the forms they leave the PC in: 8-bit components for
// screens and image files, and the bytes R, G, B a program writes to the DAC.
#pragma once

#include "vga.h"

#include <array>
#include <cstdint>

namespace pc {

struct Rgb8 {
    std::uint8_t r, g, b;
    friend constexpr bool operator==(const Rgb8&, const Rgb8&) = default;
};

// Every entry at 8 bits a component, as dac_to_8bit widens it.
constexpr std::array<Rgb8, 256> palette_rgb8(const Palette& palette) {
    std::array<Rgb8, 256> out{};
    for (std::size_t i = 0; i < out.size(); ++i)
        out[i] = {dac_to_8bit(palette[i].r), dac_to_8bit(palette[i].g), dac_to_8bit(palette[i].b)};
    return out;
}

// The 768 bytes dac_write_block takes for a whole palette: R, G, B an entry.
constexpr std::array<std::uint8_t, 768> palette_bytes(const Palette& palette) {
    std::array<std::uint8_t, 768> out{};
    for (std::size_t i = 0; i < palette.size(); ++i) {
        out[3 * i] = palette[i].r;
        out[3 * i + 1] = palette[i].g;
        out[3 * i + 2] = palette[i].b;
    }
    return out;
}

} // namespace pc
