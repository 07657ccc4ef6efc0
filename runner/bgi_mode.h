// The runner of the programs that draw through the graphics library: the
// VGA256 driver installed and opened, the effect until a key, closegraph,
// the keyboard emptied, exit code 0; a failed start is one line and code 1.
#pragma once

#include "effect.h"

#include <cstdint>

namespace runner {

// The detect routine of VGA256: always present, always mode 0.
std::int16_t detect_vga256();

// The whole life of a graphics-library program; ends the process.
[[noreturn]] void run_bgi_mode(Effect effect);

} // namespace runner
