/*
 * Writes pictures through the PNG folder recorder and reads them back to compare pixels and 6-bit
 * palettes, then checks that a place that cannot be written gives a reason instead of a recorder.
 * A recorder is opened, given numbered pictures, and finished before its folder is read.
 */
#include "recorder.h"
#include "recorders.h"
#include "recording.h"
#include "run_program.h"

#include <gtest/gtest.h>

namespace {

// An "F" in distinct colours on a palette with distinct channels shows
// flips, transposes and R/B swaps.
struct Fixture {
    std::array<std::uint8_t, 64000> pixels{};
    pc::Palette palette{};
    Fixture() {
        // Entry 200 is (8, 50, 55): three different channels, so a red and blue swap changes it.
        for (std::size_t i = 0; i < 256; ++i)
            palette[i] = {static_cast<std::uint8_t>(i % 64),
                          static_cast<std::uint8_t>((i / 4) % 64),
                          static_cast<std::uint8_t>(63 - i % 64)};
        for (int y = 20; y < 180; ++y) pixels[static_cast<std::size_t>(y * 320 + 40)] = 200;
        for (int x = 40; x < 140; ++x) pixels[static_cast<std::size_t>(20 * 320 + x)] = 201;
        for (int x = 40; x < 100; ++x) pixels[static_cast<std::size_t>(90 * 320 + x)] = 7;
        // The last pixel of the top row, a lone mark in one corner that a flip would move.
        pixels[319] = 255;
    }
    pc::Picture picture() const { return {pixels, palette}; }
};

TEST(Recorder, PngFolderKeepsPixelsAndSixBitPalette) {
    Fixture f;
    auto dir = test::temp_dir() / "frames";
    auto opened = pc::open_png_recorder(dir.string());
    ASSERT_TRUE(opened) << opened.reason();
    auto& recorder = *opened;
    pc::Outcome<> written = recorder->write(f.picture(), 1);
    ASSERT_TRUE(written) << written.reason();
    // Changed between the two writes, so the first picture must have kept its own colours: entry 1
    // there is still (1, 0, 62).
    f.palette[1] = {63, 0, 0};
    written = recorder->write(f.picture(), 2);
    ASSERT_TRUE(written) << written.reason();
    ASSERT_TRUE(recorder->finish());
    auto frames = test::read_png_frames(dir);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].pixels, f.pixels);
    EXPECT_EQ(frames[1].palette, f.palette);
    EXPECT_EQ(frames[0].palette[1], (pc::Rgb6{1, 0, 62}));
}

TEST(Recorder, UnwritablePlacesAreReported) {
    // /proc takes no new folders, even from root, so opening fails whoever runs the test.
    const auto folder = pc::open_png_recorder("/proc/mode13-cannot-be-here/");
    ASSERT_FALSE(folder);
    EXPECT_NE(folder.reason().find("mode13-cannot-be-here"), std::string::npos);
    const auto gif = pc::open_gif_recorder("/proc/mode13-cannot-be-here/x.gif");
    ASSERT_FALSE(gif);
    EXPECT_FALSE(gif.reason().empty());
}

} // namespace
