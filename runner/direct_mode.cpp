#include "direct_mode.h"

#include "console.h"
#include "expand_kernels.h"
#include "keyboard.h"
#include "random.h"
#include "vga.h"

#include <cassert>

namespace runner {

void run_direct_mode(Effect effect) {
    pc::set_video_mode(pc::mode_graphics);
    pc::randomize();
    effect.effect_setup();
    do {
        effect.effect_step();
    } while (!pc::key_pressed());
    pc::set_video_mode(pc::mode_text);
    // The key that ended the loop is still waiting; it goes with the rest.
    while (pc::key_pressed()) pc::read_key();
    pc::end_program(0);
}

void expand_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                  int cell_height, std::span<std::uint8_t, 64000> screen) {
    assert(width * cell_width == pc::screen_width && height * cell_height == pc::screen_height);
    assert(field.size() >= static_cast<std::size_t>(width * height));
    // Picked once, on the first frame, for the processor it runs on.
    static const ExpandFunction expand = pc::fastest<ExpandFunction>(expand_variants);
    expand(field.data(), width, height, cell_width, cell_height, screen.data());
}

void present_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                   int cell_height) {
    pc::wait_retrace();
    expand_field(field, width, height, cell_width, cell_height, pc::framebuffer);
}

} // namespace runner
