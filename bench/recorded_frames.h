// The pictures the recording benchmarks write, made once: 140 frames of
// plasma2x1 from its start, with its palette.
#pragma once

#include "vga.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int frames_per_run = 140;

struct Frames {
    std::vector<std::array<std::uint8_t, 64000>> pixels;
    pc::Palette palette;
};

const Frames& plasma_frames();

} // namespace bench
