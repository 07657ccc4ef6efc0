// The kitty encoder's stream checked against the graphics protocol's rules
// (kitty_stream.h); the data read back by zlib and libpng and compared with
// the frame.
#include "kitty_stream.h"
#include "recording.h"
#include "run_program.h"
#include "terminal_kitty.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

namespace {

using pc::terminal::KittyEncoder;
using pc::terminal::KittyFormat;
using test::check_transmission;
using test::Command;

// A frame and palette made from the seed alone, so a failure repeats exactly. The two larger tests
// encode it, get the joined data back from check_transmission, decode that with libpng or zlib and
// compare the result with these arrays.
struct Fixture {
    std::array<std::uint8_t, pc::framebuffer_size> pixels{};
    pc::Palette palette{};
    explicit Fixture(int seed) {
        // Noisy enough that the data needs many chunks.
        std::uint32_t r = 12345u + static_cast<std::uint32_t>(seed);
        for (auto& p : pixels) {
            r = r * 1103515245u + 12345u;
            p = static_cast<std::uint8_t>(r >> 24);
        }
        // Every component stays within the 6-bit range of 0 to 63: entry 10 is {10, 57, 53}. The
        // colours repeat after 64 entries, so only a comparison of indices, as in the PNG test,
        // tells entry 6 from entry 70.
        for (int i = 0; i < 256; ++i)
            palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i % 64),
                                                    static_cast<std::uint8_t>((i * 5 + 7) % 64),
                                                    static_cast<std::uint8_t>(63 - i % 64)};
    }
};

// Repeats the top two of the 6 bits at the bottom, so that the full range is reached: 63 gives 252
// + 3 = 255, 32 gives 128 + 2 = 130.
int expand(int v6) {
    return v6 * 4 + v6 / 16;
}

TEST(TerminalKitty, PngChunksFollowTheRulesAndCarryTheFrame) {
    Fixture f(1);
    KittyEncoder encoder(KittyFormat::png);
    encoder.set_cells(67, 25);
    std::string data = check_transmission(test::parse_kitty(encoder.encode(f.pixels, f.palette)),
                                          KittyFormat::png, 67, 25);
    auto file = test::temp_dir() / "picture.png";
    // The stream is a temporary, closed at the end of this statement, so the readers below find
    // the whole file.
    std::ofstream(file, std::ios::binary)
        .write(data.data(), static_cast<std::streamsize>(data.size()));
    EXPECT_EQ(std::system(("pngcheck -q " + file.string() + " >/dev/null").c_str()), 0);
    test::Frame frame = test::read_png_frame(file);
    EXPECT_TRUE(frame.pixels == f.pixels);
    EXPECT_TRUE(frame.palette == f.palette); // 6-bit values survive the 8-bit trip
}

TEST(TerminalKitty, DeflatedRgbChunksFollowTheRulesAndCarryTheFrame) {
    Fixture f(2);
    KittyEncoder encoder(KittyFormat::rgb_deflated);
    encoder.set_cells(160, 60);
    std::string data = check_transmission(test::parse_kitty(encoder.encode(f.pixels, f.palette)),
                                          KittyFormat::rgb_deflated, 160, 60);
    // One byte more than the picture's 192000: data that is one byte too long still inflates and
    // then fails the length check.
    std::vector<std::uint8_t> rgb(320 * 200 * 3 + 1);
    uLongf length = rgb.size();
    ASSERT_EQ(
        uncompress(rgb.data(), &length, reinterpret_cast<const Bytef*>(data.data()), data.size()),
        Z_OK);
    ASSERT_EQ(length, 320u * 200u * 3u);
    int wrong = 0;
    for (std::size_t i = 0; i < pc::framebuffer_size; ++i) {
        const pc::Rgb6& c = f.palette[f.pixels[i]];
        wrong += rgb[3 * i] != expand(c.r) || rgb[3 * i + 1] != expand(c.g) ||
                 rgb[3 * i + 2] != expand(c.b);
    }
    EXPECT_EQ(wrong, 0);
}

// One chunk only, and the next picture under the same id again.
TEST(TerminalKitty, SmallPictureIsOneChunkAndEveryPictureReplacesTheLast) {
    Fixture f(3);
    // A single index throughout compresses far better than the noise, which is what brings the
    // data down to one chunk.
    f.pixels.fill(7);
    KittyEncoder encoder(KittyFormat::png);
    encoder.set_cells(10, 5);
    for (int picture = 0; picture < 3; ++picture) {
        auto commands = test::parse_kitty(encoder.encode(f.pixels, f.palette));
        ASSERT_EQ(commands.size(), 1u);
        check_transmission(commands, KittyFormat::png, 10, 5);
    }
}

TEST(TerminalKitty, DeleteAndCutOffAreWellFormed) {
    auto deleted = test::parse_kitty(pc::terminal::kitty_delete);
    ASSERT_EQ(deleted.size(), 1u);
    EXPECT_EQ(deleted[0].keys, (std::map<std::string, std::string>{
                                   {"a", "d"}, {"d", "I"}, {"i", "1300"}, {"q", "2"}}));
    auto cut = test::parse_kitty(pc::terminal::kitty_cut_off);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_EQ(cut[0].keys, (std::map<std::string, std::string>{{"m", "0"}, {"q", "2"}}));
}

} // namespace
