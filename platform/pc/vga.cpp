#include "vga.h"

#include "colour.h"
#include "machine.h"
#include "reset.h"

#include <algorithm>
#include <cassert>

namespace pc {

std::array<std::uint8_t, framebuffer_size> framebuffer{};

namespace {

// The power-on palette: 16 EGA colours, 16 greys, then 24 hues at three
// intensities and three saturations each, then 8 black. Each hue group is a
// walk around the colour circle over five component levels, low to high.
constexpr std::array<Rgb6, 16> ega_colours{{{0, 0, 0},
                                            {0, 0, 42},
                                            {0, 42, 0},
                                            {0, 42, 42},
                                            {42, 0, 0},
                                            {42, 0, 42},
                                            {42, 21, 0},
                                            {42, 42, 42},
                                            {21, 21, 21},
                                            {21, 21, 63},
                                            {21, 63, 21},
                                            {21, 63, 63},
                                            {63, 21, 21},
                                            {63, 21, 63},
                                            {63, 63, 21},
                                            {63, 63, 63}}};

constexpr std::array<std::uint8_t, 16> grey_levels{0,  5,  8,  11, 14, 17, 20, 24,
                                                   28, 32, 36, 40, 45, 50, 56, 63};

// Levels of one hue group, from the weakest component to the strongest:
// three intensities (63, 28, 16), each fully, half and a third saturated.
constexpr std::array<std::array<std::uint8_t, 5>, 9> hue_levels{{{0, 16, 31, 47, 63},
                                                                 {31, 39, 47, 55, 63},
                                                                 {45, 49, 54, 58, 63},
                                                                 {0, 7, 14, 21, 28},
                                                                 {14, 17, 21, 24, 28},
                                                                 {20, 22, 24, 26, 28},
                                                                 {0, 4, 8, 12, 16},
                                                                 {8, 10, 12, 14, 16},
                                                                 {11, 12, 13, 15, 16}}};

// The colour circle in 24 steps, as level numbers (0..4) of R, G and B:
// blue, up red to magenta, down blue to red, up green to yellow, down red to
// green, up blue to cyan, down green towards blue.
constexpr std::array<std::array<std::uint8_t, 3>, 24> hue_walk() {
    std::array<std::array<std::uint8_t, 3>, 24> walk{};
    std::array<std::uint8_t, 3> level{0, 0, 4};
    constexpr std::array<std::pair<int, int>, 6> legs{
        {{0, 1}, {2, -1}, {1, 1}, {0, -1}, {2, 1}, {1, -1}}};
    int n = 0;
    for (auto [component, direction] : legs) {
        for (int k = 0; k < 4; ++k) {
            walk[static_cast<std::size_t>(n++)] = level;
            level[static_cast<std::size_t>(component)] =
                static_cast<std::uint8_t>(level[static_cast<std::size_t>(component)] + direction);
        }
    }
    return walk;
}

constexpr Palette make_power_on_palette() {
    Palette p{};
    std::size_t i = 0;
    for (Rgb6 c : ega_colours) p[i++] = c;
    for (std::uint8_t g : grey_levels) p[i++] = {g, g, g};
    constexpr auto walk = hue_walk();
    for (const auto& levels : hue_levels)
        for (const auto& step : walk) p[i++] = {levels[step[0]], levels[step[1]], levels[step[2]]};
    while (i < p.size()) p[i++] = {0, 0, 0};
    return p;
}

constexpr Palette power_on = make_power_on_palette();

// The DAC's registers: 256 entries, one write and one read index, each with
// the component (0 R, 1 G, 2 B) that the next data access takes; and the
// BIOS video mode. A value-initialised VgaState is the card at power-on.
struct VgaState {
    Palette dac = power_on;
    std::uint8_t write_index = 0, write_component = 0;
    std::uint8_t read_index = 0, read_component = 0;
    std::uint8_t current_mode = mode_text;
};

VgaState state;

std::uint8_t& component(Rgb6& c, std::uint8_t k) {
    return k == 0 ? c.r : k == 1 ? c.g : c.b;
}

} // namespace

const Palette& power_on_palette() {
    return power_on;
}
const Palette& dac_palette() {
    return state.dac;
}
std::uint8_t video_mode() {
    return state.current_mode;
}

void set_video_mode(std::uint8_t mode) {
    machine::before_mode_change();
    state.current_mode = mode;
    if (mode == mode_graphics) {
        framebuffer.fill(0);
        state.dac = power_on;
        machine::open_display();
    } else {
        machine::close_display();
    }
}

void port_out(std::uint16_t port, std::uint8_t value) {
    switch (port) {
    case port_dac_write_index:
        state.write_index = value;
        state.write_component = 0;
        break;
    case port_dac_read_index:
        state.read_index = value;
        state.read_component = 0;
        break;
    case port_dac_data:
        component(state.dac[state.write_index], state.write_component) = value & 0x3F;
        if (++state.write_component == 3) {
            state.write_component = 0;
            ++state.write_index; // wraps from 255 to 0
        }
        break;
    default: break;
    }
}

std::uint8_t port_in(std::uint16_t port) {
    if (port == port_dac_data) {
        std::uint8_t v = component(state.dac[state.read_index], state.read_component);
        if (++state.read_component == 3) {
            state.read_component = 0;
            ++state.read_index;
        }
        return v;
    }
    if (port == port_dac_write_index) return state.write_index;
    return 0xFF;
}

void dac_write_block(std::uint8_t first, int count, std::span<const std::uint8_t> rgb) {
    assert(rgb.size() >= static_cast<std::size_t>(3 * count));
    port_out(port_dac_write_index, first);
    for (std::size_t i = 0; i < static_cast<std::size_t>(3 * count); ++i)
        port_out(port_dac_data, rgb[i]);
}

void dac_read_block(std::uint8_t first, int count, std::span<std::uint8_t> buffer) {
    assert(buffer.size() >= static_cast<std::size_t>(3 * count));
    const auto bytes = palette_bytes(state.dac);
    for (int k = 0; k < count; ++k)
        std::copy_n(bytes.begin() + 3 * static_cast<std::uint8_t>(first + k), 3,
                    buffer.begin() + 3 * k);
}

void wait_retrace() {
    machine::wait_retrace();
}
std::uint32_t retrace_count() {
    return machine::retrace_count();
}

void reset_vga() {
    state = {};
    framebuffer.fill(0);
}

} // namespace pc
