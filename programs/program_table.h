// The eight programs as one table, for the products that hold them all (the
// libretro core, the reel): their mains as in this folder, in the order the
// list of programs gives them.
#pragma once

#include "hosted_program.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace program_table {

void run_fire4x4();
void run_fire2x4();
void run_fire2x2();
void run_fire2x1();
void run_plasma2x2();
void run_plasma2x1();
void run_spin3d();
void run_palrot();

inline constexpr std::array<pc::hosted::Program, 8> programs{{
    {"fire4x4", "fire4x4: fire, 4 x 4 cells", run_fire4x4},
    {"fire2x4", "fire2x4: fire, 2 x 4 cells", run_fire2x4},
    {"fire2x2", "fire2x2: fire, 2 x 2 cells", run_fire2x2},
    {"fire2x1", "fire2x1: fire, 2 x 1 cells, hotter seeds", run_fire2x1},
    {"plasma2x2", "plasma2x2: cosine plasma, 2 x 2 cells", run_plasma2x2},
    {"plasma2x1", "plasma2x1: cosine plasma, 2 x 1 cells", run_plasma2x1},
    {"spin3d", "spin3d: a spinning cloud of points", run_spin3d},
    {"palrot", "palrot: palette rotation", run_palrot},
}};

// Its place in the table; programs.size() for a name not there.
constexpr std::size_t program_named(std::string_view name) {
    std::size_t i = 0;
    while (i < programs.size() && programs[i].name != name) ++i;
    return i;
}

} // namespace program_table
