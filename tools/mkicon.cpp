// mkicon: turns a recorded 320x200 frame into a square desktop icon.
//   mkicon FRAME.png SIZE OUTPUT.png
// The picture keeps the VGA's 4:3 shape: SIZE wide, 3/4 SIZE high, centred
// between transparent bars. Each icon pixel is the area average of the frame
// pixels it covers, averaged in linear light so that thin bright lines keep
// their weight. Exit code 0 on success, 1 on a usage, read or write error.
#include <png.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

namespace {

struct Tap {
    int source;
    double weight;
};

// For each of `to` output cells, the input cells of [0, from) it covers and
// how much of each, as fractions of the output cell.
std::vector<std::vector<Tap>> area_taps(int from, int to) {
    std::vector<std::vector<Tap>> taps(static_cast<std::size_t>(to));
    const double step = static_cast<double>(from) / to;
    for (int d = 0; d < to; ++d) {
        const double begin = d * step;
        const double end = begin + step;
        for (int s = static_cast<int>(begin); s < from && s < end; ++s) {
            const double covered = std::min<double>(s + 1, end) - std::max<double>(s, begin);
            if (covered > 0) taps[static_cast<std::size_t>(d)].push_back({s, covered / step});
        }
    }
    return taps;
}

double to_linear(std::uint8_t v) {
    const double c = v / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

std::uint8_t to_srgb(double c) {
    const double v = c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 1 / 2.4) - 0.055;
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

bool parse_size(std::string_view text, int& size) {
    size = 0;
    for (const char c : text) {
        if (c < '0' || c > '9' || size > 4096) return false;
        size = size * 10 + (c - '0');
    }
    return size >= 16 && size <= 1024 && size % 4 == 0;
}

} // namespace

int main(int argc, char** argv) {
    int size = 0;
    if (argc != 4 || !parse_size(argv[2], size)) {
        std::fputs("usage: mkicon FRAME.png SIZE OUTPUT.png  (SIZE 16..1024, a multiple of 4)\n",
                   stderr);
        return 1;
    }
    png_image in{};
    in.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&in, argv[1]) == 0) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[1], in.message);
        return 1;
    }
    in.format = PNG_FORMAT_RGB;
    const int width = static_cast<int>(in.width);
    const int height = static_cast<int>(in.height);
    std::vector<std::uint8_t> frame(PNG_IMAGE_SIZE(in));
    if (png_image_finish_read(&in, nullptr, frame.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[1], in.message);
        return 1;
    }

    std::array<double, 256> linear{};
    for (int v = 0; v < 256; ++v) linear[static_cast<std::size_t>(v)] = to_linear(static_cast<std::uint8_t>(v));

    const int picture_height = size * 3 / 4;
    const int top = (size - picture_height) / 2;
    const auto columns = area_taps(width, size);
    const auto rows = area_taps(height, picture_height);
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < picture_height; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<double, 3> sum{};
            for (const Tap& row : rows[static_cast<std::size_t>(y)]) {
                for (const Tap& column : columns[static_cast<std::size_t>(x)]) {
                    const std::size_t at =
                        (static_cast<std::size_t>(row.source) * width + column.source) * 3;
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += row.weight * column.weight * linear[frame[at + c]];
                }
            }
            const std::size_t out = ((static_cast<std::size_t>(top + y)) * size + x) * 4;
            for (std::size_t c = 0; c < 3; ++c) icon[out + c] = to_srgb(sum[c]);
            icon[out + 3] = 255;
        }
    }

    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(size);
    out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_RGBA;
    if (png_image_write_to_file(&out, argv[3], 0, icon.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[3], out.message);
        return 1;
    }
    return 0;
}
