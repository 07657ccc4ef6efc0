// The real programs recording GIFs, videos and PNG folders, read back by
// readers nobody here wrote: ffprobe and ffmpeg, pngcheck, gifsicle, giflib.
#include "recording.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

struct Output {
    int status;
    std::string out;
};

// A command of this test's own making through the shell: its exit status
// and standard output. It reads nothing: ffmpeg would take the test's
// standard input for keys (a q there ends it).
Output shell(const std::string& command) {
    Output result{-1, {}};
    FILE* pipe = ::popen(("exec </dev/null; " + command).c_str(), "r");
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
    auto r =
        shell("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
              "stream=codec_name,pix_fmt,width,height,r_frame_rate,sample_aspect_ratio,"
              "display_aspect_ratio,nb_read_frames,start_time -of default=noprint_wrappers=1 " +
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

// The time a file's pictures cover, in seconds: to the end of its latest.
double covered_seconds(const fs::path& file) {
    std::istringstream packets(shell("ffprobe -v error -select_streams v:0 -show_entries "
                                     "packet=pts_time,duration_time -of csv=p=0 " +
                                     quoted(file))
                                   .out);
    double end = 0;
    for (std::string line; std::getline(packets, line);)
        if (auto comma = line.find(','); comma != std::string::npos)
            end = std::max(end, std::atof(line.c_str()) + std::atof(line.c_str() + comma + 1));
    return end;
}

double ratio(const std::string& fraction) {
    auto slash = fraction.find(':') != std::string::npos ? fraction.find(':') : fraction.find('/');
    return std::stod(fraction.substr(0, slash)) / std::stod(fraction.substr(slash + 1));
}

// Every frame ffmpeg decodes from `file`, as RGB bytes.
std::string decoded_rgb(const fs::path& file) {
    return shell("ffmpeg -nostdin -v error -i " + quoted(file) +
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

// Every screen a GIF viewer shows is one of the pictures of the same run,
// in their order, and the last is the last picture: a GIF drops pictures
// (it shows one a hundredth at most) but never shows one that was not.
void expect_screens_are_pictures(const test::Gif& gif, const std::vector<test::Frame>& pictures,
                                 const std::string& what) {
    std::vector<test::RgbPicture> shown;
    for (const auto& p : pictures) shown.push_back(test::rgb_of(p));
    ASSERT_FALSE(gif.screens.empty()) << what;
    std::size_t next = 0, wrong = 0;
    for (std::size_t i = 0; i < gif.screens.size(); ++i) {
        auto k = std::find(shown.begin() + static_cast<std::ptrdiff_t>(next), shown.end(),
                           gif.screens[i]);
        if (k == shown.end()) {
            ++wrong;
            ADD_FAILURE_AT(__FILE__, __LINE__) << what << ": frame " << i << " after picture "
                                               << next + 1 << " is no later picture";
            if (wrong == 3) return;
            continue;
        }
        next = static_cast<std::size_t>(k - shown.begin());
    }
    EXPECT_EQ(next + 1, shown.size()) << what << ": the last frame is not the last picture";
}

TEST(GifRecording, EveryFrameOfEveryProgramIsOneOfItsPictures) {
    for (const char* program : {"fire4x4", "fire2x4", "fire2x2", "fire2x1", "plasma2x2",
                                "plasma2x1", "spin3d", "palrot"}) {
        auto dir = test::temp_dir();
        ASSERT_EQ(record(program, "200:x", dir / "png/").exit_code, 0) << program;
        auto run = record(program, "200:x", dir / "run.gif");
        ASSERT_EQ(run.exit_code, 0) << program << ": " << run.err;
        auto pictures = test::read_png_frames(dir / "png");
        ASSERT_EQ(pictures.size(), 200u) << program;
        expect_screens_are_pictures(test::read_gif(dir / "run.gif"), pictures, program);
    }
}

TEST(GifRecording, SevenHundredFramesPlayNinePointNineNineSeconds) {
    auto dir = test::temp_dir();
    auto gif = dir / "fire.gif";
    ASSERT_EQ(record("fire4x4", "700:x", gif).exit_code, 0);
    auto duration =
        shell("ffprobe -v error -show_entries format=duration -of csv=p=0 " + quoted(gif));
    EXPECT_EQ(duration.out, "9.990000\n");
    auto read = test::read_gif(gif);
    EXPECT_EQ(read.images.size(), 401u); // 4 pictures of every 7
    ASSERT_EQ(record("fire4x4", "700:x", dir / "png/").exit_code, 0);
    expect_screens_are_pictures(read, test::read_png_frames(dir / "png"), "fire4x4");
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
        // Small, and showing what was recorded.
        ASSERT_EQ(record(program, "256:x", dir / "png/").exit_code, 0) << program;
        auto gif = test::read_gif(dir / "ours.gif");
        expect_screens_are_pictures(gif, test::read_png_frames(dir / "png"), program);
        EXPECT_TRUE(test::read_gif(dir / "o3.gif").screens == gif.screens)
            << program << ": gifsicle's optimised copy shows other pictures";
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
        // The first picture at 0, whatever the encoder's reordering delay.
        EXPECT_EQ(p["start_time"], "0.000000") << v.extension;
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
        auto psnr = shell("ffmpeg -nostdin -i " + quoted(file) + " -framerate 125875/1796 -i " +
                          quoted(dir / "png" / "%06d.png") +
                          " -lavfi '[0:v]settb=1/70,setpts=N,format=rgb24,"
                          "scale=320:200:flags=neighbor[a];[1:v]settb=1/70,setpts=N,"
                          "format=rgb24[b];[a][b]psnr' -f null - 2>&1");
        auto at = psnr.out.find("average:");
        ASSERT_NE(at, std::string::npos) << psnr.out;
        EXPECT_GE(std::stod(psnr.out.substr(at + 8)), 38.0) << v.extension;
    }
}

// A file's bytes, "" where there is none.
std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The size of a file, 0 while there is none.
std::uintmax_t size_of(const fs::path& file) {
    std::error_code ec;
    std::uintmax_t size = fs::file_size(file, ec);
    return ec ? 0 : size;
}

// Where a recording is written until it is whole: "run.mkv" as "run.partial.mkv".
fs::path partial(const fs::path& file) {
    return file.parent_path() / (file.stem().string() + ".partial" + file.extension().string());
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
                    if (header == 0) header = size_of(partial(file));
                    return header != 0 && size_of(partial(file)) > header;
                });
            EXPECT_EQ(run.killed_by, 0) << v.extension << " " << signal_number;
            EXPECT_EQ(run.exit_code, code) << v.extension << " " << signal_number << run.err;
            EXPECT_EQ(run.killed_by, 0) << "the program ended itself";
            EXPECT_FALSE(fs::exists(partial(file))) << v.extension << " " << signal_number;
            auto p = probe(file);
            EXPECT_EQ(p["error"], "") << v.extension << " " << signal_number;
            EXPECT_GT(std::atoi(p["nb_read_frames"].c_str()), 0)
                << v.extension << " " << signal_number;
        }
    }
}

