/*
 * Draws the plasma's frames and reads its 256 colours on the first call, then returns the same
 * static object every time, so later callers wait for no drawing.
 */
#include "recorded_frames.h"

#include "plasma.h"

namespace bench {

const Frames& plasma_frames() {
    static const Frames frames = [] {
        Frames f{{}, {}};
        for (int i = 0; i < 256; ++i)
            f.palette[static_cast<std::size_t>(i)] =
                plasma::plasma_palette_entry(static_cast<std::uint8_t>(i));
        plasma::build_plasma_table();
        std::array<std::uint8_t, 64000> screen{};
        plasma::Phases phases{17, 200, 93, 141};
        for (int i = 0; i < frames_per_run; ++i) {
            plasma::plasma_render_screen(screen, 1, phases);
            // push_back copies the screen, so the next pass can draw over it.
            f.pixels.push_back(screen);
            phases = plasma::advance_phases(phases);
        }
        return f;
    }();
    return frames;
}

} // namespace bench
