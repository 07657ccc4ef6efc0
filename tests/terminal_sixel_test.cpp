// The sixel encoder's pictures read back by libsixel's decoder, pixel for
// pixel against the frame scaled by the nearest-centre rule written out here.
#include "terminal_sixel.h"

#include <gtest/gtest.h>

#include "sixel_reader.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <string>

namespace {

using pc::terminal::SixelEncoder;
using test::decode_sixel;
using test::Decoded;

// An asymmetric picture with many colours, runs and lone pixels, and a
// palette whose channels differ (so swaps show).
struct Fixture {
    std::array<std::uint8_t, pc::framebuffer_size> pixels{};
    pc::Palette palette{};
    explicit Fixture(int seed = 0) {
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 320; ++x) {
                int v = (x / 7 + y / 3 * 5 + seed) % 97;
                if ((x * 31 + y * 17) % 23 == 0) v = 200 + (x + y) % 56; // lone pixels
                if (x < 40 && y < 20) v = 255;                           // a corner block
                pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(v);
            }
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                                    static_cast<std::uint8_t>((i * 5 + 7) % 64),
                                                    static_cast<std::uint8_t>(63 - i % 64)};
    }
};

int expand(int v6) {
    return v6 * 4 + v6 / 16; // the DAC's 6 bits on 8
}

// What sets a register to a DAC entry, after its number: ";2;r;g;b", each
// component v8 * 100 / 255 rounded to the nearest.
std::string register_text(const pc::Rgb6& dac) {
    std::string text = ";2";
    for (int v : {dac.r, dac.g, dac.b}) text += ";" + std::to_string((expand(v) * 200 + 255) / 510);
    return text;
}

// The colour selections ("#N" not followed by ";") of a picture.
std::size_t selections(const std::string& out) {
    std::size_t count = 0;
    for (std::size_t at = out.find('#'); at != std::string::npos; at = out.find('#', at + 1)) {
        std::size_t end = at + 1;
        while (end < out.size() && out[end] >= '0' && out[end] <= '9') ++end;
        count += end == out.size() || out[end] != ';';
    }
    return count;
}

// Counts pixels whose decoded colour is off by more than sixel's percentage
// steps allow; reports the first few.
int wrong_pixels(const Decoded& d, const Fixture& f, int width, int height) {
    int wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>(std::floor((x + 0.5) * 320.0 / width));
            int sy = static_cast<int>(std::floor((y + 0.5) * 200.0 / height));
            const pc::Rgb6& c = f.palette[f.pixels[static_cast<std::size_t>(sy * 320 + sx)]];
            const int want[3] = {expand(c.r), expand(c.g), expand(c.b)};
            const std::uint8_t* got = &d.rgb[static_cast<std::size_t>((y * d.width + x) * 3)];
            bool ok = true;
            for (int k = 0; k < 3; ++k) ok = ok && std::abs(got[k] - want[k]) <= 2;
            if (!ok && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": got " << int(got[0]) << ","
                              << int(got[1]) << "," << int(got[2]) << " want " << want[0] << ","
                              << want[1] << "," << want[2];
        }
    return wrong;
}

// The fixture at a size, read back: a picture of that size, every pixel
// the frame's.
void expect_picture(const Fixture& f, int width, int height) {
    SixelEncoder encoder;
    encoder.set_size(width, height);
    Decoded d = decode_sixel(encoder.encode(f.pixels, f.palette));
    ASSERT_EQ(d.width, width);
    ASSERT_EQ(d.height, height);
    EXPECT_EQ(wrong_pixels(d, f, width, height), 0);
}

TEST(TerminalSixel, DecodesToTheFrameScaledNearest) {
    // Larger, equal, smaller and odd sizes; heights that end inside a band.
    const std::pair<int, int> sizes[] = {{666, 500}, {1600, 1200}, {320, 200}, {200, 150},
                                         {97, 73},   {1, 1},       {333, 250}};
    for (auto [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        expect_picture(Fixture(), width, height);
    }
}

// Pictures where one colour's sixels may paint over pixels of colours
// drawn after it: blocks of a gradient through every colour (each band
// holds two rows of blocks), diagonal stripes (a colour steps from row to
// row in the next column), a colour with others in its gaps, lone pixels,
// and DAC entries shared by several indices.
Fixture blocks_of_every_colour() {
    Fixture f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>((x / 2 * 6 + 256 - y / 2 + (x / 2 * y / 2) % 5) % 256);
    return f;
}

Fixture stripes_and_gaps() {
    Fixture f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) {
            int v = 1 + (x + y) / 3 % 7;                    // diagonal stripes
            if (y % 5 == 2 && x % 9 < 6) v = 20;            // a colour with others in its gaps
            if (y % 11 == 7 && x % 4 != 1) v = 21 + x % 3;  // under and over it
            if ((x * 13 + y * 7) % 31 == 0) v = 40 + x % 5; // lone pixels
            f.pixels[static_cast<std::size_t>(y * 320 + x)] = static_cast<std::uint8_t>(v);
        }
    return f;
}

