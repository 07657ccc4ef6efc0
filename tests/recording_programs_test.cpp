// The real programs recording GIFs, videos and PNG folders, read back by
// readers nobody here wrote: ffprobe and ffmpeg, pngcheck, gifsicle, giflib.
#include "recording.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/wait.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Output {
    int status;
    std::string out;
};

// A command of this test's own making through the shell: its exit status
// and standard output.
Output shell(const std::string& command) {
    Output result{-1, {}};
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return result;
    char buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) result.out.append(buffer, n);
    int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

using Env = std::vector<std::pair<std::string, std::string>>;

// A run with the same time of day every time, headless and unpaced.
test::RunResult record(const std::string& program, const std::string& keys, const fs::path& to) {
    return test::run_program(
        program, {}, {{"VGA_KEYS", keys}, {"VGA_CLOCK", "12:00:00.00"}, {"VGA_RECORD", to}});
}

// What ffprobe says of a file's video stream, key by key.
std::map<std::string, std::string> probe(const fs::path& file) {
    auto r = shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                   "stream=codec_name,pix_fmt,width,height,r_frame_rate,sample_aspect_ratio,"
                   "display_aspect_ratio,nb_read_frames -of default=noprint_wrappers=1 " +
                   quoted(file) + " 2>&1");
    std::map<std::string, std::string> values;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);)
        if (auto eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
        else
            values["error"] += line;
    return values;
}

double ratio(const std::string& fraction) {
    auto slash = fraction.find(':') != std::string::npos ? fraction.find(':') : fraction.find('/');
    return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// Every frame ffmpeg decodes from `file`, as RGB bytes.
std::string decoded_rgb(const fs::path& file) {
    return shell("ffmpeg -v error -i " + quoted(file) +
                 " -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -")
        .out;
}

std::string rgb_bytes(const test::Frame& frame) {
    std::string bytes;
    for (std::uint32_t c : test::rgb_of(frame).rgb) {
        bytes.push_back(static_cast<char>(c >> 16));
        bytes.push_back(static_cast<char>(c >> 8));
        bytes.push_back(static_cast<char>(c));
    }
    return bytes;
}

TEST(GifRecording, ShowsTheLatestPictureOfEachFrameAtTheProgramsSpeed) {
    auto dir = test::temp_dir();
    ASSERT_EQ(record("fire2x4", "10:Esc", dir / "png/").exit_code, 0);
    auto run = record("fire2x4", "10:Esc", dir / "fire.gif");
    ASSERT_EQ(run.exit_code, 0) << run.err;
    auto png = test::read_png_frames(dir / "png");
    ASSERT_EQ(png.size(), 10u);

    // Pictures 1..10 at 1, 3, 4, 6, 7, 9, 10, 11, 13, 14 hundredths, the
    // last shown until 16: frames of 2 hundredths at least.
    const int kept[] = {1, 3, 5, 7, 8, 10};
    const int delays[] = {2, 3, 3, 2, 2, 3};
    auto gif = test::read_gif(dir / "fire.gif");
    EXPECT_EQ(gif.aspect_byte, 38);
    EXPECT_EQ(gif.loop_count, 0);
    ASSERT_EQ(gif.images.size(), std::size(kept));
    for (std::size_t i = 0; i < std::size(kept); ++i) {
        EXPECT_EQ(gif.images[i].delay, delays[i]) << i;
        EXPECT_TRUE(gif.screens[i] == test::rgb_of(png[kept[i] - 1])) << "frame " << i;
    }

    // ffmpeg's reader agrees on the pictures and their times.
    auto durations = shell("ffprobe -v error -show_entries packet=duration -of csv=p=0 " +
                           quoted(dir / "fire.gif"));
    EXPECT_EQ(durations.out, "2\n3\n3\n2\n2\n3\n");
    std::string expected;
    for (int k : kept) expected += rgb_bytes(png[k - 1]);
    EXPECT_TRUE(decoded_rgb(dir / "fire.gif") == expected);
}

TEST(GifRecording, SevenHundredFramesPlayNinePointNineNineSeconds) {
    auto gif = test::temp_dir() / "fire.gif";
    ASSERT_EQ(record("fire4x4", "700:x", gif).exit_code, 0);
    auto duration =
        shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(gif));
    EXPECT_EQ(duration.out, "9.990000\n");
    auto read = test::read_gif(gif);
    EXPECT_EQ(read.images.size(), 401u); // 4 pictures of every 7
}

