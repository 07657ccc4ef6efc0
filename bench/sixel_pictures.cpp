// For bench/sixel_size.sh: the last fire and plasma pictures of the
// terminal figures' rings at 640 x 480, each as the picture itself (a PPM,
// scaled nearest by the same rule as the sixel encoder, the DAC's colours
// on 8 bits) and as the display's sixel for it.
//   sixel_pictures FOLDER          writes fire.ppm, fire.six, plasma.ppm, plasma.six
//   sixel_pictures --off SIX PPM   prints how many pixels libsixel's decoder
//                                  reads from SIX other than the PPM has
//                                  them (beyond the percentages' rounding)
#include "program_host.h"
#include "terminal_pictures.h"
#include "terminal_sixel.h"

#include <sixel.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

std::string file_text(const char* name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Pixels of the sixel picture `six` off from the P6 picture `ppm` by more
// than 2 in a component; every pixel when it cannot be decoded or the sizes
// differ.
long pixels_off(std::string six, const std::string& ppm) {
    int width = 0, height = 0, maximum = 0, header = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &width, &height, &maximum, &header) != 3)
        return -1;
    const long all = long{width} * height;
    const auto* rgb = reinterpret_cast<const unsigned char*>(ppm.data() + header + 1);
    unsigned char *pixels = nullptr, *palette = nullptr;
    int w = 0, h = 0, colours = 0;
    if (SIXEL_FAILED(sixel_decode_raw(reinterpret_cast<unsigned char*>(six.data()),
                                      static_cast<int>(six.size()), &pixels, &w, &h, &palette,
                                      &colours, nullptr)))
        return all;
    long off = w < width || h < height ? all : 0;
    for (int y = 0; off < all && y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned char* got = palette + 3 * pixels[y * w + x];
            const unsigned char* want = rgb + 3 * (long{y} * width + x);
            for (int k = 0; k < 3; ++k)
                if (std::abs(got[k] - want[k]) > 2) {
                    ++off;
                    break;
                }
        }
    std::free(pixels);
    std::free(palette);
    return off;
}

} // namespace

int main(int argc, char** argv) {
    pc::use_program_host();
    if (argc == 4 && std::string(argv[1]) == "--off") {
        const long off = pixels_off(file_text(argv[2]), file_text(argv[3]));
        std::printf("%ld\n", off);
        return off < 0 ? 1 : 0;
    }
    if (argc != 2) {
        std::fprintf(stderr, "usage: sixel_pictures FOLDER | --off SIX PPM\n");
        return 2;
    }
    constexpr int width = 640, height = 480;
    const std::string folder = argv[1];
    for (int which : {0, 1}) {
        const bench::Pictures& p = bench::pictures(which);
        const auto& frame = p.frames.back();
        const std::string name = folder + "/" + (which == 0 ? "fire" : "plasma");
        std::ofstream ppm(name + ".ppm", std::ios::binary);
        ppm << "P6\n" << width << " " << height << "\n255\n";
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const std::size_t source = static_cast<std::size_t>(
                    (2 * y + 1) * pc::screen_height / (2 * height) * pc::screen_width +
                    (2 * x + 1) * pc::screen_width / (2 * width));
                const pc::Rgb6 c = p.palette[frame[source]];
                const char rgb[3] = {static_cast<char>(pc::dac_to_8bit(c.r)),
                                     static_cast<char>(pc::dac_to_8bit(c.g)),
                                     static_cast<char>(pc::dac_to_8bit(c.b))};
                ppm.write(rgb, 3);
            }
        pc::terminal::SixelEncoder encoder;
        encoder.set_size(width, height);
        const std::string_view six = encoder.encode(frame, p.palette);
        std::ofstream(name + ".six", std::ios::binary)
            .write(six.data(), static_cast<std::streamsize>(six.size()));
        if (!ppm || !std::ofstream(name + ".six", std::ios::app)) {
            std::fprintf(stderr, "sixel_pictures: cannot write %s\n", name.c_str());
            return 1;
        }
    }
    return 0;
}
