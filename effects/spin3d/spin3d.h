// The spinning point cloud: up to 500 points from a point file, turned about
// three axes at three speeds, moved toward the viewer and back, and drawn
// every frame as five-pixel crosses coloured by depth.
#pragma once

#include "bgi_mode.h"
#include "point_file.h"
#include "transform.h"

#include <cstdint>
#include <span>

namespace spin3d {

// The push into depth: falls by 2 a frame to 160, rises by 3 to 560, again.
struct Motion {
    std::int16_t distance; // 256 at the start
    std::int16_t receding; // 1 while the distance grows
    friend constexpr bool operator==(const Motion&, const Motion&) = default;
};
inline constexpr Motion start_motion{256, 0};
inline constexpr std::int16_t nearest_distance = 160;
inline constexpr std::int16_t farthest_distance = 560;

// One frame's step of the distance.
Motion advance_motion(Motion motion);
// One frame's step of the angles: x by 3, y by 2, z by 1, modulo 256.
Angles advance_angles(Angles angles);
// Colour index of a cross at `depth`: 33 - depth / 36, truncated, 16-bit.
std::int16_t colour_for_depth(std::int16_t depth);

// The whole 64000-byte screen to colour 0, as 32000 16-bit word stores.
void clear_screen(std::span<std::uint8_t, 64000> screen);
// A cross through putpixel for each point in order: centre, up, right, down, left.
void draw_crosses(std::span<const ScreenPoint> screen_points);

// The operations below work on the effect's own state: tables, points,
// angles and distance.

// Fills the sine and cosine tables.
void build_trig_tables();
// Reads the first command-line argument's file (or KOCKA5.PT3); on failure
// writes the runtime error report and ends the program with its number.
void load_points();
// The screen position and depth of every loaded point for this frame.
void transform_points();
// Waits for the retrace, clears the framebuffer and draws the crosses.
void draw_points();
// Random start angles, the start distance, the tables, then the points.
void effect_setup();
// Distance and angles one step on, then the transform and the drawing.
void effect_step();

extern const runner::Effect spin3d;

} // namespace spin3d