// Few colours in runs of random length: stretches with short gaps, and
// gaps of one colour filled by others in every arrangement.
Fixture few_colours_at_random() {
    Fixture f;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < f.pixels.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t run = 1 + (state >> 16) % 7;
        const auto colour = static_cast<std::uint8_t>(30 + (state >> 8) % 6);
        for (std::size_t k = 0; k < run && i < f.pixels.size(); ++k) f.pixels[i++] = colour;
    }
    return f;
}

Fixture shared_dac_entries() {
    Fixture f = blocks_of_every_colour();
    // Pairs of indices with one DAC entry, and a run of eight more.
    for (int i = 0; i < 256; i += 16)
        f.palette[static_cast<std::size_t>(i + 1)] = f.palette[static_cast<std::size_t>(i)];
    for (int i = 100; i < 108; ++i) f.palette[static_cast<std::size_t>(i)] = {5, 40, 9};
    // And entries that differ in one component only.
    f.palette[108] = {5, 40, 10};
    f.palette[109] = {5, 41, 9};
    f.palette[110] = {6, 40, 9};
    return f;
}

TEST(TerminalSixel, ColoursPaintedOverStillDecodeToTheFrame) {
    const std::pair<const char*, Fixture> fixtures[] = {
        {"blocks", blocks_of_every_colour()}, {"stripes", stripes_and_gaps()},
        {"shared", shared_dac_entries()},     {"busy", Fixture(5)},
        {"random", few_colours_at_random()},
    };
    // Two and three rows a band, wide and narrow columns, columns dropped,
    // the last band one to five rows high.
    const std::pair<int, int> sizes[] = {{640, 480}, {960, 720}, {333, 203},   {97, 73},
                                         {1, 1},     {700, 487}, {2560, 1920}, {480, 301}};
    for (const auto& [name, f] : fixtures)
        for (auto [width, height] : sizes) {
            SCOPED_TRACE(std::string(name) + " " + std::to_string(width) + "x" +
                         std::to_string(height));
            expect_picture(f, width, height);
        }
}

// Indices with one DAC entry are one colour: stripes of two such indices
// cost what one colour does, with one register set.
TEST(TerminalSixel, IndicesOfOneDacEntryShareARegister) {
    Fixture f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(x % 2 == 0 ? 10 : 11);
    f.palette[11] = f.palette[10];
    SixelEncoder encoder;
    encoder.set_size(1600, 1200);
    const std::string out(encoder.encode(f.pixels, f.palette));
    EXPECT_EQ(out.find(";2;"), out.rfind(";2;")) << "more than one register set";
    EXPECT_LT(out.size(), 200u * 12 + 64);
    EXPECT_EQ(wrong_pixels(decode_sixel(out), f, 1600, 1200), 0);
}

// Each picture sets every register it uses: a terminal may give each image
// registers of its own. A changed DAC entry shows in the next picture.
TEST(TerminalSixel, EveryPictureSetsItsColoursAndFollowsTheDac) {
    Fixture f;
    SixelEncoder encoder;
    encoder.set_size(400, 300);
    std::string first(encoder.encode(f.pixels, f.palette));
    f.palette[255] = {63, 0, 0};
    f.pixels[0] = 255;
    std::string second(encoder.encode(f.pixels, f.palette));
    EXPECT_NE(first.find(register_text(Fixture().palette[255])), std::string::npos);
    EXPECT_EQ(first.find(";2;100;0;0"), std::string::npos);
    EXPECT_NE(second.find(";2;100;0;0"), std::string::npos);
    Decoded d = decode_sixel(second);
    EXPECT_EQ(wrong_pixels(d, f, 400, 300), 0);
    // Once per picture only, and all before the first pixel (terminals do
    // not take a register set later for the pixels drawn before).
    EXPECT_EQ(second.find(";2;100;0;0", second.find(";2;100;0;0") + 1), std::string::npos);
    const std::size_t head = std::string_view("\x1BP9;1;0q\"1;1;400;300").size();
    std::string data_bytes = "!";
    for (char c = 0x3F; c <= 0x7E; ++c) data_bytes += c;
    const std::size_t first_pixel = second.find_first_of(data_bytes, head);
    EXPECT_LT(second.rfind(";2;"), first_pixel);
}

// A palette rotation: the same pixels in every picture, each index's DAC
// entry moved on one between pictures. Every picture shows the colours of
// its own palette, not those its indices had when first drawn.
TEST(TerminalSixel, PaletteRotationShowsEachPicturesColours) {
    Fixture f;
    SixelEncoder encoder;
    encoder.set_size(640, 480);
    for (int turn = 0; turn < 4; ++turn) {
        SCOPED_TRACE("picture " + std::to_string(turn));
        Decoded d = decode_sixel(encoder.encode(f.pixels, f.palette));
        EXPECT_EQ(wrong_pixels(d, f, 640, 480), 0);
        std::rotate(f.palette.begin(), f.palette.begin() + 1, f.palette.end());
    }
}

