// Captures in-process, pressed at known retraces, read back by ffmpeg; the
// file a recording is written into, under other runs and a moved folder;
// the watchdog ending a stuck call.
#include "machine.h"
#include "recording_file.h"
#include "reset.h"
#include "run_program.h"
#include "said.h"
#include "vga.h"
#include "watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string output_of(const std::string& command) {
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[65536];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

// Every frame ffmpeg decodes, as 320x200 RGB.
std::vector<std::string> decoded_frames(const fs::path& file) {
    const std::string all = output_of("ffmpeg -nostdin -v error -i 'file:" + file.string() +
                                      "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -");
    std::vector<std::string> frames;
    constexpr std::size_t size = 320 * 200 * 3;
    for (std::size_t at = 0; at + size <= all.size(); at += size)
        frames.push_back(all.substr(at, size));
    return frames;
}

std::string start_time(const fs::path& file) {
    std::string t = output_of("ffprobe -v error -select_streams v:0 -show_entries "
                              "stream=start_time -of csv=p=0 'file:" +
                              file.string() + "'");
    while (!t.empty() && (t.back() == '\n' || t.back() == ',')) t.pop_back();
    return t;
}

// Each picture of these tests is one colour all over: entry v of a palette
// whose first 64 entries differ, v (< 64) the picture's number.
pc::Rgb6 entry(int v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(63 - v),
            static_cast<std::uint8_t>(v / 2)};
}
std::string rgb_of_picture(int v) {
    auto to8 = [](std::uint8_t c) { return static_cast<char>(c << 2 | c >> 4); };
    const pc::Rgb6 c = entry(v);
    std::string rgb;
    for (int i = 0; i < 320 * 200; ++i) rgb += {to8(c.r), to8(c.g), to8(c.b)};
    return rgb;
}
// Which picture a decoded frame is, -1 for none.
int picture_of(const std::string& rgb) {
    for (int v = 0; v < 64; ++v)
        if (rgb == rgb_of_picture(v)) return v;
    return -1;
}

std::string stamp(std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return text;
}

// The program, in-process: mode 0x13, the palette above, then picture
// after picture, each followed by a wait for the retrace.
class Capture : public testing::Test {
  protected:
    fs::path dir = test::temp_dir();

    void SetUp() override { begin(); }
    void TearDown() override {
        end();
        unsetenv("VGA_RECORD");
        unsetenv("VGA_CAPTURE");
        unsetenv("VGA_SCREENSHOT_DIR");
    }
    // A run from power-on, recording into `record` if not empty, what it
    // says on standard error kept (but where a death test reads it).
    void begin(const std::string& record = {}, const char* capture = "mkv",
               bool keep_stderr = true) {
        setenv("VGA_DISPLAY", "none", 1);
        setenv("VGA_CAPTURE", capture, 1);
        setenv("VGA_SCREENSHOT_DIR", dir.c_str(), 1);
        if (record.empty())
            unsetenv("VGA_RECORD");
        else
            setenv("VGA_RECORD", record.c_str(), 1);
        unsetenv("VGA_KEYS");
        pc::reset_machine();
        ended_ = false;
        picture_ = 0;
        keeping_stderr_ = keep_stderr;
        if (keep_stderr) testing::internal::CaptureStderr();
        pc::set_video_mode(pc::mode_graphics);
        pc::port_out(pc::port_dac_write_index, 0);
        for (int v = 0; v < 256; ++v) {
            const pc::Rgb6 c = entry(v % 64);
            for (std::uint8_t component : {c.r, c.g, c.b})
                pc::port_out(pc::port_dac_data, component);
        }
    }
    // The run's end; what it said on standard error.
    std::string end() {
        if (ended_) return said_;
        pc::reset_machine();
        if (keeping_stderr_) said_ = testing::internal::GetCapturedStderr();
        ended_ = true;
        return said_;
    }
    // Draws the next picture and waits for the retrace; the retraces begun.
    std::uint32_t next_picture() {
        pc::framebuffer.fill(static_cast<std::uint8_t>(++picture_));
        pc::wait_retrace();
        return pc::retrace_count();
    }
    // The paths of the lines "capture: WORD PATH".
    static std::vector<std::string> lines(const std::string& said, const std::string& word) {
        std::vector<std::string> paths;
        std::istringstream in(said);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("capture: " + word + " "))
                paths.push_back(line.substr(10 + word.size()));
        return paths;
    }

    int picture_ = 0;
    bool ended_ = false, keeping_stderr_ = false;
    std::string said_;
};