TEST(GifRecording, WithinTenPercentOfGifsicle) {
    // The programs whose frames pack worst: fine changes, and a palette turn.
    for (const char* program : {"fire2x1", "palrot"}) {
        auto dir = test::temp_dir();
        ASSERT_EQ(record(program, "256:x", dir / "ours.gif").exit_code, 0) << program;
        ASSERT_EQ(
            shell("gifsicle -O3 " + quoted(dir / "ours.gif") + " -o " + quoted(dir / "o3.gif"))
                .status,
            0);
        auto ours = static_cast<double>(fs::file_size(dir / "ours.gif"));
        auto theirs = static_cast<double>(fs::file_size(dir / "o3.gif"));
        EXPECT_LT(ours / theirs, 1.10) << program << ": " << ours << " against " << theirs;
    }
}

struct VideoCase {
    const char* extension;
    const char* codec;
    const char* pixels;
    int width, height;
    const char* rate; // as ffprobe reduces it
};

// FFV1 in Matroska: exact colours. Matroska keeps time in milliseconds,
// so ffprobe gives its rate as 23549/336 (70.0863); MP4 keeps the retrace.
const VideoCase videos[] = {
    {"mkv", "ffv1", "bgr0", 320, 200, "23549/336"},
    {"mp4", "h264", "yuv420p", 640, 400, "125875/1796"},
    {"webm", "vp9", "yuv420p", 640, 400, "23549/336"},
};

TEST(VideoRecording, OneFrameARetraceAt4By3DecodedBack) {
    auto dir = test::temp_dir();
    ASSERT_EQ(record("plasma2x1", "70:x", dir / "png/").exit_code, 0);
    auto png = test::read_png_frames(dir / "png");
    ASSERT_EQ(png.size(), 70u);
    std::string expected;
    for (const auto& f : png) expected += rgb_bytes(f);

    for (const VideoCase& v : videos) {
        auto file = dir / (std::string("plasma.") + v.extension);
        auto run = record("plasma2x1", "70:x", file);
        ASSERT_EQ(run.exit_code, 0) << v.extension << ": " << run.err;
        EXPECT_EQ(run.err, "");
        auto p = probe(file);
        EXPECT_EQ(p["error"], "") << v.extension;
        EXPECT_EQ(p["codec_name"], v.codec) << v.extension;
        EXPECT_EQ(p["pix_fmt"], v.pixels) << v.extension;
        EXPECT_EQ(p["width"], std::to_string(v.width)) << v.extension;
        EXPECT_EQ(p["height"], std::to_string(v.height)) << v.extension;
        EXPECT_EQ(p["nb_read_frames"], "70") << v.extension;
        EXPECT_EQ(p["r_frame_rate"], v.rate) << v.extension;
        EXPECT_NEAR(ratio(p["r_frame_rate"]), 25'175'000.0 / 359'200.0, 1e-4) << v.extension;
        // WebM keeps the shown width in whole pixels: 533 for 533.3.
        EXPECT_NEAR(ratio(p["display_aspect_ratio"]), 4.0 / 3.0, 0.001) << v.extension;
        if (std::string(v.extension) != "webm") {
            EXPECT_EQ(p["sample_aspect_ratio"], "5:6") << v.extension;
            EXPECT_EQ(p["display_aspect_ratio"], "4:3") << v.extension;
        }

        if (std::string(v.codec) == "ffv1") {
            EXPECT_TRUE(decoded_rgb(file) == expected) << "FFV1 frames differ from the PNGs";
            continue;
        }
        // Against the PNGs, in RGB as a player shows it, at 320x200.
        auto psnr = shell("ffmpeg -i " + quoted(file) + " -framerate 125875/1796 -i " +
                          quoted(dir / "png" / "%06d.png") +
                          " -lavfi '[0:v]settb=1/70,setpts=N,format=rgb24,"
                          "scale=320:200:flags=neighbor[a];[1:v]settb=1/70,setpts=N,"
                          "format=rgb24[b];[a][b]psnr' -f null - 2>&1");
        auto at = psnr.out.find("average:");
        ASSERT_NE(at, std::string::npos) << psnr.out;
        EXPECT_GE(std::stod(psnr.out.substr(at + 8)), 38.0) << v.extension;
    }
}

// The size of a file, 0 while there is none.
std::uintmax_t size_of(const fs::path& file) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

TEST(VideoRecording, EverySignalLeavesAPlayableFile) {
    const std::pair<int, int> signals[] = {{SIGINT, 255}, {SIGTERM, 143}, {SIGHUP, 129}};
    for (const VideoCase& v : videos) {
        for (auto [signal_number, code] : signals) {
            auto file = test::temp_dir() / (std::string("run.") + v.extension);
            // The signal once frames have gone into the file: it has grown
            // past the size it was first seen with (its header).
            std::uintmax_t header = 0;
            auto run = test::run_program_and_signal(
                "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", file.string()}}, {},
                signal_number, [&](int) {
                    if (header == 0) header = size_of(file);
                    return header != 0 && size_of(file) > header;
                });
            EXPECT_EQ(run.killed_by, 0) << v.extension << " " << signal_number;
            EXPECT_EQ(run.exit_code, code) << v.extension << " " << signal_number << run.err;
            auto p = probe(file);
            EXPECT_EQ(p["error"], "") << v.extension << " " << signal_number;
            EXPECT_GT(std::atoi(p["nb_read_frames"].c_str()), 0)
                << v.extension << " " << signal_number;
        }
    }
}