// A signal the moment the file is made, maybe before any picture: the
// run ends with its code and leaves a whole file, or none where it showed
// no picture, and never the partial one.
TEST(VideoRecording, SignalAsTheFileIsMadeLeavesAWholeFileOrNone) {
    for (const VideoCase& v : videos) {
        for (int i = 0; i < 5; ++i) {
            auto file = test::temp_dir() / (std::string("run.") + v.extension);
            auto run = test::run_program_and_signal(
                "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", file.string()}}, {}, SIGTERM,
                [&](int) {
                    // Looked at closely, so as to come as early as can be.
                    auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                    while (std::chrono::steady_clock::now() < end)
                        if (fs::exists(partial(file))) return true;
                    return true;
                });
            EXPECT_EQ(run.exit_code, 143) << v.extension << run.err;
            EXPECT_EQ(run.killed_by, 0) << "the program ended itself";
            EXPECT_FALSE(fs::exists(partial(file))) << v.extension;
            if (!fs::exists(file)) continue;
            auto p = probe(file);
            EXPECT_EQ(p["error"], "") << v.extension;
            EXPECT_GT(std::atoi(p["nb_read_frames"].c_str()), 0) << v.extension;
        }
    }
}

// kill -9 (or the out-of-memory killer, or a power cut) at a random moment
// once the first frames are out: the partial file beside the name plays up
// to the last half second or so, and a file already there is untouched.
TEST(Recording, KilledOutrightLeavesThePartialFileReadable) {
    using Clock = std::chrono::steady_clock;
    std::mt19937 random(16);
    auto dir = test::temp_dir();
    for (const char* extension : {"mkv", "mp4", "webm", "gif"}) {
        const bool gif = std::string_view(extension) == "gif";
        auto file = dir / (std::string("old.") + extension);
        ASSERT_EQ(record("fire2x2", "20:x", file).exit_code, 0) << extension;
        const std::string before = contents(file);
        for (int i = 1; i <= 3; ++i) {
            // A killed run's partial file is not taken over by the next run:
            // old.partial.mkv, then old.partial-2.mkv, old.partial-3.mkv.
            auto left = i == 1 ? partial(file)
                               : dir / ("old.partial-" + std::to_string(i) + "." + extension);
            const auto extra = std::chrono::milliseconds(random() % 3500);
            // The encoder keeps up as it would on a machine of its own.
            const test::AheadOfOtherWork ahead;
            std::uintmax_t first = 0;
            Clock::time_point appeared{}, grown{}, killed{};
            auto run = test::run_program_and_signal(
                "fire2x2", {}, {{"VGA_PACE", "real"}, {"VGA_RECORD", file.string()}}, {}, SIGKILL,
                [&](int) {
                    auto size = size_of(left);
                    auto now = Clock::now();
                    if (first == 0 && size > 0) {
                        first = size;
                        appeared = now;
                    }
                    if (grown == Clock::time_point{} && first != 0 && size > first) grown = now;
                    if (grown == Clock::time_point{} || now - grown < extra) return false;
                    killed = now;
                    return true;
                });
            EXPECT_EQ(run.killed_by, SIGKILL) << extension;
            EXPECT_TRUE(contents(file) == before) << extension << ": the old file changed";
            auto p = probe(left);
            EXPECT_EQ(p["error"], "") << left << " killed " << extra.count() << " ms in";
            EXPECT_EQ(p["width"], std::string(extension) == "mkv" || gif ? "320" : "640") << left;
            // All but the last part: the pictures of all but the last two
            // seconds (a half-second part, the encoder's queue of up to 0.9 s
            // and what the codec holds back). Timed by the pictures' own
            // times: a retrace a busy machine made the program miss has no
            // picture, but its time passes.
            const double recorded = std::chrono::duration<double>(killed - appeared).count();
            const int frames = std::atoi(p["nb_read_frames"].c_str());
            EXPECT_GT(frames, 0) << left;
            EXPECT_GE(covered_seconds(left), recorded - 2.0)
                << left << ": killed " << recorded << " s after it appeared, " << frames
                << " frames";
        }
    }
}

