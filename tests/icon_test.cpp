// mkicon, the tool that turns a recorded frame into a desktop icon: shape,
// bars, orientation and colour channels on small fixtures, the averaging in
// linear light, an .ico of several sizes, bad usage; then the icons the
// build drew for every program.
#include "program_list.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

struct Icon {
    int size = 0;
    std::vector<std::uint8_t> rgba;
    std::array<std::uint8_t, 4> at(int x, int y) const {
        const auto i = (static_cast<std::size_t>(y) * size + x) * 4;
        return {rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3]};
    }
};

// A 320x200 RGB frame, each pixel from `colour(x, y)`.
std::filesystem::path write_frame(const std::string& name,
                                  const std::function<Rgb(int, int)>& colour) {
    std::vector<std::uint8_t> pixels(320 * 200 * 3);
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            const Rgb c = colour(x, y);
            const auto i = (static_cast<std::size_t>(y) * 320 + x) * 3;
            pixels[i] = c.r;
            pixels[i + 1] = c.g;
            pixels[i + 2] = c.b;
        }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = 320;
    image.height = 200;
    image.format = PNG_FORMAT_RGB;
    const auto path = test::temp_dir() / name;
    EXPECT_NE(png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr), 0)
        << image.message;
    return path;
}

Icon read_icon(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    Icon icon;
    if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
        ADD_FAILURE() << path << ": " << image.message;
        return icon;
    }
    EXPECT_EQ(image.width, image.height) << path;
    EXPECT_NE(image.format & PNG_FORMAT_FLAG_ALPHA, 0u) << path << " has no alpha channel";
    image.format = PNG_FORMAT_RGBA;
    icon.size = static_cast<int>(image.width);
    icon.rgba.resize(PNG_IMAGE_SIZE(image));
    EXPECT_NE(png_image_finish_read(&image, nullptr, icon.rgba.data(), 0, nullptr), 0)
        << image.message;
    return icon;
}

test::RunResult mkicon(const std::vector<std::string>& args) {
    return test::run_program(MKICON, args, {}, test::temp_dir());
}

Icon make_icon(const std::filesystem::path& frame, int size) {
    const auto out = test::temp_dir() / "icon.png";
    const auto run = mkicon({frame.string(), std::to_string(size), out.string()});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    return read_icon(out);
}

using Pixel = std::array<std::uint8_t, 4>;

TEST(Mkicon, KeepsTheShapeBetweenTransparentBarsAtEverySize) {
    // Red, green, blue and white quarters: a flip or a swapped channel shows.
    const auto frame = write_frame("quarters.png", [](int x, int y) {
        if (y < 100) return x < 160 ? Rgb{255, 0, 0} : Rgb{0, 255, 0};
        return x < 160 ? Rgb{0, 0, 255} : Rgb{255, 255, 255};
    });
    // size, then the picture's rows: 3/4 of the size, centred.
    struct Case {
        int size, first_row, last_row;
    };
    for (const Case c :
         {Case{48, 6, 41}, Case{64, 8, 55}, Case{128, 16, 111}, Case{256, 32, 223}}) {
        SCOPED_TRACE(c.size);
        const Icon icon = make_icon(frame, c.size);
        ASSERT_EQ(icon.size, c.size);
        for (int x = 0; x < c.size; ++x) {
            EXPECT_EQ(icon.at(x, c.first_row - 1)[3], 0) << x;
            EXPECT_EQ(icon.at(x, 0)[3], 0) << x;
            EXPECT_EQ(icon.at(x, c.last_row + 1)[3], 0) << x;
            EXPECT_EQ(icon.at(x, c.size - 1)[3], 0) << x;
            EXPECT_EQ(icon.at(x, c.first_row)[3], 255) << x;
            EXPECT_EQ(icon.at(x, c.last_row)[3], 255) << x;
        }
        const int quarter = c.size / 4;
        const int upper = c.first_row + (c.last_row - c.first_row) / 4;
        const int lower = c.last_row - (c.last_row - c.first_row) / 4;
        EXPECT_EQ(icon.at(quarter, upper), (Pixel{255, 0, 0, 255}));
        EXPECT_EQ(icon.at(3 * quarter, upper), (Pixel{0, 255, 0, 255}));
        EXPECT_EQ(icon.at(quarter, lower), (Pixel{0, 0, 255, 255}));
        EXPECT_EQ(icon.at(3 * quarter, lower), (Pixel{255, 255, 255, 255}));
    }
}

