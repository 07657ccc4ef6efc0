#include "gif_timing.h"
#include "recorder.h"
#include "recorders.h"
#include "recording.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

namespace {

using pc::gif::Frame;

// Runs the pacer over pictures at `retraces`: the frames it writes.
std::vector<Frame> frames_for(const std::vector<std::uint64_t>& retraces) {
    pc::gif::FramePacer pacer;
    std::vector<Frame> frames;
    for (auto k : retraces)
        if (auto step = pacer.picture_at(k); step.write) frames.push_back(*step.write);
    auto ending = pacer.finish();
    for (int i = 0; i < ending.count; ++i) frames.push_back(ending.frames[i]);
    return frames;
}

std::vector<std::uint64_t> retraces_from_1(int n) {
    std::vector<std::uint64_t> k(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) k[i] = static_cast<std::uint64_t>(i + 1);
    return k;
}

TEST(GifTiming, RetraceTimesRoundToHundredths) {
    // k * 359200 / 25175000 s, in hundredths: 1.43, 2.85, 4.28, 5.71, ...
    constexpr std::uint64_t expected[] = {0, 1, 3, 4, 6, 7, 9, 10, 11, 13, 14, 16};
    for (std::uint64_t k = 0; k < std::size(expected); ++k)
        EXPECT_EQ(pc::gif::hundredths_at(k), expected[k]) << k;
    EXPECT_EQ(pc::gif::hundredths_at(700), 999u);
    EXPECT_EQ(pc::gif::hundredths_at(701), 1000u);
    EXPECT_EQ(pc::gif::hundredths_at(70'086), 100'000u); // 1000.0035 s
}

TEST(GifTiming, FramesStartAtRoundedTimesAndLastTwoHundredths) {
    // Pictures at 1, 3, 4, 6, 7, 9, 10, 11, 13, 14, 16 hundredths: the one
    // at 4 falls inside the frame begun at 3 and replaces its picture.
    const std::vector<Frame> expected = {{1, 2},  {3, 3},  {5, 3},  {7, 2},  {8, 2},
                                         {10, 3}, {12, 3}, {14, 2}, {15, 2}, {17, 3}};
    auto frames = frames_for(retraces_from_1(30));
    frames.resize(expected.size());
    EXPECT_EQ(frames, expected);
}

TEST(GifTiming, SevenHundredRetracesPlayNinePointNineNineSeconds) {
    auto frames = frames_for(retraces_from_1(700));
    unsigned total = 0;
    for (const Frame& f : frames) {
        EXPECT_GE(f.delay, 2u);
        EXPECT_LE(f.delay, 4u);
        total += f.delay;
    }
    EXPECT_EQ(total, 999u);
    // Four of every seven pictures (40 a second); the last is always shown.
    EXPECT_EQ(frames.size(), 401u);
    ASSERT_FALSE(frames.empty());
    // 698 starts at 996, 700 at 999, the end is 1000: 700 takes 698's place.
    EXPECT_EQ(frames.back(), (Frame{700, 4}));
    EXPECT_EQ(frames[frames.size() - 2], (Frame{697, 2})); // 697 starts at 994
}

TEST(GifTiming, LateAndLongPicturesKeepTheClock) {
    struct Case {
        std::vector<std::uint64_t> retraces;
        std::vector<Frame> frames;
    };
    const Case cases[] = {
        {{5}, {{5, 2}}}, // from 7 to 9
        // 1, 3, 7, 13, 14 hundredths, ending at 16: 10 replaces 9
        {{1, 2, 5, 9, 10}, {{1, 2}, {2, 4}, {5, 6}, {10, 3}}},
        // a long wait is held as long as GIF can
        {{1, 100'000}, {{1, 65535}, {100'000, 2}}},
        // 2 would show from 3 to 4, too short: it takes 1's place from 1
        {{1, 2}, {{2, 3}}},
    };
    for (const auto& c : cases) EXPECT_EQ(frames_for(c.retraces), c.frames) << c.retraces.size();
}

} // namespace