// A signal the moment the file is there, maybe before any frame: the file
// is ended all the same, with a frame at least.
TEST(VideoRecording, SignalAsTheFileIsMadeLeavesAWholeFile) {
    for (const VideoCase& v : videos) {
        for (int i = 0; i < 5; ++i) {
            auto file = test::temp_dir() / (std::string("run.") + v.extension);
            auto run = test::run_program_and_signal(
                "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", file.string()}}, {}, SIGTERM,
                [&](int) {
                    // Looked at closely, so as to come as early as can be.
                    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (std::chrono::steady_clock::now() < end)
                        if (fs::exists(file)) return true;
                    return true;
                });
            EXPECT_EQ(run.exit_code, 143) << v.extension << run.err;
            auto p = probe(file);
            EXPECT_EQ(p["error"], "") << v.extension;
            EXPECT_GT(std::atoi(p["nb_read_frames"].c_str()), 0) << v.extension;
        }
    }
}

TEST(Recording, TargetsThatCannotBeWrittenSayWhy) {
    auto dir = test::temp_dir();
    for (const char* name :
         {"full.gif", "full.mkv", "full.mp4", "full.webm", "missing/x.gif", "missing/x.mp4"}) {
        auto target = dir / name;
        bool full = std::string(name).starts_with("full");
        if (full) fs::create_symlink("/dev/full", target);
        auto run = record("fire2x2", "5:x", target);
        EXPECT_EQ(run.exit_code, 78) << name;
        EXPECT_EQ(run.out, "") << name;
        const char* reason = full ? "No space left on device" : "No such file or directory";
        EXPECT_TRUE(run.err.starts_with("VGA_RECORD: ")) << run.err;
        EXPECT_NE(run.err.find(target.string()), std::string::npos) << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

// Every file of a PNG folder is named as a frame and passes pngcheck.
void expect_only_whole_pngs(const fs::path& folder) {
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.size() == 10 && name.ends_with(".png")) << name;
    }
    if (files == 0) return;
    auto check = shell("cd " + quoted(folder) + " && pngcheck -q * 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(files, test::read_png_frames(folder).size()) << "numbered without gaps";
}

TEST(PngRecording, KilledAtAnyMomentEveryFileIsAWholePng) {
    for (int i = 0; i < 20; ++i) {
        auto folder = test::temp_dir() / "frames";
        fs::create_directory(folder);
        auto run = test::run_program_and_signal("fire2x1", {{"VGA_RECORD", folder.string() + "/"}},
                                                SIGKILL, 40 + 13 * i);
        EXPECT_EQ(run.killed_by, SIGKILL);
        expect_only_whole_pngs(folder);
    }
}

// A file system of 200 kB of its own, where this process may mount one.
struct TinyDisk {
    fs::path at = test::temp_dir();
    bool mounted = ::mount("mode13-test", at.c_str(), "tmpfs", 0, "size=200k") == 0;
    ~TinyDisk() {
        if (mounted) ::umount(at.c_str());
    }
};

TEST(Recording, AFullDiskEndsTheRunWith78AndLeavesWholeFilesOnly) {
    for (const char* name : {"frames/", "run.gif", "run.mkv"}) {
        TinyDisk disk;
        if (!disk.mounted) GTEST_SKIP() << "cannot mount a tmpfs here: " << std::strerror(errno);
        auto run = record("fire2x1", "2000:x", disk.at / name);
        EXPECT_EQ(run.exit_code, 78) << name;
        EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        if (std::string(name) == "frames/") {
            expect_only_whole_pngs(disk.at / name);
            EXPECT_GT(test::read_png_frames(disk.at / name).size(), 5u);
        }
    }
}

} // namespace