TEST(Mkicon, AveragesTheCoveredPixelsInLinearLight) {
    // Columns alternate white and black. At 64 an icon column covers 5 frame
    // columns: 3 white of 5 in even icon columns, 2 in odd ones. Linear light
    // 0.6 is sRGB 1.055 * 0.6^(1/2.4) - 0.055 = 0.798, so 203 of 255; 0.4 is
    // 0.665, so 170. (An average of the sRGB values would give 153 and 102.)
    const auto frame = write_frame("stripes.png", [](int x, int) {
        return x % 2 == 0 ? Rgb{255, 255, 255} : Rgb{0, 0, 0};
    });
    const Icon icon = make_icon(frame, 64);
    ASSERT_EQ(icon.size, 64);
    for (int x = 0; x < 64; ++x) {
        const int expected = x % 2 == 0 ? 203 : 170;
        const auto p = icon.at(x, 32);
        EXPECT_NEAR(p[0], expected, 1) << x;
        EXPECT_EQ(p[0], p[1]) << x;
        EXPECT_EQ(p[1], p[2]) << x;
    }
}

std::vector<std::uint8_t> file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An .ico as its format lays it out: a 6-byte header (0, type 1, count),
// then 16 bytes an entry (width, height with 256 as 0, colours, reserved,
// planes, bits, size, offset), each picture where its entry says.
struct IcoEntry {
    int width, height, planes, bits;
    std::vector<std::uint8_t> picture;
};
std::vector<IcoEntry> read_ico(const std::vector<std::uint8_t>& ico) {
    const auto u16 = [&](std::size_t at) { return ico[at] | ico[at + 1] << 8; };
    const auto u32 = [&](std::size_t at) {
        return static_cast<std::size_t>(u16(at)) | static_cast<std::size_t>(u16(at + 2)) << 16;
    };
    std::vector<IcoEntry> entries;
    if (ico.size() < 6 || u16(0) != 0 || u16(2) != 1) return entries;
    for (std::size_t i = 0, count = static_cast<std::size_t>(u16(4)); i < count; ++i) {
        const std::size_t at = 6 + 16 * i;
        if (at + 16 > ico.size()) return {};
        const std::size_t size = u32(at + 8), offset = u32(at + 12);
        if (offset + size > ico.size()) return {};
        entries.push_back(
            {ico[at] == 0 ? 256 : ico[at], ico[at + 1] == 0 ? 256 : ico[at + 1], u16(at + 4),
             u16(at + 6),
             std::vector<std::uint8_t>(ico.begin() + static_cast<long>(offset),
                                       ico.begin() + static_cast<long>(offset + size))});
    }
    return entries;
}

TEST(Mkicon, PacksEachSizeIntoAnIcoAsItsOwnPng) {
    const auto frame = write_frame("ico_quarters.png", [](int x, int y) {
        return Rgb{static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 99};
    });
    const auto ico = test::temp_dir() / "icon.ico";
    const auto run = mkicon({frame.string(), "16,32,48,256", ico.string()});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    const auto entries = read_ico(file_bytes(ico));
    ASSERT_EQ(entries.size(), 4u);
    const int sizes[] = {16, 32, 48, 256};
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(sizes[i]);
        EXPECT_EQ(entries[i].width, sizes[i]);
        EXPECT_EQ(entries[i].height, sizes[i]);
        EXPECT_EQ(entries[i].planes, 1);
        EXPECT_EQ(entries[i].bits, 32);
        // Each picture is the PNG of that size, byte for byte.
        const auto png = test::temp_dir() / "one_size.png";
        ASSERT_EQ(mkicon({frame.string(), std::to_string(sizes[i]), png.string()}).exit_code, 0);
        EXPECT_EQ(entries[i].picture, file_bytes(png));
    }
}