// Nothing is written where no file can be made, nor where the name is not
// a regular file: a device, or a FIFO that would wait for a reader, and
// would be replaced by the rename that ends a recording.
TEST(Recording, TargetsThatCannotBeWrittenSayWhy) {
    struct Case {
        const char* name;
        const char* reason;
    };
    const Case cases[] = {
        {"full.gif", "it is a device, not a regular file"},
        {"full.mkv", "it is a device, not a regular file"},
        {"full.mp4", "it is a device, not a regular file"},
        {"full.webm", "it is a device, not a regular file"},
        {"fifo.gif", "it is a FIFO, not a regular file"},
        {"fifo.mkv", "it is a FIFO, not a regular file"},
        {"fifo.mp4", "it is a FIFO, not a regular file"},
        {"missing/x.gif", "No such file or directory"},
        {"missing/x.mp4", "No such file or directory"},
    };
    auto dir = test::temp_dir();
    for (auto [name, reason] : cases) {
        auto target = dir / name;
        if (std::string(name).starts_with("full")) fs::create_symlink("/dev/full", target);
        if (std::string(name).starts_with("fifo")) {
            ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
        }
        auto run = record("fire2x2", "5:x", target);
        EXPECT_EQ(run.exit_code, 78) << name;
        EXPECT_EQ(run.out, "") << name;
        EXPECT_TRUE(run.err.starts_with("VGA_RECORD: ")) << run.err;
        EXPECT_NE(run.err.find(std::string(
                      dir / (std::string(name).starts_with("missing") ? "missing" : name))),
                  std::string::npos)
            << run.err;
        EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    // Nothing but what the test put there.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
    EXPECT_EQ(entries, 7u);
}

// A run refused before its first picture (no terminal to draw in, a point
// file that is not there) leaves a recording of the same name as it was,
// and no partial file.
TEST(Recording, ARefusedRunLeavesAnEarlierRecordingAsItWas) {
    struct Refusal {
        const char* program;
        std::vector<std::string> args;
        Env env;
    };
    const Refusal refusals[] = {
        {"fire2x2", {}, {{"VGA_DISPLAY", "terminal"}}},
        {"spin3d", {"nothere.pt3"}, {}},
    };
    for (const char* extension : {"gif", "mkv", "mp4", "webm"}) {
        auto dir = test::temp_dir();
        auto file = dir / (std::string("keep.") + extension);
        ASSERT_EQ(record("fire2x2", "300:x", file).exit_code, 0) << extension;
        const std::string before = contents(file);
        for (const auto& r : refusals) {
            Env env = r.env;
            env.emplace_back("VGA_RECORD", file.string());
            auto run = test::run_program(r.program, r.args, env);
            EXPECT_NE(run.exit_code, 0) << extension << " " << r.program;
            EXPECT_TRUE(contents(file) == before) << extension << " " << r.program << ": changed";
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
            EXPECT_EQ(entries, 1u) << extension << " " << r.program << ": a partial file is left";
        }
    }
}

// A name is the name of a file in the folder, whatever FFmpeg would make
// of it: nothing goes to the network or to standard output.
TEST(Recording, ANameIsAFileNameNeverAUrl) {
    // A listener where a "tcp:" name would connect to.
    int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));

    auto dir = test::temp_dir();
    const std::string names[] = {"tcp:127.0.0.1:" + port + ".mkv",
                                 "tcp:127.0.0.1:" + port + ".gif",
                                 "pipe:1.mkv",
                                 "pipe:1.mp4",
                                 "file:x.mp4",
                                 "concat:a.webm",
                                 "a:b.mkv"};
    for (const std::string& name : names) {
        auto run =
            test::run_program("fire2x2", {}, {{"VGA_KEYS", "10:x"}, {"VGA_RECORD", name}}, dir);
        EXPECT_EQ(run.exit_code, 0) << name << ": " << run.err;
        EXPECT_EQ(run.out, "") << name;
        // ffprobe's own "file:" keeps it from reading the name as a URL.
        auto p = probe("file:" + (dir / name).string());
        EXPECT_EQ(p["error"], "") << name;
        EXPECT_EQ(p["nb_read_frames"], name.ends_with(".gif") ? "6" : "10") << name;
    }
    EXPECT_LT(::accept(listener, nullptr, nullptr), 0) << "a recording connected";
    ::close(listener);
}

