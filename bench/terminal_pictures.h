// The pictures the terminal figures are taken on: a ring of frames of a
// burning fire (few colours, long runs) and of the plasma (every colour,
// short runs), each with its palette.
#pragma once

#include "fire.h"
#include "plasma.h"
#include "random.h"
#include "vga.h"

#include <array>
#include <cstdint>
#include <vector>

namespace bench {

inline constexpr int ring = 16;

struct Pictures {
    std::vector<std::array<std::uint8_t, pc::framebuffer_size>> frames;
    pc::Palette palette;
};

inline const Pictures& fire_pictures() {
    static const Pictures p = [] {
        Pictures p;
        fire::Variant v = fire::variant_2x2;
        std::vector<std::uint8_t> field(static_cast<std::size_t>(v.width * (v.height + 2)), 0);
        std::array<std::uint8_t, pc::framebuffer_size> screen{};
        // A fixed seed gives the same fire in every run, so byte counts can be compared between
        // runs.
        pc::set_random_seed(1);
        // The field starts all zero; these 300 pictures are drawn over and not kept, so the ring
        // holds steps 301 to 316.
        for (int i = 0; i < 300; ++i) fire::fire_step_into(v, field, screen);
        for (int i = 0; i < ring; ++i) {
            fire::fire_step_into(v, field, screen);
            p.frames.push_back(screen);
        }
        p.palette = fire::fire_palette();
        return p;
    }();
    return p;
}

inline const Pictures& plasma_pictures() {
    static const Pictures p = [] {
        Pictures p;
        plasma::build_plasma_table();
        std::array<std::uint8_t, pc::framebuffer_size> screen{};
        plasma::Phases phases{17, 200, 93, 141};
        for (int i = 0; i < ring; ++i) {
            plasma::plasma_render_screen(screen, 2, phases);
            p.frames.push_back(screen);
            // Advanced after the frame is stored, so the first frame shows the starting phases.
            phases = plasma::advance_phases(phases);
        }
        // The counter is an int because a std::uint8_t would wrap from 255 to 0 and never reach
        // 256.
        for (int i = 0; i < 256; ++i)
            p.palette[static_cast<std::size_t>(i)] =
                plasma::plasma_palette_entry(static_cast<std::uint8_t>(i));
        return p;
    }();
    return p;
}

// 0 is the fire and any other number the plasma; only the ring asked for is built, on its first
// use.
inline const Pictures& pictures(int which) {
    return which == 0 ? fire_pictures() : plasma_pictures();
}

} // namespace bench
