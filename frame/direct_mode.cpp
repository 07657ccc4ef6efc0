#include "frame/direct_mode.h"

#include "platform/console.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/vga.h"

#include <algorithm>
#include <cassert>

namespace frame {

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
    std::uint8_t* out = screen.data();
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* cells = field.data() + row * width;
        std::uint8_t* first_line = out;
        for (int c = 0; c < width; ++c) {
            out = std::fill_n(out, cell_width, cells[c]);
        }
        // The other screen rows of this field row are copies of the first.
        for (int k = 1; k < cell_height; ++k)
            out = std::copy_n(first_line, pc::screen_width, out);
    }
}

void present_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                   int cell_height) {
    pc::wait_retrace();
    expand_field(field, width, height, cell_width, cell_height, pc::framebuffer);
}

} // namespace frame
