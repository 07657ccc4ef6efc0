#include "direct_mode.h"

#include "clones.h"
#include "console.h"
#include "keyboard.h"
#include "random.h"
#include "vga.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <type_traits>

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

namespace {

// One field row widened to a screen row, each cell `CellWidth` pixels: a
// cell's byte repeated by one multiplication, stored as one word.
template<int CellWidth>
void widen_row(const std::uint8_t* cells, int width, std::uint8_t* out) {
    using Word = std::conditional_t<CellWidth == 4, std::uint32_t, std::uint16_t>;
    constexpr Word repeat = static_cast<Word>(CellWidth == 4 ? 0x01010101u : 0x0101u);
    for (int c = 0; c < width; ++c) {
        Word w = static_cast<Word>(cells[c] * repeat);
        std::memcpy(out + c * CellWidth, &w, CellWidth);
    }
}

void widen_row(const std::uint8_t* cells, int width, int cell_width, std::uint8_t* out) {
    switch (cell_width) {
    case 1: std::memcpy(out, cells, static_cast<std::size_t>(width)); break;
    case 2: widen_row<2>(cells, width, out); break;
    case 4: widen_row<4>(cells, width, out); break;
    default:
        for (int c = 0; c < width; ++c) std::fill_n(out + c * cell_width, cell_width, cells[c]);
    }
}

} // namespace

// Built for AVX2 too, chosen at load time where the processor has it.
PC_AVX2_CLONES void expand_field(std::span<const std::uint8_t> field, int width, int height,
                                 int cell_width, int cell_height,
                                 std::span<std::uint8_t, 64000> screen) {
    assert(width * cell_width == pc::screen_width && height * cell_height == pc::screen_height);
    assert(field.size() >= static_cast<std::size_t>(width * height));
    std::uint8_t* out = screen.data();
    for (int row = 0; row < height; ++row) {
        widen_row(field.data() + row * width, width, cell_width, out);
        // The other screen rows of this field row are copies of the first.
        for (int k = 1; k < cell_height; ++k)
            std::memcpy(out + k * pc::screen_width, out, pc::screen_width);
        out += cell_height * pc::screen_width;
    }
}

void present_field(std::span<const std::uint8_t> field, int width, int height, int cell_width,
                   int cell_height) {
    pc::wait_retrace();
    expand_field(field, width, height, cell_width, cell_height, pc::framebuffer);
}

} // namespace frame