// Whether the process has its SIGTERM handler in place (/proc's SigCgt mask),
// so that a signal then ends it through the handler and not by default.
bool catches_sigterm(int pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with("SigCgt:"))
            return (std::stoull(line.substr(7), nullptr, 16) >> (SIGTERM - 1)) & 1;
    return false;
}

// FFmpeg, the codecs it pulls in, SDL and GL are mapped only by a run that
// records a video (or opens a window): a headless run, and one recording
// PNGs or a GIF, start like a small tool.
TEST(Recording, OnlyAVideoLoadsFFmpeg) {
    // What a video brings, and what else no run without a window or a
    // video maps.
    const char* video_only[] = {"mode13_video.so", "libavcodec", "libavformat", "libswscale"};
    const char* with_ffmpeg[] = {"libavutil", "libx264", "libvpx", "libdav1d", "libgnutls"};
    const char* window_only[] = {"mode13_window.so", "libSDL2", "libGL",
                                 "libEGL",           "libLLVM", "libX11"};
    auto dir = test::temp_dir();
    for (const char* record_to : {"", "frames/", "run.gif", "run.mkv"}) {
        const bool video = std::string_view(record_to).ends_with(".mkv");
        Env env{{"VGA_PACE", "real"}};
        if (*record_to != '\0') env.emplace_back("VGA_RECORD", (dir / record_to).string());
        std::string libraries;
        auto run = test::run_program_and_signal("fire2x2", {}, env, {}, SIGTERM, [&](int pid) {
            libraries = test::mapped_libraries(pid);
            return catches_sigterm(pid) && libraries.find("libc.so") != std::string::npos &&
                   (!video || libraries.find("libavcodec") != std::string::npos);
        });
        EXPECT_EQ(run.exit_code, 143) << record_to << run.err;
        auto maps = [&](const char* name) { return libraries.find(name) != std::string::npos; };
        for (const char* name : video_only)
            EXPECT_EQ(maps(name), video) << "'" << record_to << "', " << name << ":\n" << libraries;
        if (video) continue; // FFmpeg's own dependencies reach as far as X11
        for (const char* name : with_ffmpeg) {
            EXPECT_FALSE(maps(name)) << "'" << record_to << "', " << name << ":\n" << libraries;
        }
        for (const char* name : window_only) {
            EXPECT_FALSE(maps(name)) << "'" << record_to << "', " << name << ":\n" << libraries;
        }
    }
}

