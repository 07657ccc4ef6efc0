// The graphics library: a table of installed drivers, the one open mode
// taken from its driver file, and the drawing operations over the mode 0x13
// framebuffer. All state is static and fixed-size.
#include "bgi.h"

#include "bgi_driver_file.h"
#include "bgi_font.h"
#include "reset.h"
#include "vga.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace pc {

namespace {

struct InstalledDriver {
    std::array<char, driver_name_length> name{};
    std::size_t name_length = 0;
    DetectRoutine detect = nullptr;
    std::string_view name_view() const { return {name.data(), name_length}; }
};

struct GraphicsState {
    std::array<InstalledDriver, max_installed_drivers> drivers{};
    int driver_count = 0;
    std::int16_t result = grOk;
    bool open = false;
    std::uint8_t text_mode_before = mode_text;
    int width = 0; // of the open mode: the clipping rectangle
    int height = 0;
    std::uint8_t colour = 255;
};

GraphicsState state;

void fail(std::int16_t code) {
    state.result = code;
}

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

// A driver name becomes a file name, so nothing that could leave the folder.
bool valid_driver_name(std::string_view name) {
    return !name.empty() && name.size() <= driver_name_length &&
           std::all_of(name.begin(), name.end(), [](char c) {
               return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '_';
           });
}

void plot(int x, int y, std::uint8_t colour) {
    if (x < 0 || y < 0 || x >= state.width || y >= state.height) return;
    const auto offset = static_cast<std::size_t>(y * screen_width + x);
    if (offset < framebuffer.size())
        framebuffer[offset] = colour; // always true; tells the optimiser
}

// Walks the line along its major axis from step `first` to step `last` only
// (the steps whose major coordinate is on the screen). The minor coordinate
// of step i is round(i * minor / major) with halves away from the start,
// computed directly for the first step and then by the usual error term,
// so a clipped line covers exactly the pixels of the whole one.
template<typename Plot>
void walk_line(std::int32_t major, std::int32_t minor, std::int32_t first, std::int32_t last,
               Plot plot_step) {
    const std::int64_t twice_major = 2 * std::int64_t{major};
    const std::int64_t twice_minor = 2 * std::int64_t{minor};
    const std::int64_t start = std::int64_t{first} * twice_minor + major;
    std::int64_t offset = start / twice_major;
    std::int64_t error = start % twice_major;
    for (std::int32_t i = first; i <= last; ++i) {
        plot_step(i, static_cast<std::int32_t>(offset));
        error += twice_minor;
        if (error >= twice_major) {
            error -= twice_major;
            ++offset;
        }
    }
}

// The steps 0..length of a run from `from` in direction `dir` whose
// coordinate lies in 0..limit-1; false if none.
bool visible_steps(std::int32_t from, std::int32_t dir, std::int32_t length, std::int32_t limit,
                   std::int32_t& first, std::int32_t& last) {
    if (dir > 0) {
        first = std::max(0, -from);
        last = std::min(length, limit - 1 - from);
    } else {
        first = std::max(0, from - (limit - 1));
        last = std::min(length, from);
    }
    return first <= last;
}

void draw_line(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
               std::uint8_t colour) {
    const std::int32_t dx = std::abs(x2 - x1);
    const std::int32_t dy = std::abs(y2 - y1);
    const std::int32_t sx = x2 >= x1 ? 1 : -1;
    const std::int32_t sy = y2 >= y1 ? 1 : -1;
    if (dx == 0 && dy == 0) {
        plot(x1, y1, colour);
        return;
    }
    std::int32_t first = 0;
    std::int32_t last = 0;
    if (dx >= dy) {
        if (!visible_steps(x1, sx, dx, state.width, first, last)) return;
        walk_line(dx, dy, first, last,
                  [&](std::int32_t i, std::int32_t d) { plot(x1 + sx * i, y1 + sy * d, colour); });
    } else {
        if (!visible_steps(y1, sy, dy, state.height, first, last)) return;
        walk_line(dy, dx, first, last,
                  [&](std::int32_t i, std::int32_t d) { plot(x1 + sx * d, y1 + sy * i, colour); });
    }
}

void draw_glyph(std::int32_t left, std::int32_t top, const Glyph& glyph, std::uint8_t colour) {
    for (int row = 0; row < glyph_size; ++row)
        for (int column = 0; column < glyph_size; ++column)
            if (glyph_pixel(glyph, column, row)) plot(left + column, top + row, colour);
}

} // namespace