namespace {

struct Pic {
    std::array<std::uint8_t, pc::framebuffer_size> pixels{};
    pc::Palette palette{};
    pc::Picture view() const { return {pixels, palette}; }
    void fill(int x, int y, int w, int h, std::uint8_t colour) {
        for (int r = y; r < y + h; ++r)
            for (int c = x; c < x + w; ++c) pixels[static_cast<std::size_t>(r * 320 + c)] = colour;
    }
};

// Noise in colours 8..255 on a palette of distinct colours.
Pic noise(unsigned seed) {
    Pic p;
    std::mt19937 random(seed);
    for (auto& v : p.pixels) v = static_cast<std::uint8_t>(8 + random() % 248);
    for (std::size_t i = 0; i < 256; ++i)
        p.palette[i] = {static_cast<std::uint8_t>(i % 64), static_cast<std::uint8_t>((i / 4) % 64),
                        static_cast<std::uint8_t>(63 - i % 64)};
    return p;
}

std::filesystem::path record(const std::vector<std::pair<std::uint64_t, Pic>>& pictures,
                             const char* name = "run.gif") {
    auto file = test::temp_dir() / name;
    auto opened = pc::open_gif_recorder(file.string());
    EXPECT_TRUE(opened) << opened.reason();
    if (!opened) return file;
    auto& gif = *opened;
    for (const auto& [retrace, p] : pictures) {
        const pc::Outcome<> written = gif->write(p.view(), retrace);
        EXPECT_TRUE(written) << written.reason();
    }
    const pc::Outcome<> finished = gif->finish();
    EXPECT_TRUE(finished) << finished.reason();
    return file;
}

TEST(GifEncoder, ShowsTheLatestPictureOfEachFrameForItsTime) {
    // A square moving right over noise, a picture every retrace.
    std::vector<std::pair<std::uint64_t, Pic>> pictures;
    for (int k = 1; k <= 10; ++k) {
        Pic p = noise(1);
        p.fill(10 * k, 50, 20, 10, 7);
        pictures.emplace_back(k, p);
    }
    auto gif = test::read_gif(record(pictures));
    EXPECT_EQ(gif.width, 320);
    EXPECT_EQ(gif.height, 200);
    EXPECT_EQ(gif.aspect_byte, 38); // (1 / 1.2) * 64 - 15
    EXPECT_EQ(gif.loop_count, 0);
    const int kept[] = {1, 3, 5, 7, 8, 10};
    const int delays[] = {2, 3, 3, 2, 2, 3};
    ASSERT_EQ(gif.images.size(), std::size(kept));
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        EXPECT_EQ(gif.images[i].delay, delays[i]) << i;
        EXPECT_TRUE(gif.screens[i] == test::rgb_of({pictures[kept[i] - 1].second.pixels,
                                                    pictures[kept[i] - 1].second.palette}))
            << "frame " << i << " is not picture " << kept[i];
        EXPECT_FALSE(gif.images[i].local_table) << i;
    }
    const auto& first = gif.images[0];
    EXPECT_EQ((std::array{first.left, first.top, first.width, first.height}),
              (std::array{0, 0, 320, 200}));
    // From picture 1 to 3 the square moves from 10..29 to 30..49.
    const auto& second = gif.images[1];
    EXPECT_EQ((std::array{second.left, second.top, second.width, second.height}),
              (std::array{10, 50, 40, 10}));
}

TEST(GifEncoder, ALocalColourTableOnlyWhilePaletteDiffers) {
    Pic a = noise(2);
    a.pixels[20 * 320 + 100] = 5;
    a.pixels[150 * 320 + 200] = 5;
    Pic b = a;
    b.palette[5] = {63, 63, 0};
    Pic c = a;
    c.pixels[199 * 320 + 319] = 6;
    auto gif = test::read_gif(record({{1, a}, {3, b}, {5, c}}));
    ASSERT_EQ(gif.images.size(), 3u);
    EXPECT_FALSE(gif.images[0].local_table);
    EXPECT_TRUE(gif.images[1].local_table);
    EXPECT_FALSE(gif.images[2].local_table);
    // Only the two pixels of colour 5 change colour in picture b.
    const auto& i1 = gif.images[1];
    EXPECT_EQ((std::array{i1.left, i1.top, i1.width, i1.height}), (std::array{100, 20, 101, 131}));
    const Pic* expected[] = {&a, &b, &c};
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_TRUE(gif.screens[i] == test::rgb_of({expected[i]->pixels, expected[i]->palette}))
            << i;
}

