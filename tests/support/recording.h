// Reads what a program recorded with VGA_RECORD: a folder of indexed PNGs
// (000001.png, ...) or an animated GIF, back into pixels and 6-bit palettes.
#pragma once

#include "vga.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

struct Frame {
    std::array<std::uint8_t, pc::framebuffer_size> pixels;
    pc::Palette palette; // 6-bit components, recovered from the 8-bit ones
    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y * 320 + x)]; }
};

// Every frame of a PNG folder, in order; fails the current test on a bad file.
std::vector<Frame> read_png_frames(const std::filesystem::path& dir);
Frame read_png_frame(const std::filesystem::path& file);
std::vector<Frame> read_gif_frames(const std::filesystem::path& file);

} // namespace test
