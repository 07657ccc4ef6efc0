// mkicon: turns a recorded 320x200 frame into a square desktop icon.
//   mkicon FRAME.png SIZE OUTPUT.png
//   mkicon FRAME.png SIZE,SIZE,... OUTPUT.ico
// The picture keeps the VGA's 4:3 shape: SIZE wide, 3/4 SIZE high, centred
// between transparent bars. Each icon pixel is the area average of the frame
// pixels it covers, averaged in linear light so that thin bright lines keep
// their weight. An .ico holds one such picture a size, each a PNG, as
// Windows reads them since Vista. Exit code 0 on success, 1 on a usage,
// read or write error.
#include "outcome.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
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

// SIZE, or for an .ico SIZE,SIZE,... (each at most 256, the format's
// largest); empty when the text is none.
std::vector<int> parse_sizes(std::string_view text, bool ico) {
    std::vector<int> sizes;
    for (;;) {
        const std::size_t comma = ico ? text.find(',') : std::string_view::npos;
        int size = 0;
        if (!parse_size(text.substr(0, comma), size) || (ico && size > 256)) return {};
        sizes.push_back(size);
        if (comma == std::string_view::npos) return sizes;
        text.remove_prefix(comma + 1);
    }
}

struct Frame {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
};

// The icon of `size` drawn from `frame`, RGBA.
std::vector<std::uint8_t> draw(const Frame& frame, int size) {
    static const std::array<double, 256> linear = [] {
        std::array<double, 256> table{};
        for (int v = 0; v < 256; ++v)
            table[static_cast<std::size_t>(v)] = to_linear(static_cast<std::uint8_t>(v));
        return table;
    }();
    const int picture_height = size * 3 / 4;
    const int top = (size - picture_height) / 2;
    const auto columns = area_taps(frame.width, size);
    const auto rows = area_taps(frame.height, picture_height);
    std::vector<std::uint8_t> icon(static_cast<std::size_t>(size) * size * 4, 0);
    for (int y = 0; y < picture_height; ++y) {
        for (int x = 0; x < size; ++x) {
            std::array<double, 3> sum{};
            for (const Tap& row : rows[static_cast<std::size_t>(y)]) {
                for (const Tap& column : columns[static_cast<std::size_t>(x)]) {
                    const std::size_t at =
                        (static_cast<std::size_t>(row.source) * frame.width + column.source) * 3;
                    for (std::size_t c = 0; c < 3; ++c)
                        sum[c] += row.weight * column.weight * linear[frame.rgb[at + c]];
                }
            }
            const std::size_t out = ((static_cast<std::size_t>(top + y)) * size + x) * 4;
            for (std::size_t c = 0; c < 3; ++c) icon[out + c] = to_srgb(sum[c]);
            icon[out + 3] = 255;
        }
    }
    return icon;
}

png_image rgba_image(int size) {
    png_image out{};
    out.version = PNG_IMAGE_VERSION;
    out.width = static_cast<png_uint_32>(size);
    out.height = static_cast<png_uint_32>(size);
    out.format = PNG_FORMAT_RGBA;
    return out;
}

// The icon as a PNG in memory, or why not.
pc::Outcome<std::vector<std::uint8_t>> png_bytes(const std::vector<std::uint8_t>& icon, int size) {
    png_image out = rgba_image(size);
    png_alloc_size_t bytes = 0;
    if (png_image_write_to_memory(&out, nullptr, &bytes, 0, icon.data(), 0, nullptr) == 0)
        return pc::Refusal{out.message};
    std::vector<std::uint8_t> png(bytes);
    if (png_image_write_to_memory(&out, png.data(), &bytes, 0, icon.data(), 0, nullptr) == 0)
        return pc::Refusal{out.message};
    png.resize(bytes);
    return png;
}

void put16(std::vector<std::uint8_t>& out, unsigned v) {
    out.push_back(static_cast<std::uint8_t>(v));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put32(std::vector<std::uint8_t>& out, std::size_t v) {
    put16(out, static_cast<unsigned>(v & 0xFFFF));
    put16(out, static_cast<unsigned>(v >> 16));
}

// An .ico: its header, one directory entry a picture (a width and height
// of 256 written as 0), then the pictures in order.
std::vector<std::uint8_t> ico_bytes(const std::vector<std::vector<std::uint8_t>>& pngs,
                                    const std::vector<int>& sizes) {
    std::vector<std::uint8_t> out;
    put16(out, 0); // reserved
    put16(out, 1); // an icon
    put16(out, static_cast<unsigned>(pngs.size()));
    std::size_t offset = 6 + 16 * pngs.size();
    for (std::size_t i = 0; i < pngs.size(); ++i) {
        const auto side = static_cast<std::uint8_t>(sizes[i] == 256 ? 0 : sizes[i]);
        out.push_back(side);
        out.push_back(side);
        out.push_back(0); // no palette
        out.push_back(0); // reserved
        put16(out, 1);    // colour planes
        put16(out, 32);   // bits a pixel
        put32(out, pngs[i].size());
        put32(out, offset);
        offset += pngs[i].size();
    }
    for (const auto& png : pngs) out.insert(out.end(), png.begin(), png.end());
    return out;
}

bool write_file(const char* path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

} // namespace

int main(int argc, char** argv) {
    const bool ico = argc == 4 && std::string_view(argv[3]).ends_with(".ico");
    const std::vector<int> sizes = argc == 4 ? parse_sizes(argv[2], ico) : std::vector<int>{};
    if (sizes.empty()) {
        std::fputs("usage: mkicon FRAME.png SIZE OUTPUT.png  (SIZE 16..1024, a multiple of 4)\n"
                   "       mkicon FRAME.png SIZE,SIZE,... OUTPUT.ico  (each 16..256)\n",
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
    Frame frame{static_cast<int>(in.width), static_cast<int>(in.height), {}};
    frame.rgb.resize(PNG_IMAGE_SIZE(in));
    if (png_image_finish_read(&in, nullptr, frame.rgb.data(), 0, nullptr) == 0) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[1], in.message);
        return 1;
    }

    if (!ico) {
        png_image out = rgba_image(sizes[0]);
        if (png_image_write_to_file(&out, argv[3], 0, draw(frame, sizes[0]).data(), 0, nullptr) ==
            0) {
            std::fprintf(stderr, "mkicon: %s: %s\n", argv[3], out.message);
            return 1;
        }
        return 0;
    }
    std::vector<std::vector<std::uint8_t>> pngs;
    for (const int size : sizes) {
        auto png = png_bytes(draw(frame, size), size);
        if (!png) {
            std::fprintf(stderr, "mkicon: %s: %s\n", argv[3], png.reason().c_str());
            return 1;
        }
        pngs.push_back(std::move(*png));
    }
    if (!write_file(argv[3], ico_bytes(pngs, sizes))) {
        std::fprintf(stderr, "mkicon: %s: %s\n", argv[3], std::strerror(errno));
        return 1;
    }
    return 0;
}
