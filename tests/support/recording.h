// Reads what a program recorded with VGA_RECORD: a folder of indexed PNGs
// (000001.png, ...) back into pixels and 6-bit palettes, or an animated GIF
// into the screens a viewer shows, frame after frame.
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

// A picture as the colours it shows: 0x00RRGGBB per pixel.
struct RgbPicture {
    std::array<std::uint32_t, pc::framebuffer_size> rgb;
    friend bool operator==(const RgbPicture&, const RgbPicture&) = default;
};
// The colours of an indexed frame, each 6-bit component v as (v << 2) | (v >> 4).
RgbPicture rgb_of(const Frame& frame);

struct Gif {
    int width = 0, height = 0;
    int aspect_byte = -1;
    int loop_count = -1; // -1: no loop block; 0: for ever
    struct Image {
        int left, top, width, height;
        bool local_table;
        int transparent; // -1: none
        int disposal;
        int delay; // hundredths
    };
    std::vector<Image> images;
    std::vector<RgbPicture> screens; // the screen after each image
};
// Decodes with giflib and lays each image over the screen as a viewer does;
// fails the current test on a bad file.
Gif read_gif(const std::filesystem::path& file);

} // namespace test
