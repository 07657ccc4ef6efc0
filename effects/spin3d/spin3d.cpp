/*
 * Moves a point cloud along one frame at a time. Setup fills the shared state, ending with the
 * points; each step then advances distance and angles, projects the loaded points into
 * screen_points and draws from there. Setup must therefore run before the first step, and the
 * transform before the drawing.
 */
#include "spin3d.h"

#include "bgi.h"
#include "command_line.h"
#include "console.h"
#include "keyboard.h"
#include "random.h"
#include "vga.h"
#include "wrap16.h"

#include <algorithm>
#include <array>
#include <string>

namespace spin3d {

namespace {

// The effect's state, alive for the whole run: tables, points, angles and
// distance.
struct Spin3dState {
    TrigTables tables{};
    std::array<Point, max_points> points{};
    // Only the first point_count entries of either point array are in use.
    std::int16_t point_count = 0;
    std::array<ScreenPoint, max_points> screen_points{};
    Angles angles{};
    Motion motion = start_motion;
};

Spin3dState state;

std::span<const Point> loaded_points() {
    return std::span<const Point>(state.points).first(static_cast<std::size_t>(state.point_count));
}

} // namespace

Motion advance_motion(Motion m) {
    if (m.receding == 1) {
        m.distance = pc::add16(m.distance, 3);
        // Reaching or passing a limit snaps to it and turns the motion round: rising from 160, 133
        // steps give 559, and the next, 562, becomes 560.
        if (m.distance >= farthest_distance) m = {farthest_distance, 0};
    } else {
        m.distance = pc::sub16(m.distance, 2);
        if (m.distance <= nearest_distance) m = {nearest_distance, 1};
    }
    return m;
}

Angles advance_angles(Angles a) {
    return {static_cast<std::uint8_t>(a.x + 3), static_cast<std::uint8_t>(a.y + 2),
            static_cast<std::uint8_t>(a.z + 1)};
}

std::int16_t colour_for_depth(std::int16_t depth) {
    // Nearer points get higher indices: depth 160 gives 33 - 4 = 29, depth 560 gives 33 - 15 = 18.
    return pc::sub16(33, pc::div16(depth, 36));
}

void clear_screen(std::span<std::uint8_t, 64000> screen) {
    std::fill(screen.begin(), screen.end(), std::uint8_t{0});
}

void draw_crosses(std::span<const ScreenPoint> screen_points) {
    using pc::add16, pc::sub16;
    // Nothing is sorted by depth: where crosses overlap, the later point in the array wins, even
    // if it is farther away.
    for (const ScreenPoint& p : screen_points) {
        const std::int16_t colour = colour_for_depth(p.depth);
        pc::putpixel(p.column, p.row, colour);
        pc::putpixel(p.column, sub16(p.row, 1), colour);
        pc::putpixel(add16(p.column, 1), p.row, colour);
        pc::putpixel(p.column, add16(p.row, 1), colour);
        pc::putpixel(sub16(p.column, 1), p.row, colour);
    }
}

void build_trig_tables() {
    state.tables = make_trig_tables();
}

void load_points() {
    std::string name(first_argument(pc::command_tail()));
    if (name.empty()) name = default_point_file;
    const LoadResult result =
        read_point_file(name.c_str(), state.points, pc::take_input_while_waiting);
    if (result.error != 0) {
        pc::write_text(runtime_error_report(result.error, result.step, result.offset));
        pc::end_program(result.error);
    }
    state.point_count = result.count;
}

void transform_points() {
    transform_points(loaded_points(), state.angles, state.motion.distance, state.tables,
                     state.screen_points);
}

void draw_points() {
    pc::wait_retrace();
    // Erasing and redrawing happen in the framebuffer itself, so they start right after the
    // retrace wait to show little of the unfinished picture.
    clear_screen(pc::framebuffer);
    draw_crosses(std::span<const ScreenPoint>(state.screen_points)
                     .first(static_cast<std::size_t>(state.point_count)));
}

void effect_setup() {
    pc::randomize();
    state.angles.x = static_cast<std::uint8_t>(pc::random(256));
    state.angles.y = static_cast<std::uint8_t>(pc::random(256));
    state.angles.z = static_cast<std::uint8_t>(pc::random(256));
    state.motion = start_motion;
    build_trig_tables();
    load_points();
}

void effect_step() {
    // The motion advances before the drawing, so the first frame shows distance 254, not 256.
    state.motion = advance_motion(state.motion);
    state.angles = advance_angles(state.angles);
    transform_points();
    draw_points();
}

const runner::Effect spin3d{effect_setup, effect_step};

} // namespace spin3d