std::int16_t installuserdriver(std::string_view name, DetectRoutine detect) {
    if (!valid_driver_name(name) || detect == nullptr) {
        fail(grError);
        return grError;
    }
    for (int k = 0; k < state.driver_count; ++k)
        if (same_name(state.drivers[static_cast<std::size_t>(k)].name_view(), name))
            return static_cast<std::int16_t>(k + 1);
    if (state.driver_count == max_installed_drivers) {
        fail(grError);
        return grError;
    }
    InstalledDriver& entry = state.drivers[static_cast<std::size_t>(state.driver_count)];
    std::copy(name.begin(), name.end(), entry.name.begin());
    entry.name_length = name.size();
    entry.detect = detect;
    return static_cast<std::int16_t>(++state.driver_count);
}

void initgraph(std::int16_t& driver, std::int16_t& mode, std::string_view path) {
    int chosen = 0; // 1-based driver number
    std::int16_t chosen_mode = mode;
    if (driver == detect_driver) {
        for (int k = 0; k < state.driver_count && chosen == 0; ++k) {
            const std::int16_t answer = state.drivers[static_cast<std::size_t>(k)].detect();
            if (answer >= 0) {
                chosen = k + 1;
                chosen_mode = answer;
            }
        }
    } else if (driver >= 1 && driver <= state.driver_count) {
        chosen = driver;
    }
    if (chosen == 0) return fail(grNotDetected);

    const InstalledDriver& entry = state.drivers[static_cast<std::size_t>(chosen - 1)];
    const LoadedDriverFile file = load_driver_file(path, entry.name_view());
    if (file.lookup == DriverFileLookup::missing) return fail(grFileNotFound);
    if (file.lookup != DriverFileLookup::found || file.parsed.fault != DriverFileFault::none)
        return fail(grInvalidDriver);
    const DriverDescription& description = file.parsed.driver;
    if (chosen_mode < 0 || chosen_mode >= description.mode_count) return fail(grInvalidMode);

    const DriverMode& m = description.modes[static_cast<std::size_t>(chosen_mode)];
    if (!state.open) state.text_mode_before = video_mode();
    set_video_mode(m.video_mode);
    state.open = true;
    state.width = m.width;
    state.height = m.height;
    state.colour = static_cast<std::uint8_t>(m.colours - 1);
    driver = static_cast<std::int16_t>(chosen);
    mode = chosen_mode;
}

std::int16_t graphresult() {
    const std::int16_t result = state.result;
    state.result = grOk;
    return result;
}

void closegraph() {
    if (!state.open) return fail(grNoInitGraph);
    state.open = false;
    state.width = 0;
    state.height = 0;
    set_video_mode(state.text_mode_before);
}

std::int16_t getmaxx() {
    if (!state.open) fail(grNoInitGraph);
    return static_cast<std::int16_t>(state.width - 1);
}

std::int16_t getmaxy() {
    if (!state.open) fail(grNoInitGraph);
    return static_cast<std::int16_t>(state.height - 1);
}

void setcolor(std::int16_t color) {
    state.colour = static_cast<std::uint8_t>(color & 0xFF);
}

void line(std::int16_t x1, std::int16_t y1, std::int16_t x2, std::int16_t y2) {
    if (!state.open) return fail(grNoInitGraph);
    draw_line(x1, y1, x2, y2, state.colour);
}

void outtextxy(std::int16_t x, std::int16_t y, std::string_view text) {
    if (!state.open) return fail(grNoInitGraph);
    if (y >= state.height || y + glyph_size <= 0) return;
    // Cells only move right, so the first one past the right edge ends the text.
    std::int32_t left = x;
    for (const char byte : text) {
        if (left >= state.width) break;
        if (left + glyph_size > 0)
            draw_glyph(left, y, font8x8[static_cast<std::uint8_t>(byte)], state.colour);
        left += glyph_size;
    }
}

void putpixel(std::int16_t x, std::int16_t y, std::int16_t color) {
    if (!state.open) return fail(grNoInitGraph);
    plot(x, y, static_cast<std::uint8_t>(color & 0xFF));
}

void reset_graphics_library() {
    if (state.open) closegraph();
    state = GraphicsState{};
}

namespace {
// The machine's reset returns the library to power-on with the rest.
[[maybe_unused]] const bool resets_with_the_machine = reset_also(reset_graphics_library);
} // namespace

} // namespace pc