TEST(GifEncoder, UnchangedPixelsGoTransparentWhereThatIsSmaller) {
    Pic a = noise(3);
    Pic b = a; // two corners change: the rectangle is the whole screen
    b.pixels[0] = 1;
    b.pixels[63999] = 2;
    Pic c = b; // nothing changes
    auto one = record({{1, a}}, "one.gif");
    auto three = record({{1, a}, {3, b}, {5, c}}, "three.gif");
    auto gif = test::read_gif(three);
    ASSERT_EQ(gif.images.size(), 3u);
    EXPECT_EQ(gif.images[1].width * gif.images[1].height, 64000);
    EXPECT_GE(gif.images[1].transparent, 0);
    EXPECT_EQ(gif.images[2].width * gif.images[2].height, 1);
    EXPECT_TRUE(gif.screens[1] == test::rgb_of({b.pixels, b.palette}));
    EXPECT_TRUE(gif.screens[2] == gif.screens[1]);
    EXPECT_LT(std::filesystem::file_size(three), std::filesystem::file_size(one) + 1000);
}

// Noise over every index, 0 among them.
Pic every_index(unsigned seed) {
    Pic p = noise(seed);
    std::mt19937 random(seed);
    for (auto& v : p.pixels) v = static_cast<std::uint8_t>(random() % 256);
    return p;
}

bool shows(const test::Gif& gif, std::size_t i, const Pic& p) {
    return i < gif.screens.size() && gif.screens[i] == test::rgb_of({p.pixels, p.palette});
}

// Pixels of index 0 are pictures like any other, also where the frame
// leaves unchanged pixels transparent: far-apart pixels turned to 0 make a
// frame of the whole screen, nearly all of it unchanged.
TEST(GifEncoder, PixelsOfIndexZeroChangeLikeAnyOther) {
    Pic a = every_index(5);
    a.pixels[0] = a.pixels[63999] = a.pixels[100 * 320 + 160] = 9;
    Pic b = a;
    b.pixels[0] = b.pixels[63999] = b.pixels[100 * 320 + 160] = 0;
    Pic c = b;
    c.pixels[0] = 9;
    c.pixels[199 * 320] = c.pixels[319] = 0;
    auto gif = test::read_gif(record({{1, a}, {3, b}, {5, c}}));
    ASSERT_EQ(gif.images.size(), 3u);
    EXPECT_GE(gif.images[1].transparent, 0) << "the case to check: unchanged pixels see-through";
    EXPECT_TRUE(shows(gif, 0, a));
    EXPECT_TRUE(shows(gif, 1, b));
    EXPECT_TRUE(shows(gif, 2, c));
}

// The LZW code size covers the largest index: 0 and 2^k need k + 1 bits.
TEST(GifEncoder, LargestIndexAtAPowerOfTwoKeepsItsColour) {
    for (int k = 2; k <= 7; ++k) {
        Pic p = noise(6);
        p.pixels.fill(0);
        p.fill(100, 50, 120, 100, static_cast<std::uint8_t>(1 << k));
        auto gif = test::read_gif(record({{1, p}}));
        EXPECT_TRUE(shows(gif, 0, p)) << "0 and " << (1 << k);
    }
}

// A palette entry no pixel uses takes the colour of one that is used: the
// picture shows the same, and must still after the frames that follow.
TEST(GifEncoder, AnUnusedEntryTakingAUsedColourChangesNothingShown) {
    Pic a = noise(7); // colours 8..255: 0..7 unused
    a.pixels[0] = 200;
    Pic b = a;
    b.palette[3] = a.palette[200];
    Pic c = b;
    c.pixels[150 * 320 + 10] = 200;
    auto gif = test::read_gif(record({{1, a}, {3, b}, {5, c}}));
    ASSERT_EQ(gif.images.size(), 3u);
    EXPECT_TRUE(shows(gif, 0, a));
    EXPECT_TRUE(shows(gif, 1, b)) << "b shows as a does";
    EXPECT_TRUE(shows(gif, 1, a));
    EXPECT_TRUE(shows(gif, 2, c));
}

// The write() calls this process has made so far.
long writes_so_far() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long value = -1;
    while (io >> key >> value)
        if (key == "syscw:") return value;
    return -1;
}

TEST(GifEncoder, WritesTheFileInLargeChunks) {
    if (writes_so_far() < 0) GTEST_SKIP() << "no write counts in /proc/self/io";
    auto file = test::temp_dir() / "noise.gif";
    auto opened = pc::open_gif_recorder(file.string());
    ASSERT_TRUE(opened) << opened.reason();
    auto& gif = *opened;
    long before = writes_so_far();
    for (unsigned k = 1; k <= 140; ++k) {
        const pc::Outcome<> written = gif->write(noise(k).view(), k);
        ASSERT_TRUE(written) << written.reason();
    }
    const pc::Outcome<> finished = gif->finish();
    ASSERT_TRUE(finished) << finished.reason();
    long writes = writes_so_far() - before;
    auto size = static_cast<long>(std::filesystem::file_size(file));
    EXPECT_GT(size, 80 * 64000); // 80 frames of noise that no LZW packs
    EXPECT_LE(writes, 2 + size / (512 * 1024)) << size << " bytes";
}

