// The graphics library's drawing against a plain reference: every line walked
// step by step over its whole length with the rounding written out, every
// glyph pixel and every putpixel placed one by one, each kept only if it
// lies on the screen. Clipping must change nothing but which pixels show.
#include "fuzz.h"

#include "bgi.h"
#include "bgi_driver_file.h"
#include "bgi_font.h"
#include "program_host.h"
#include "vga.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace fuzz {

namespace {

std::array<std::uint8_t, pc::framebuffer_size> reference;
std::uint8_t reference_colour = 255;

void plot(long long x, long long y, std::uint8_t colour) {
    if (x >= 0 && x < 320 && y >= 0 && y < 200)
        reference[static_cast<std::size_t>(y * 320 + x)] = colour;
}

// Step i of the major axis is off by round(i * minor / major) across it,
// halves away from the start; both end points are drawn.
void reference_line(long long x1, long long y1, long long x2, long long y2) {
    const long long dx = std::llabs(x2 - x1), dy = std::llabs(y2 - y1);
    const long long sx = x2 >= x1 ? 1 : -1, sy = y2 >= y1 ? 1 : -1;
    const bool x_major = dx >= dy;
    const long long major = x_major ? dx : dy, minor = x_major ? dy : dx;
    for (long long i = 0; i <= major; ++i) {
        const long long off = major == 0 ? 0 : (2 * i * minor + major) / (2 * major);
        if (x_major)
            plot(x1 + sx * i, y1 + sy * off, reference_colour);
        else
            plot(x1 + sx * off, y1 + sy * i, reference_colour);
    }
}

void reference_text(long long x, long long y, std::span<const std::uint8_t> text) {
    for (std::size_t k = 0; k < text.size(); ++k)
        for (int row = 0; row < 8; ++row)
            for (int column = 0; column < 8; ++column)
                if (pc::glyph_pixel(pc::font8x8[text[k]], column, row))
                    plot(x + 8 * static_cast<long long>(k) + column, y + row, reference_colour);
}

std::int16_t detect() {
    return 0;
}

// A coordinate: anywhere in 16 bits, or near the screen where the edges are.
std::int16_t coordinate(Input& in, bool near) {
    const std::int16_t v = in.i16();
    return near ? static_cast<std::int16_t>(v % 400 - 40) : v;
}

} // namespace

void init() {
    pc::use_program_host();
    setenv("VGA_DISPLAY", "none", 1);
    unsetenv("VGA_RECORD");
    unsetenv("VGA_KEYS");
    // The driver file, written where only this run looks.
    char folder[] = "/tmp/mode13-fuzz-XXXXXX";
    if (mkdtemp(folder) == nullptr) std::abort();
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(pc::vga256_driver(), bytes);
    const std::string path = std::string(folder) + "/VGA256.BGI";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    check(file != nullptr && std::fwrite(bytes.data(), 1, size, file) == size &&
              std::fclose(file) == 0,
          "cannot write the driver file");
    pc::installuserdriver("VGA256", detect);
    std::int16_t driver = pc::detect_driver, mode = 0;
    pc::initgraph(driver, mode, folder);
    check(pc::graphresult() == pc::grOk, "the graphics mode does not open");
    std::remove(path.c_str());
    rmdir(folder);
}

std::vector<std::vector<std::uint8_t>> seeds() {
    return {
        {0, 1, 0, 0, 0, 0, 63, 1, 199, 0},                      // a line on screen
        {0, 0, 0, 0x80, 0, 0x80, 0xFF, 0x7F, 0xFF, 0x7F},       // corner to corner of 16 bits
        {1, 1, 5, 0, 5, 0, 9, 1},                               // a pixel
        {2, 1, 0xF6, 0xFF, 0x05, 0x00, 4, 'W', 'q', '@', 0xA0}, // text off the left edge
    };
}

} // namespace fuzz

// Input: operations until it ends, each a byte (kind, and whether its
// coordinates lie near the screen) and its arguments.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Input in({data, size});
    pc::framebuffer.fill(0);
    reference.fill(0);
    pc::setcolor(255);
    reference_colour = 255;
    for (int op = 0; op < 24 && !in.empty(); ++op) {
        const std::uint8_t kind = in.byte();
        const bool near = (kind & 0x80) == 0;
        switch (kind % 4) {
        case 0: {
            const std::int16_t x1 = coordinate(in, near), y1 = coordinate(in, near);
            const std::int16_t x2 = coordinate(in, near), y2 = coordinate(in, near);
            pc::line(x1, y1, x2, y2);
            reference_line(x1, y1, x2, y2);
            break;
        }
        case 1: {
            const std::int16_t x = coordinate(in, near), y = coordinate(in, near);
            const std::int16_t colour = in.i16();
            pc::putpixel(x, y, colour);
            plot(x, y, static_cast<std::uint8_t>(colour & 0xFF));
            break;
        }
        case 2: {
            const std::int16_t x = coordinate(in, near), y = coordinate(in, near);
            const auto text = in.take(in.byte() % 48);
            pc::outtextxy(x, y, {reinterpret_cast<const char*>(text.data()), text.size()});
            reference_text(x, y, text);
            break;
        }
        default: {
            const std::int16_t colour = in.i16();
            pc::setcolor(colour);
            reference_colour = static_cast<std::uint8_t>(colour & 0xFF);
            break;
        }
        }
        check(pc::graphresult() == pc::grOk, "drawing failed");
    }
    check(pc::framebuffer == reference, "the picture differs from the plain drawing");
    return 0;
}