// After the wait of picture v, retrace v has begun, and picture v + 1 is
// what the program shows for it. A press during retrace R takes the
// pictures of retraces R + 1 to that of the second press.
TEST_F(Capture, HoldsTheRetracesFromTheOneAfterThePressToTheSecondPress) {
    for (const auto& [first_press, second_press] : {std::pair{10u, 20u}, {3u, 4u}, {1u, 30u}}) {
        std::uint32_t retrace = 0;
        while (retrace < first_press) retrace = next_picture();
        pc::machine::toggle_capture();
        while (retrace < second_press) retrace = next_picture();
        pc::machine::toggle_capture();
        next_picture();
        next_picture();
        const std::string said = end();
        const auto saved = lines(said, "saved");
        ASSERT_EQ(saved.size(), 1u) << said;
        EXPECT_EQ(lines(said, "started"), saved);
        std::vector<int> pictures;
        for (const std::string& frame : decoded_frames(saved[0]))
            pictures.push_back(picture_of(frame));
        std::vector<int> expected;
        for (auto r = first_press + 1; r <= second_press; ++r)
            expected.push_back(static_cast<int>(r) + 1);
        EXPECT_EQ(pictures, expected) << first_press << " to " << second_press;
        EXPECT_EQ(start_time(saved[0]), "0.000000");
        fs::remove(saved[0]);
        begin();
    }
}

// Four captures in a row, in the same second (or two), and files already
// there under the names they would take: each capture has its own file,
// named in its "saved" line, and nothing there before is touched.
TEST_F(Capture, CapturesInOneSecondEachKeepTheirOwnFile) {
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> there;
    for (std::time_t t = now - 1; t <= now + 3; ++t)
        for (const char* suffix : {"", "-2"}) {
            there.push_back(dir / ("capture_tests-" + stamp(t) + suffix + ".mkv"));
            std::ofstream(there.back()) << "a file of the user's";
        }
    for (int frames = 2; frames <= 5; ++frames) {
        pc::machine::toggle_capture();
        for (int i = 0; i <= frames; ++i) next_picture();
        pc::machine::toggle_capture();
        next_picture();
    }
    const std::string said = end();
    const auto saved = lines(said, "saved");
    ASSERT_EQ(saved.size(), 4u) << said;
    EXPECT_EQ(lines(said, "started"), saved);
    EXPECT_EQ(std::set(saved.begin(), saved.end()).size(), 4u) << said;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        EXPECT_TRUE(std::regex_match(fs::path(saved[i]).filename().string(),
                                     std::regex(R"(capture_tests-\d{8}-\d{6}-\d+\.mkv)")))
            << saved[i];
        EXPECT_EQ(decoded_frames(saved[i]).size(), i + 3) << saved[i];
    }
    for (const fs::path& file : there) EXPECT_EQ(contents(file), "a file of the user's") << file;
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, there.size() + 4) << "a partial file left";
}

// VGA_RECORD names the file the capture would take: the recording takes
// it at the run's end, the capture the next free name.
TEST_F(Capture, NeverTakesTheNameOfTheRunsRecording) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        // Just after a second begins, so that the capture begins in it.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        const std::time_t before = std::time(nullptr);
        std::time_t now = before;
        while (now == before && std::chrono::steady_clock::now() < deadline)
            now = std::time(nullptr);
        const fs::path recording = dir / ("capture_tests-" + stamp(now) + ".mkv");
        end();
        begin(recording);
        next_picture();
        pc::machine::toggle_capture();
        for (int i = 0; i < 5; ++i) next_picture();
        pc::machine::toggle_capture();
        next_picture();
        next_picture();
        const std::string said = end();
        const auto saved = lines(said, "saved");
        ASSERT_EQ(saved.size(), 1u) << said;
        if (fs::path(saved[0]).filename().string().find(stamp(now)) == std::string::npos) {
            fs::remove_all(dir);
            fs::create_directories(dir);
            continue; // the second ended before the capture began
        }
        EXPECT_EQ(saved[0], (dir / ("capture_tests-" + stamp(now) + "-2.mkv")).string());
        EXPECT_EQ(decoded_frames(saved[0]).size(), 5u);
        EXPECT_EQ(decoded_frames(recording).size(), 8u) << "the recording is not the run's";
        return;
    }
    FAIL() << "no capture began in the second it was asked in";
}

// The watchdog ends a call into a display's library still waiting a
// second after SIGTERM. Each case runs in a process of its own.
class Watchdog : public Capture {
  protected:
    void SetUp() override {}
};

[[noreturn]] void stuck_in_the_library() {
    alarm(20); // held for ever: SIGALRM, and the test fails
    pc::watchdog::LibraryCall call;
    for (;;) ::pause();
}

TEST_F(Watchdog, EndsACallThatBeginsAfterItsTimerFoundNone) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            begin({}, "gif", false);
            pc::watchdog::start();
            pc::watchdog::wake(SIGTERM);
            // Its timer comes a second after the signal and finds no call.
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            stuck_in_the_library();
        },
        testing::ExitedWithCode(143), "gave up waiting for the window system after SIGTERM");
}