// Written out at least once a second, the first frame at once, so that a
// run killed outright leaves its frames but the last second's: pictures
// that pack small never wait for the buffer to fill.
TEST(GifEncoder, WritesOutTheFirstFrameAtOnceAndThenEverySecond) {
    auto file = test::temp_dir() / "slow.gif";
    auto partial = file.parent_path() / "slow.partial.gif";
    auto opened = pc::open_gif_recorder(file.string());
    ASSERT_TRUE(opened) << opened.reason();
    auto& gif = *opened;
    Pic p = noise(8);
    std::uint64_t k = 1;
    auto picture = [&] {
        p.pixels[k % 64000] = static_cast<std::uint8_t>(k);
        const pc::Outcome<> written = gif->write(p.view(), k);
        ASSERT_TRUE(written) << written.reason();
        ++k;
    };
    for (int i = 0; i < 4; ++i) picture(); // the first frame is complete
    const auto first = std::filesystem::file_size(partial);
    EXPECT_GT(first, 6u + 13 + 768) << "the header and first frame are out";
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1100)) picture();
    picture();
    EXPECT_GT(std::filesystem::file_size(partial), first + (k - 8) / 2 * 10)
        << "the frames of that second are out";
    EXPECT_FALSE(std::filesystem::exists(file)) << "named only once whole";
    const pc::Outcome<> finished = gif->finish();
    ASSERT_TRUE(finished) << finished.reason();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_FALSE(std::filesystem::exists(partial));
}

TEST(GifEncoder, SaysWhyItCannotWrite) {
    struct Case {
        const char* path;
        const char* reason;
    };
    const Case cases[] = {
        {"/dev/full", "it is a device, not a regular file"},
        {"/proc/mode13-cannot-be-here/x.gif", "No such file or directory"},
    };
    for (auto [path, reason] : cases) {
        const auto opened = pc::open_gif_recorder(path);
        ASSERT_FALSE(opened) << path;
        EXPECT_NE(opened.reason().find(path), std::string::npos) << opened.reason();
        EXPECT_NE(opened.reason().find(reason), std::string::npos) << opened.reason();
    }
}

} // namespace

namespace {

// A video's timestamps are its pictures' retraces from the first, gaps
// kept: in MP4's time base of 1/125875 s a retrace is 1796.
TEST(VideoEncoder, TimestampsFollowTheRetracesGapsIncluded) {
    auto file = test::temp_dir() / "gap.mp4";
    auto opened = pc::open_video_recorder(file.string(), pc::VideoFormat::h264_mp4);
    ASSERT_TRUE(opened) << opened.reason();
    auto& video = *opened;
    for (std::uint64_t k : {1, 2, 3, 7, 8}) {
        const pc::Outcome<> written = video->write(noise(static_cast<unsigned>(k)).view(), k);
        ASSERT_TRUE(written) << written.reason();
    }
    const pc::Outcome<> finished = video->finish();
    ASSERT_TRUE(finished) << finished.reason();
    video.reset();

    FILE* pipe = ::popen(("ffprobe -v error -select_streams v:0 -show_entries "
                          "stream=time_base:packet=pts -of csv=p=0 '" +
                          file.string() + "' </dev/null")
                             .c_str(),
                         "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    for (int c; (c = std::fgetc(pipe)) != EOF;) out.push_back(static_cast<char>(c));
    ::pclose(pipe);
    std::istringstream lines(out);
    std::vector<long> pts;
    std::string time_base;
    for (std::string line; std::getline(lines, line);)
        if (line.find('/') != std::string::npos)
            time_base = line;
        else if (!line.empty())
            pts.push_back(std::stol(line));
    EXPECT_EQ(time_base, "1/125875") << out;
    std::sort(pts.begin(), pts.end());
    for (long& p : pts) {
        EXPECT_EQ(p % 1796, 0) << p;
        p /= 1796;
    }
    EXPECT_EQ(pts, (std::vector<long>{0, 1, 2, 6, 7})) << out;
}

} // namespace
