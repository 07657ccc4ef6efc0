#include "palrot.h"

#include "bgi.h"
#include "vga.h"
#include "wrap16.h"

#include <algorithm>
#include <span>

namespace palrot {

namespace {

// The effect's state: the copy of the DAC that it turns, read once at set-up.
struct PalrotState {
    PaletteBuffer palette_buffer{};
};

PalrotState state;

constexpr std::size_t entry_bytes = 3;

void read_palette() {
    pc::dac_read_block(0, 256, state.palette_buffer);
}

void setup() {
    draw_line_pattern();
    read_palette();
}

} // namespace

void draw_line_pattern() {
    using pc::add16;
    using pc::sub16;
    const std::int16_t h = pc::getmaxy();
    std::uint16_t i = 0; // shared by the three loops, as the colour and the offset
    for (i = 0; static_cast<std::int16_t>(i) <= h; ++i) {
        const auto n = static_cast<std::int16_t>(i);
        pc::setcolor(n);
        pc::line(0, n, pc::getmaxx(), n);
    }
    for (i = 0; i <= 255; ++i) {
        const auto n = static_cast<std::int16_t>(i);
        pc::setcolor(n);
        pc::line(sub16(pc::getmaxx(), n), 0, sub16(256, n), pc::getmaxy());
    }
    for (i = 0; i <= 255; ++i) {
        const auto n = static_cast<std::int16_t>(i);
        pc::setcolor(n);
        pc::line(n, 0, sub16(add16(n, pc::getmaxx()), 256), pc::getmaxy());
    }
    pc::outtextxy(caption1_x, caption1_y, caption); // still colour 255 from the last loop
    pc::setcolor(caption2_colour);
    pc::outtextxy(caption2_x, caption2_y, caption);
}

void rotate_palette_entries(PaletteBuffer& palette) {
    const auto entry = [&](std::size_t k) { return palette.begin() + k * entry_bytes; };
    std::array<std::uint8_t, entry_bytes> saved_entry{};
    std::copy(entry(255), entry(256), saved_entry.begin());
    // Source 1..254 lies below its destination 2..255: copy_backward moves
    // the highest byte first, so no byte is overwritten before it is read.
    std::copy_backward(entry(1), entry(255), entry(256));
    std::copy(saved_entry.begin(), saved_entry.end(), entry(1));
}

void rotate_palette() {
    rotate_palette_entries(state.palette_buffer);
    pc::wait_retrace();
    pc::dac_write_block(1, 255,
                        std::span<const std::uint8_t>(state.palette_buffer).subspan(entry_bytes));
}

const runner::Effect palrot{setup, rotate_palette};

} // namespace palrot