// Its partial files, VGA_RECORD's and the capture's, gone with it where
// they hold no picture yet.
TEST_F(Watchdog, RemovesThePartialFilesThatHoldNoPicture) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The process that dies runs the test afresh: the same folder.
    if (const char* given = std::getenv("MODE13_WATCHDOG_TEST_DIR"))
        dir = given;
    else
        setenv("MODE13_WATCHDOG_TEST_DIR", dir.c_str(), 1);
    const fs::path recording = dir / "run.gif";
    EXPECT_EXIT(
        {
            begin(recording.string(), "gif", false);
            pc::machine::toggle_capture();
            std::size_t partial_files = 0;
            for (const auto& f : fs::directory_iterator(dir))
                partial_files += f.path().string().ends_with(".partial.gif");
            if (partial_files != 2) std::_Exit(1); // VGA_RECORD's and the capture's
            pc::watchdog::start();
            pc::watchdog::wake(SIGTERM);
            stuck_in_the_library();
        },
        testing::ExitedWithCode(143), "gave up waiting for the window system after SIGTERM");
    unsetenv("MODE13_WATCHDOG_TEST_DIR");
    std::vector<std::string> left;
    for (const auto& f : fs::directory_iterator(dir)) left.push_back(f.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{});
}

// The file a recording goes into, on its own.
fs::path write_and_keep(pc::RecordingFile& file, const std::string& bytes) {
    EXPECT_EQ(::write(file.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    EXPECT_EQ(test::said(pc::close_recording_file(file, true)), "");
    return file.target;
}

TEST(RecordingFile, AFreeNameIsTakenAtTheEndAndNeverAFileThere) {
    const fs::path dir = test::temp_dir();
    const std::string name = (dir / "cap.mkv").string();
    pc::RecordingFile first, second, third;
    ASSERT_EQ(test::said(pc::create_recording_file(name, first, pc::NameUse::free_only)), "");
    ASSERT_EQ(test::said(pc::create_recording_file(name, second, pc::NameUse::free_only)), "");
    // Taken meanwhile by someone else.
    std::ofstream(dir / "cap.mkv") << "theirs";
    ASSERT_EQ(test::said(pc::create_recording_file(name, third, pc::NameUse::free_only,
                                                   (dir / "cap-3.mkv").string())),
              "");
    EXPECT_EQ(write_and_keep(second, "second"), dir / "cap-2.mkv");
    EXPECT_EQ(write_and_keep(first, "first"), dir / "cap-3.mkv");
    EXPECT_EQ(write_and_keep(third, "third"), dir / "cap-4.mkv") << "cap-3.mkv is to be avoided";
    EXPECT_EQ(contents(dir / "cap.mkv"), "theirs");
    EXPECT_EQ(contents(dir / "cap-2.mkv"), "second");
    EXPECT_EQ(contents(dir / "cap-3.mkv"), "first");
    EXPECT_EQ(contents(dir / "cap-4.mkv"), "third");
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& f : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 4u);
}

// The folder moved away and made again while recording, a second run
// recording under the same name in the new one: each run's file goes to
// its own folder, and the first never takes the second's partial file.
TEST(RecordingFile, GoesByTheFolderItOpenedNotByItsPath) {
    for (pc::NameUse use : {pc::NameUse::replace, pc::NameUse::free_only}) {
        const fs::path dir = test::temp_dir() / "rec";
        fs::create_directories(dir);
        const std::string name = (dir / "x.mkv").string();
        pc::RecordingFile first, second;
        ASSERT_EQ(test::said(pc::create_recording_file(name, first, use)), "");
        fs::rename(dir, dir.string() + ".old");
        fs::create_directories(dir);
        ASSERT_EQ(test::said(pc::create_recording_file(name, second, use)), "");
        EXPECT_EQ(second.partial, (dir / "x.partial.mkv").string());
        write_and_keep(first, "first");
        EXPECT_EQ(contents(dir.string() + ".old/x.mkv"), "first");
        EXPECT_FALSE(fs::exists(dir / "x.mkv")) << "the first run renamed in the new folder";
        EXPECT_TRUE(fs::exists(dir / "x.partial.mkv")) << "the second run's partial file is gone";
        write_and_keep(second, "second");
        EXPECT_EQ(contents(dir / "x.mkv"), "second");
        // And a partial file dropped goes from the first folder only.
        pc::RecordingFile third, fourth;
        ASSERT_EQ(test::said(pc::create_recording_file(name, third, use)), "");
        fs::rename(dir, dir.string() + ".older");
        fs::create_directories(dir);
        ASSERT_EQ(test::said(pc::create_recording_file(name, fourth, use)), "");
        EXPECT_EQ(test::said(pc::close_recording_file(third, false)), "");
        EXPECT_FALSE(fs::exists(dir.string() + ".older/x.partial.mkv"));
        EXPECT_TRUE(fs::exists(dir / "x.partial.mkv")) << "the other run's partial file removed";
        EXPECT_EQ(test::said(pc::close_recording_file(fourth, false)), "");
    }
}

} // namespace
