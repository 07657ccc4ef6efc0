// What a PNG recording holds, read back with libpng's own chunk readers
// rather than through the 6-bit palette the other tests recover: the exact
// 8-bit palette (v << 2) | (v >> 4) and the 6:5 pixel aspect.
#include "recorder.h"
#include "recorders.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <png.h>

#include <array>
#include <cstdio>
#include <filesystem>

namespace {

// The defaults describe a file without either chunk, so a file that could not be read fails the
// callers' checks on palette_size or has_phys.
struct PngChunks {
    std::array<png_color, 256> palette{};
    int palette_size = 0;
    bool has_phys = false;
    png_uint_32 phys_x = 0, phys_y = 0;
    int phys_unit = -1;
};

// Failures are added without ending the test, since a function that returns a value cannot use
// ASSERT. The callers stop at their own check of the palette size.
PngChunks read_chunks(const std::filesystem::path& file) {
    PngChunks chunks;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    if (in == nullptr) {
        ADD_FAILURE() << "cannot open " << file;
        return chunks;
    }
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports an error by jumping back to this setjmp with a nonzero value. Both branches
    // then reach the clean-up below, which frees the structures and closes the file.
    if (setjmp(png_jmpbuf(png))) {
        ADD_FAILURE() << "libpng refused " << file;
    } else {
        png_init_io(png, in);
        // This reads the chunks ahead of the image data, where PLTE and pHYs stand, so no pixel
        // has to be decoded.
        png_read_info(png, info);
        png_colorp colours = nullptr;
        // The colours belong to info and go when it is destroyed, so they are copied out here.
        if (png_get_PLTE(png, info, &colours, &chunks.palette_size) == PNG_INFO_PLTE)
            for (int i = 0; i < chunks.palette_size && i < 256; ++i)
                chunks.palette[static_cast<std::size_t>(i)] = colours[i];
        chunks.has_phys = png_get_pHYs(png, info, &chunks.phys_x, &chunks.phys_y,
                                       &chunks.phys_unit) == PNG_INFO_pHYs;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(in);
    return chunks;
}

void expect_six_by_five(const PngChunks& chunks, const char* what) {
    // A fatal failure returns from this helper only; the calling test goes on.
    ASSERT_TRUE(chunks.has_phys) << what;
    // Six pixels across measure as much as five down. A 320 by 200 picture is then 320 / 6 to 200
    // / 5, which is 4:3.
    EXPECT_EQ(chunks.phys_x, 6u) << what;
    EXPECT_EQ(chunks.phys_y, 5u) << what;
    EXPECT_EQ(chunks.phys_unit, PNG_RESOLUTION_UNKNOWN) << what;
}

TEST(PngRecording, EverySixBitValueWidensToItsEightBitOne) {
    // Entry i holds i, i + 21 and i + 42 (mod 64): every value in every channel.
    pc::Palette palette{};
    // Entry 50, for example, holds 50, 71 % 64 = 7 and 92 % 64 = 28, so swapped channels are
    // noticed.
    for (std::size_t i = 0; i < 256; ++i)
        palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i + 21) % 64),
                      static_cast<std::uint8_t>((i + 42) % 64)};
    std::array<std::uint8_t, 64000> pixels{};
    const auto file = test::temp_dir() / "one.png";
    const pc::Outcome<> written = pc::write_png_file(file.c_str(), {pixels, palette});
    ASSERT_TRUE(written) << written.reason();

    const PngChunks chunks = read_chunks(file);
    ASSERT_EQ(chunks.palette_size, 256);
    // For 42 this gives 168 | 2 = 170, and for 15 it gives 60 | 0 = 60.
    const auto widened = [](int v) { return (v << 2) | (v >> 4); };
    for (std::size_t i = 0; i < 256; ++i) {
        EXPECT_EQ(chunks.palette[i].red, widened(static_cast<int>(i % 64))) << i;
        EXPECT_EQ(chunks.palette[i].green, widened(static_cast<int>((i + 21) % 64))) << i;
        EXPECT_EQ(chunks.palette[i].blue, widened(static_cast<int>((i + 42) % 64))) << i;
    }
    // A few by hand: the ends, and values whose top bits fill the low two.
    EXPECT_EQ(chunks.palette[0].red, 0);
    EXPECT_EQ(chunks.palette[63].red, 255);
    EXPECT_EQ(chunks.palette[16].red, 65);
    EXPECT_EQ(chunks.palette[21].red, 85);
    EXPECT_EQ(chunks.palette[42].red, 170);
    EXPECT_EQ(chunks.palette[15].red, 60);
    expect_six_by_five(chunks, "one.png");
}

TEST(PngRecording, AProgramsRecordingCarriesItsPaletteAndAspect) {
    const auto dir = test::temp_dir() / "frames";
    // The slash at the end makes VGA_RECORD name a folder of numbered pictures. The key script
    // types x at retrace 2, and the first two pictures are examined below.
    const auto run =
        test::run_program("fire4x4", {}, {{"VGA_KEYS", "2:x"}, {"VGA_RECORD", dir.string() + "/"}});
    ASSERT_EQ(run.exit_code, 0) << run.err;
    // The fire palette's entries, widened by hand.
    struct Entry {
        std::size_t index;
        int r, g, b;
    };
    // Entry 8's blue is 16 in 6 bits, 64 | 1 = 65; entry 64's green is 47, 188 | 2 = 190. The rows
    // stand where a channel starts, ends or changes.
    constexpr Entry entries[] = {
        {0, 0, 0, 0},         {7, 0, 0, 56},      {8, 0, 0, 65},       {15, 56, 0, 8},
        {16, 65, 0, 0},       {39, 247, 0, 0},    {40, 255, 0, 0},     {64, 255, 190, 0},
        {71, 255, 243, 0},    {76, 255, 255, 44}, {95, 255, 255, 243}, {96, 255, 255, 255},
        {255, 255, 255, 255},
    };
    // Both pictures are checked, since each PNG file carries its own palette and aspect.
    for (const char* name : {"000001.png", "000002.png"}) {
        const PngChunks chunks = read_chunks(dir / name);
        ASSERT_EQ(chunks.palette_size, 256) << name;
        for (const Entry& e : entries) {
            EXPECT_EQ(chunks.palette[e.index].red, e.r) << name << " entry " << e.index;
            EXPECT_EQ(chunks.palette[e.index].green, e.g) << name << " entry " << e.index;
            EXPECT_EQ(chunks.palette[e.index].blue, e.b) << name << " entry " << e.index;
        }
        expect_six_by_five(chunks, name);
    }
}

} // namespace
