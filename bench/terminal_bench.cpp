// One picture for the terminal, per way of drawing it, at 80 x 25 and
// 200 x 60 cells of 10 x 20 pixels: half blocks (24-bit colour), sixel at
// the pixel size the display picks, kitty (indexed PNG, deflated RGB), and
// libsixel's encoder on the same scaled picture for comparison. Pictures
// are a burning fire (few colours, long runs) and the plasma (every colour,
// short runs), each a ring of changing frames. "bytes" is what the terminal
// gets per picture.
#include "display_terminal.h"
#include "terminal_kitty.h"
#include "terminal_pictures.h"
#include "terminal_probe.h"
#include "terminal_sixel.h"

#include <benchmark/benchmark.h>

#include <sixel.h>

#include <array>
#include <string>
#include <vector>

namespace {

using namespace pc::terminal;

using bench::pictures;
using bench::Pictures;
// With these cells 80 x 25 is an area of 800 x 500 pixels, and 200 x 60 one of 2000 x 1200.
constexpr CellSize cell{10, 20};

// Times `encode` on one frame after another round the ring. The encoder belongs to the caller and
// lives through the whole loop, so any state it keeps carries over from picture to picture. The
// returned view is used only before the next call, so an encoder may reuse its buffer.
template<class Encode>
void run(benchmark::State& state, const Pictures& p, Encode&& encode) {
    std::size_t bytes = 0, count = 0, i = 0;
    for (auto _ : state) {
        std::string_view out = encode(p.frames[i], p.palette);
        benchmark::DoNotOptimize(out.data());
        bytes += out.size();
        ++count;
        i = (i + 1) % p.frames.size();
    }
    // A mean over all iterations, since pictures of one ring can encode to different sizes.
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(count);
}

void blocks(benchmark::State& state, int columns, int rows, int which) {
    FrameEncoder encoder(ColourMode::true_colour);
    encoder.set_layout(fit_picture(columns, rows));
    // The ring is built, on first use, while the arguments of run are evaluated, so its drawing
    // stays outside the timed loop.
    run(state, pictures(which), [&](const auto& pixels, const pc::Palette& palette) {
        return encoder.encode(pixels, palette);
    });
}

void sixel(benchmark::State& state, int columns, int rows, int which) {
    SixelEncoder encoder;
    PixelLayout l = fit_sixel(columns, rows, cell);
    encoder.set_size(l.width, l.height);
    run(state, pictures(which), [&](const auto& pixels, const pc::Palette& palette) {
        return encoder.encode(pixels, palette);
    });
}

void kitty(benchmark::State& state, int columns, int rows, int which, KittyFormat format) {
    KittyEncoder encoder(format);
    PixelLayout l = fit_kitty(columns, rows, cell);
    // Sized in cells, where the sixel encoder above is given pixels.
    encoder.set_cells(l.cell_columns, l.cell_rows);
    run(state, pictures(which), [&](const auto& pixels, const pc::Palette& palette) {
        return encoder.encode(pixels, palette);
    });
}

// libsixel's write callback: `priv` is the string handed to sixel_output_new. It appends, since
// one picture may arrive in several pieces.
int append(char* data, int size, void* priv) {
    static_cast<std::string*>(priv)->append(data, static_cast<std::size_t>(size));
    return 0;
}

// libsixel on the picture already scaled (the scaling not counted), fed our
// palette so that it keeps the indices.
void libsixel(benchmark::State& state, int columns, int rows, int which) {
    PixelLayout l = fit_sixel(columns, rows, cell);
    const Pictures& p = pictures(which);
    std::vector<std::vector<unsigned char>> scaled;
    for (const auto& f : p.frames) {
        std::vector<unsigned char> s(static_cast<std::size_t>(l.width * l.height));
        // Takes the picture pixel under each target pixel's centre. At a height of 400, rows 0 and
        // 1 give 200 / 800 and 600 / 800, both 0, and row 2 gives 1000 / 800 = 1. The division by
        // the height comes before the multiplication by 320, so the offset is always a whole
        // number of rows.
        for (int y = 0; y < l.height; ++y)
            for (int x = 0; x < l.width; ++x)
                s[static_cast<std::size_t>(y * l.width + x)] = f[static_cast<std::size_t>(
                    (2 * y + 1) * 200 / (2 * l.height) * 320 + (2 * x + 1) * 320 / (2 * l.width))];
        scaled.push_back(std::move(s));
    }
    // 256 colours of three bytes each, in the order red, green, blue.
    std::array<unsigned char, 768> palette{};
    for (int i = 0; i < 256; ++i) {
        palette[static_cast<std::size_t>(3 * i)] =
            pc::dac_to_8bit(p.palette[static_cast<std::size_t>(i)].r);
        palette[static_cast<std::size_t>(3 * i + 1)] =
            pc::dac_to_8bit(p.palette[static_cast<std::size_t>(i)].g);
        palette[static_cast<std::size_t>(3 * i + 2)] =
            pc::dac_to_8bit(p.palette[static_cast<std::size_t>(i)].b);
    }
    sixel_dither_t* dither = nullptr;
    sixel_dither_new(&dither, 256, nullptr);
    sixel_dither_set_palette(dither, palette.data());
    sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
    std::string out;
    // 4 MiB set aside before the clock starts; clearing the string keeps that room, so growing it
    // does not weigh on the timing unless a picture is larger.
    out.reserve(4 << 20);
    sixel_output_t* output = nullptr;
    sixel_output_new(&output, append, &out, nullptr);
    std::size_t bytes = 0, count = 0, i = 0;
    for (auto _ : state) {
        // Without this the callback would add each picture to the ones before it, and `bytes`
        // would count those again.
        out.clear();
        sixel_encode(scaled[i].data(), l.width, l.height, 8, dither, output);
        benchmark::DoNotOptimize(out.data());
        bytes += out.size();
        ++count;
        i = (i + 1) % scaled.size();
    }
    state.counters["bytes"] = static_cast<double>(bytes) / static_cast<double>(count);
    sixel_output_unref(output);
    sixel_dither_unref(dither);
}

// Registers two pictures at two sizes in five ways, 20 benchmarks in all, with names such as
// terminal/sixel_fire_80x25.
void register_all() {
    for (int which : {0, 1}) {
        const std::string picture = which == 0 ? "fire" : "plasma";
        for (auto [columns, rows] : {std::pair{80, 25}, std::pair{200, 60}}) {
            const std::string size = std::to_string(columns) + "x" + std::to_string(rows);
            auto name = [&](const char* way) {
                return "terminal/" + std::string(way) + "_" + picture + "_" + size;
            };
            // The string from name() lives to the end of the statement, long enough for the
            // library to copy it. The arguments after the function are passed on to it behind the
            // state.
            benchmark::RegisterBenchmark(name("blocks").c_str(), blocks, columns, rows, which);
            benchmark::RegisterBenchmark(name("sixel").c_str(), sixel, columns, rows, which);
            benchmark::RegisterBenchmark(name("kitty_png").c_str(), kitty, columns, rows, which,
                                         KittyFormat::png);
            benchmark::RegisterBenchmark(name("kitty_rgb").c_str(), kitty, columns, rows, which,
                                         KittyFormat::rgb_deflated);
            benchmark::RegisterBenchmark(name("libsixel").c_str(), libsixel, columns, rows, which);
        }
    }
}

// The comma operator drops the void call and yields true, so initialising this constant is what
// runs the registration at start-up.
const bool registered = (register_all(), true);

} // namespace