// Every file of a PNG folder is named as a frame and passes pngcheck; there
// is one at least.
void expect_only_whole_pngs(const fs::path& folder) {
    std::size_t files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        const std::string name = entry.path().filename().string();
        EXPECT_TRUE(name.size() == 10 && name.ends_with(".png")) << name;
    }
    ASSERT_GT(files, 0u) << "no picture to check in " << folder;
    auto check = shell("cd " + quoted(folder) + " && pngcheck -q * 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
    EXPECT_EQ(files, test::read_png_frames(folder).size()) << "numbered without gaps";
}

TEST(PngRecording, KilledAtAnyMomentEveryFileIsAWholePng) {
    for (int i = 0; i < 20; ++i) {
        auto folder = test::temp_dir() / "frames";
        fs::create_directory(folder);
        // Once the first file is there, and up to a quarter second later.
        std::chrono::steady_clock::time_point first{};
        auto run = test::run_program_and_signal(
            "fire2x1", {}, {{"VGA_RECORD", folder.string() + "/"}}, {}, SIGKILL, [&](int) {
                if (first == decltype(first){} && !fs::is_empty(folder))
                    first = std::chrono::steady_clock::now();
                return first != decltype(first){} && std::chrono::steady_clock::now() - first >=
                                                         std::chrono::milliseconds(13 * i);
            });
        EXPECT_EQ(run.killed_by, SIGKILL);
        expect_only_whole_pngs(folder);
    }
}

