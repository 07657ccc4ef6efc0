// The runner of the programs that drive the VGA directly: mode 0x13, the
// effect until a key, text mode, the keyboard emptied, exit code 0.
#pragma once

#include "effect.h"

#include <cstdint>
#include <span>

namespace runner {

// The whole life of a direct-mode program; ends the process.
[[noreturn]] void run_direct_mode(Effect effect);

// Waits for the retrace, then writes all 64000 framebuffer bytes from the
// shown rows of `field`, each cell as cell_width x cell_height pixels.
void present_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                   int cell_height);

// The copy alone, without the wait: for tests and benchmarks.
void expand_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                  int cell_height, std::span<std::uint8_t, 64000> screen);

} // namespace runner