TEST(Mkicon, RefusesBadUsageAndUnreadableFrames) {
    const auto frame = write_frame("any.png", [](int, int) { return Rgb{1, 2, 3}; });
    const auto out = (test::temp_dir() / "out.png").string();
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::vector<Case> cases = {
        {{}, "usage"},
        {{frame.string(), "64"}, "usage"},
        {{frame.string(), "0", out}, "usage"},
        {{frame.string(), "47", out}, "usage"},
        {{frame.string(), "2048", out}, "usage"},
        {{frame.string(), "6x4", out}, "usage"},
        {{frame.string(), "48,64", out}, "usage"}, // sizes are for an .ico
        {{frame.string(), "48,512", (test::temp_dir() / "big.ico").string()}, "usage"},
        {{frame.string(), "48,", (test::temp_dir() / "trailing.ico").string()}, "usage"},
        {{(test::temp_dir() / "missing.png").string(), "64", out}, "missing.png"},
        {{MKICON, "64", out}, "mkicon"}, // not a PNG
        {{frame.string(), "64", (test::temp_dir() / "no" / "such" / "dir.png").string()},
         "dir.png"},
    };
    for (const Case& c : cases) {
        const auto run = mkicon(c.args);
        EXPECT_EQ(run.exit_code, 1) << c.says;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// The build's own icons, one for each program of the registry: each shows
// its program's frame, not a blank.
TEST(ProgramIcons, ShowTheProgramsPictureBetweenBars) {
    for (const auto& entry : registry::list) {
        const char* program = entry.name;
        for (const int size : {48, 64, 128, 256}) {
            SCOPED_TRACE(std::string(program) + " " + std::to_string(size));
            const auto path = std::filesystem::path(MODE13_ICON_DIR) /
                              (std::to_string(size) + "x" + std::to_string(size)) /
                              (std::string("mode13-") + program + ".png");
            const Icon icon = read_icon(path);
            ASSERT_EQ(icon.size, size);
            EXPECT_EQ(icon.at(size / 2, 0)[3], 0);
            EXPECT_EQ(icon.at(size / 2, size - 1)[3], 0);
            int lit = 0;
            for (int y = size / 8; y < size - size / 8; ++y)
                for (int x = 0; x < size; ++x) {
                    const auto p = icon.at(x, y);
                    EXPECT_EQ(p[3], 255);
                    lit += p[0] + p[1] + p[2] > 0;
                }
            EXPECT_GT(lit, size / 2) << "a blank icon";
        }
    }
}

// Each program's .ico, for the Windows build: its entries are the
// program's own icons where the sizes meet.
TEST(ProgramIcons, TheIcoHoldsTheProgramsIcons) {
    for (const auto& entry : registry::list) {
        const std::string program = entry.name;
        SCOPED_TRACE(program);
        const auto dir = std::filesystem::path(MODE13_ICON_DIR);
        const auto entries = read_ico(file_bytes(dir / ("mode13-" + program + ".ico")));
        std::vector<int> sizes;
        for (const IcoEntry& e : entries) sizes.push_back(e.width);
        EXPECT_EQ(sizes, (std::vector<int>{16, 32, 48, 256})) << "the sizes Windows shows";
        for (const IcoEntry& e : entries) {
            if (e.width != 48 && e.width != 256) continue;
            const auto png = dir / (std::to_string(e.width) + "x" + std::to_string(e.width)) /
                             ("mode13-" + program + ".png");
            EXPECT_EQ(e.picture, file_bytes(png)) << e.width;
        }
    }
}

} // namespace