// The folder this test program runs from.
fs::path own_folder() {
    return fs::read_symlink("/proc/self/exe").parent_path();
}

// The data must be on the disk before the name moves to it: a disk that
// fails to write it out is a failed recording (78, one line), and the file
// under the name stays the earlier one, with no partial file left.
TEST(Recording, AFailedWriteBackKeepsTheEarlierFile) {
    const std::string preload = (own_folder() / "failing_fsync.so").string();
    ASSERT_TRUE(fs::exists(preload));
    for (const char* extension : {"gif", "mkv", "mp4", "webm"}) {
        auto dir = test::temp_dir();
        auto file = dir / (std::string("keep.") + extension);
        ASSERT_EQ(record("fire2x2", "30:x", file).exit_code, 0) << extension;
        const std::string before = contents(file);
        auto run = test::run_program(
            "fire2x2", {},
            {{"VGA_KEYS", "60:x"}, {"VGA_RECORD", file.string()}, {"LD_PRELOAD", preload}});
        EXPECT_EQ(run.exit_code, 78) << extension << ": " << run.err;
        EXPECT_TRUE(run.err.starts_with("VGA_RECORD: ")) << run.err;
        EXPECT_NE(run.err.find("Input/output error"), std::string::npos) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_TRUE(contents(file) == before) << extension << ": the earlier file was replaced";
        std::size_t entries = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++entries;
        EXPECT_EQ(entries, 1u) << extension << ": a partial file is left";
    }
}

// A link given as the name: the file it points to is replaced, in its own
// folder, and the link stays a link (also a link to a link).
TEST(Recording, ThroughALinkTheFileItNamesIsWritten) {
    for (const char* extension : {"gif", "mkv", "mp4", "webm"}) {
        auto dir = test::temp_dir();
        fs::create_directories(dir / "store");
        auto real = dir / "store" / (std::string("real.") + extension);
        ASSERT_EQ(record("fire2x2", "10:x", real).exit_code, 0) << extension;
        const std::string before = contents(real);
        auto link = dir / (std::string("link.") + extension);
        auto link_to_link = dir / (std::string("again.") + extension);
        fs::create_symlink(fs::path("store") / real.filename(), link);
        fs::create_symlink(link.filename(), link_to_link);
        for (const fs::path& name : {link, link_to_link}) {
            auto run = record("fire2x2", "40:x", name);
            ASSERT_EQ(run.exit_code, 0) << name << ": " << run.err;
            EXPECT_TRUE(fs::is_symlink(name)) << name << " is no longer a link";
            EXPECT_EQ(fs::read_symlink(link), fs::path("store") / real.filename());
            EXPECT_EQ(fs::read_symlink(link_to_link), link.filename());
            EXPECT_TRUE(contents(real) != before) << name << ": the file it names is unchanged";
            EXPECT_EQ(probe(real)["nb_read_frames"], extension == std::string("gif") ? "23" : "40")
                << name;
            std::size_t entries = 0;
            for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir / "store"))
                ++entries;
            EXPECT_EQ(entries, 1u) << name << ": a partial file is left";
        }
    }
}

// Partial files left by a hundred runs killed outright: the refusal says
// that every partial name is taken, not that the name is.
TEST(Recording, EveryPartialNameTakenIsSaidSo) {
    auto dir = test::temp_dir();
    std::ofstream(dir / "x.partial.gif") << "left";
    for (int n = 2; n <= 100; ++n)
        std::ofstream(dir / ("x.partial-" + std::to_string(n) + ".gif")) << "left";
    auto run = record("fire2x2", "5:x", dir / "x.gif");
    EXPECT_EQ(run.exit_code, 78);
    EXPECT_EQ(run.err.find("File exists"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("x.partial.gif to x.partial-100.gif"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("all taken"), std::string::npos) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_FALSE(fs::exists(dir / "x.gif"));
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