// Registers take percentages: each DAC component widened to 8 bits as the
// DAC does (v * 4 + v / 16), then v8 * 100 / 255 rounded to the nearest.
TEST(TerminalSixel, RegisterPercentagesAreRounded) {
    struct Case {
        pc::Rgb6 dac;
        const char* text;
    };
    const Case cases[] = {
        {{1, 32, 62}, ";2;2;51;98"}, // truncation gives 1;50;98
        {{0, 63, 31}, ";2;0;100;49"},
        {{2, 3, 10}, ";2;3;5;16"},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(register_text(c.dac), c.text);
        Fixture f;
        f.pixels.fill(7);
        f.palette[7] = c.dac;
        SixelEncoder encoder;
        encoder.set_size(320, 200);
        EXPECT_NE(std::string(encoder.encode(f.pixels, f.palette)).find(std::string(c.text) + "#"),
                  std::string::npos)
            << c.text;
    }
}

// Colours that never share a column share a pass: stripes side by side
// are one pass a band, each stripe's colour selected once in it.
TEST(TerminalSixel, ColoursSideBySideShareOnePass) {
    Fixture f;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            f.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>(10 + x / 40);
    SixelEncoder encoder;
    encoder.set_size(320, 200);
    const std::string out(encoder.encode(f.pixels, f.palette));
    EXPECT_EQ(out.find('$'), std::string::npos) << "a second pass";
    // 34 bands of eight "#N!40~" (the last band's 2 rows: "!40A").
    EXPECT_EQ(selections(out), 34u * 8u);
    EXPECT_EQ(wrong_pixels(decode_sixel(out), f, 320, 200), 0);
}

int append_to(char* data, int size, void* out) {
    static_cast<std::string*>(out)->append(data, static_cast<std::size_t>(size));
    return 0;
}

// libsixel's own encoder, given the picture scaled the same way and the
// palette to keep: ours is no more than a tenth longer, for the fixture's
// short runs and for broad bands of many colours.
TEST(TerminalSixel, NoLongerThanLibsixelsEncoderForTheSamePicture) {
    Fixture busy;
    Fixture bands;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            bands.pixels[static_cast<std::size_t>(y * 320 + x)] =
                static_cast<std::uint8_t>((x / 4 + y / 5 * 3) % 256);
    for (const Fixture* f : {&busy, &bands}) {
        constexpr int width = 640, height = 480;
        SixelEncoder encoder;
        encoder.set_size(width, height);
        const std::size_t ours = encoder.encode(f->pixels, f->palette).size();

        std::vector<unsigned char> scaled(static_cast<std::size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                scaled[static_cast<std::size_t>(y * width + x)] =
                    f->pixels[static_cast<std::size_t>((2 * y + 1) * 200 / (2 * height) * 320 +
                                                       (2 * x + 1) * 320 / (2 * width))];
        std::array<unsigned char, 768> palette{};
        for (std::size_t i = 0; i < 256; ++i) {
            palette[3 * i] = static_cast<unsigned char>(expand(f->palette[i].r));
            palette[3 * i + 1] = static_cast<unsigned char>(expand(f->palette[i].g));
            palette[3 * i + 2] = static_cast<unsigned char>(expand(f->palette[i].b));
        }
        sixel_dither_t* dither = nullptr;
        ASSERT_FALSE(SIXEL_FAILED(sixel_dither_new(&dither, 256, nullptr)));
        sixel_dither_set_palette(dither, palette.data());
        sixel_dither_set_pixelformat(dither, SIXEL_PIXELFORMAT_PAL8);
        std::string theirs;
        sixel_output_t* output = nullptr;
        ASSERT_FALSE(SIXEL_FAILED(sixel_output_new(&output, append_to, &theirs, nullptr)));
        ASSERT_FALSE(SIXEL_FAILED(sixel_encode(scaled.data(), width, height, 8, dither, output)));
        sixel_output_unref(output);
        sixel_dither_unref(dither);
        EXPECT_LE(ours * 10, theirs.size() * 11) << ours << " bytes against " << theirs.size();
    }
}

TEST(TerminalSixel, OneColourPictureIsShort) {
    Fixture f;
    f.pixels.fill(3);
    SixelEncoder encoder;
    encoder.set_size(1600, 1200);
    std::string_view out = encoder.encode(f.pixels, f.palette);
    // 200 bands of "#3!1600~" or "!1600~", their "-", the head and the end.
    EXPECT_LT(out.size(), 200u * 12 + 64);
    EXPECT_TRUE(out.starts_with("\x1BP9;1;0q\"1;1;1600;1200"));
    EXPECT_TRUE(out.ends_with("\x1B\\"));
    Decoded d = decode_sixel(out);
    EXPECT_EQ(wrong_pixels(d, f, 1600, 1200), 0);
}

} // namespace
