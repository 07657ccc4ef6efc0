// spin3d end to end: the real program, headless, in a folder of its own with
// the driver file and a point file, a fixed time of day and scripted keys.
// Recorded frames are checked pixel by pixel against crosses drawn from the
// transform for the angles and distance each frame should have.
#include "spin3d.h"

#include "files.h"
#include "recording.h"
#include "reference_random.h"
#include "run_program.h"
#include "spin3d_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace spin3d {
namespace {

namespace fs = std::filesystem;

// The numbers and the text must name the same time. The text goes to the program, the numbers seed
// the expected angles, and if they differ every expected frame is wrong.
constexpr int clock_h = 10, clock_m = 20, clock_s = 30, clock_hh = 40;
constexpr const char* fixed_clock = "10:20:30.40";

using Screen = std::array<std::uint8_t, 64000>;

// frames[0] is frame 1; the tests index with n - 1.
struct Recorded {
    test::RunResult result;
    std::vector<test::Frame> frames;
};

std::vector<std::uint8_t> file_of(const std::vector<Point>& points) {
    return encode_points(points);
}

// A fresh folder holding the driver file and, when given, a point file.
fs::path stage(const std::optional<std::vector<std::uint8_t>>& bytes,
               const std::string& name = "KOCKA5.PT3") {
    // No bytes at all means no point file, while an empty vector makes a file of length 0. The two
    // lead to different errors, 2 and 100.
    const fs::path dir = test::temp_dir();
    fs::copy_file(test::bin_dir() / "VGA256.BGI", dir / "VGA256.BGI");
    if (bytes) test::write_file(dir / name, *bytes);
    return dir;
}

// spin3d in `dir` until a key is typed as retrace `frames` begins.
Recorded run_in(const fs::path& dir, int frames, const std::vector<std::string>& args = {}) {
    const fs::path record = dir / "frames";
    fs::create_directory(record);
    Recorded run;
    // The program runs with `dir` as its current folder, so relative names in `args` and the
    // default file are looked up there. For one or more frames, the key at retrace `frames` leaves
    // exactly that many recorded; at 0 one frame is still drawn.
    run.result = test::run_program("spin3d", args,
                                   {{"VGA_KEYS", std::to_string(frames) + ":x"},
                                    {"VGA_RECORD", record.string() + "/"},
                                    {"VGA_CLOCK", fixed_clock},
                                    {"VGA_PACE", "none"}},
                                   dir);
    // Read back after the program has ended, when the recording is complete.
    run.frames = test::read_png_frames(record);
    return run;
}

Recorded run_points(const std::vector<Point>& points, int frames) {
    return run_in(stage(file_of(points)), frames);
}

namespace rules = test::spin3d_rules;

rules::Point rule_point(const Point& p) {
    return {p.x, p.y, p.z};
}

// The angles and distance of frame n (from 1): the set-up's three draws of
// random(256) at the fixed time of day, then n steps.
rules::View view_of_frame(int n) {
    // The draws must be taken in the order x, y, z, as the seed fixes a sequence and not a value
    // for each angle. At the fixed time they are 186, 106 and 169.
    test::ReferenceRandom random{test::seed_of_clock(clock_h, clock_m, clock_s, clock_hh)};
    rules::View v;
    v.angles.x = random.next(256);
    v.angles.y = random.next(256);
    v.angles.z = random.next(256);
    // A step comes before each frame, the first included: frame 1 has the angles 189, 108, 170 and
    // distance 254, not the values drawn.
    for (int i = 0; i < n; ++i) v.step();
    return v;
}

rules::OnScreen on_frame(const Point& p, int n) {
    const rules::View v = view_of_frame(n);
    return rules::transform(rule_point(p), v.angles, v.distance);
}

// Frame n as it should look: a cleared screen, then each point's cross in
// file order, pixels off the screen left out.
Screen expected_frame(const std::vector<Point>& points, int n) {
    Screen screen{};
    const rules::View v = view_of_frame(n);
    // Later points overwrite earlier ones whatever their depth, so the order of this loop is part
    // of the expected picture.
    for (const Point& p : points) {
        const rules::OnScreen s = rules::transform(rule_point(p), v.angles, v.distance);
        // The screen keeps one byte a pixel, so only the colour's low byte counts: -1 would show
        // as 255.
        const auto colour = static_cast<std::uint8_t>(rules::colour(s.depth) & 0xFF);
        // The centre, then the pixels above, right, below and left of it, all in the centre's
        // colour.
        for (const auto& [dx, dy] : {std::pair{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}}) {
            const int x = s.column + dx, y = s.row + dy;
            // The column needs its own test: at x = 320 the index would still lie inside the array
            // for most rows and light column 0 of the row below.
            if (x >= 0 && x < 320 && y >= 0 && y < 200)
                screen[static_cast<std::size_t>(y * 320 + x)] = colour;
        }
    }
    return screen;
}

int pixels_off(const test::Frame& frame, const Screen& expected) {
    int off = 0;
    // The comparison adds 1 for each pixel that differs, so 0 means the frames agree everywhere.
    for (std::size_t i = 0; i < expected.size(); ++i) off += frame.pixels[i] != expected[i];
    return off;
}

int lit_pixels(const test::Frame& frame) {
    int lit = 0;
    for (const std::uint8_t p : frame.pixels) lit += p != 0;
    return lit;
}

// The first point within the safe range, over a grid, that `wanted` accepts on frame n.
std::optional<Point> find_point(int n, auto wanted) {
    // The order of the search is fixed, so a given frame and condition always lead to the same
    // point and a failure can be repeated. Points outside the safe range are passed over before
    // `wanted` sees them.
    for (int x = -120; x <= 120; x += 2)
        for (int y = -120; y <= 120; y += 2)
            for (int z = -120; z <= 120; z += 4) {
                const Point p{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                              static_cast<std::int16_t>(z)};
                if (in_safe_range(p) && wanted(on_frame(p, n))) return p;
            }
    return std::nullopt;
}

void expect_cross(const test::Frame& frame, int column, int row, std::uint8_t colour,
                  const char* what) {
    // The centre must be at least one pixel inside the screen, as all four arms are read.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {0, -1}, {1, 0}, {0, 1}, {-1, 0}})
        EXPECT_EQ(frame.at(column + dx, row + dy), colour) << what << " " << dx << "," << dy;
    // Five lit pixels in all means that nothing else was drawn or left over from the frame before.
    // This needs a colour other than 0.
    EXPECT_EQ(lit_pixels(frame), 5) << what;
}

TEST(Spin3dProgram, OnePointAtTheOriginThroughTheMotion) {
    // No argument: KOCKA5.PT3 from the current folder.
    const Recorded run = run_in(stage(file_of({{0, 0, 0}})), 182);
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    ASSERT_EQ(run.frames.size(), 182u);
    // Turning leaves the origin in place, so it stays at the centre and its depth is the distance
    // itself. The colours follow: 33 - 254 / 36 = 26, 33 - 160 / 36 = 29 and 33 - 560 / 36 = 18,
    // with whole-number division.
    expect_cross(run.frames[0], 160, 100, 26, "frame 1, distance 254");
    expect_cross(run.frames[47], 160, 100, 29, "frame 48, distance 160");
    expect_cross(run.frames[181], 160, 100, 18, "frame 182, distance 560");
}

// A point off the centre, at the start angles the fixed time of day draws
// (186, 106, 169): each turn and the motion move its cross.
TEST(Spin3dProgram, APointOffTheCentreLandsWhereTheRulesPutIt) {
    const Recorded run = run_in(stage(file_of({{100, 0, 0}})), 48);
    EXPECT_EQ(run.result.exit_code, 0);
    ASSERT_EQ(run.frames.size(), 48u);
    expect_cross(run.frames[0], 215, 192, 28, "frame 1: angles 189, 108, 170, distance 254");
    expect_cross(run.frames[1], 213, 195, 28, "frame 2: angles 192, 110, 171, distance 252");
    // The angles have wrapped by now: 186 + 48 * 3 = 330, less 256 is 74. Colour 26 means a depth
    // of 252 to 287, so here the point lies behind the centre, which is at 160.
    expect_cross(run.frames[47], 173, 81, 26, "frame 48: angles 74, 202, 217, distance 160");
}

TEST(Spin3dProgram, FirstArgumentNamesTheFileAndTheRestIsIgnored) {
    const fs::path dir = stage(file_of({{0, 0, 0}}), "my.pt3");
    // A KOCKA5.PT3 beside it whose points would show elsewhere.
    const auto other = file_of({{60, 0, 0}, {0, 60, 0}});
    test::write_file(dir / "KOCKA5.PT3", other);
    // The second name belongs to no file, so the run could not end with 0 if the program tried to
    // open it as well.
    const Recorded run = run_in(dir, 1, {"my.pt3", "no-such-file.pt3"});
    EXPECT_EQ(run.result.exit_code, 0);
    ASSERT_EQ(run.frames.size(), 1u);
    expect_cross(run.frames[0], 160, 100, 26, "my.pt3");
}

TEST(Spin3dProgram, CloudFollowsTheTransformEveryFrame) {
    std::vector<Point> cloud;
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same cloud on each
    // run. The draws lie from -120 to 120.
    std::uint32_t seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<int>((seed >> 16) % 241) - 120;
    };
    while (cloud.size() < 120) {
        // Initialisers in braces are evaluated left to right, so the three draws go to x, y and z
        // in a defined order.
        const Point p{static_cast<std::int16_t>(next()), static_cast<std::int16_t>(next()),
                      static_cast<std::int16_t>(next())};
        if (in_safe_range(p)) cloud.push_back(p);
    }
    // Sixty frames take in the turn at frame 48, so the cloud is checked both coming nearer and
    // receding.
    constexpr int frames = 60;
    const Recorded run = run_points(cloud, frames);
    EXPECT_EQ(run.result.exit_code, 0);
    ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(frames));
    for (int n = 1; n <= frames; ++n)
        ASSERT_EQ(pixels_off(run.frames[static_cast<std::size_t>(n - 1)], expected_frame(cloud, n)),
                  0)
            << "frame " << n;
}

TEST(Spin3dProgram, LaterPointInTheFileWins) {
    // A point that lands on the origin's centre on frame 1 at another depth.
    const auto behind = find_point(1, [](const rules::OnScreen& s) {
        // The origin has colour 26 on frame 1. A point with the same colour could not show which
        // of the two was drawn last.
        return s.column == 160 && s.row == 100 && rules::colour(s.depth) != 26;
    });
    ASSERT_TRUE(behind);
    const auto other_colour = static_cast<std::uint8_t>(rules::colour(on_frame(*behind, 1).depth));

    // The same two points in both orders: the centre pixel must take the colour of whichever comes
    // last, be it nearer or farther.
    const Recorded origin_last = run_points({*behind, {0, 0, 0}}, 1);
    const Recorded origin_first = run_points({{0, 0, 0}, *behind}, 1);
    ASSERT_EQ(origin_last.frames.size(), 1u);
    ASSERT_EQ(origin_first.frames.size(), 1u);
    EXPECT_EQ(origin_last.frames[0].at(160, 100), 26);
    EXPECT_EQ(origin_first.frames[0].at(160, 100), other_colour);

    // Drawing a point twice must replace its pixels, not combine with them, so the cross looks the
    // same as a single one.
    const Recorded twice = run_points({{0, 0, 0}, {0, 0, 0}}, 1);
    ASSERT_EQ(twice.frames.size(), 1u);
    expect_cross(twice.frames[0], 160, 100, 26, "two points at one place");
}

TEST(Spin3dProgram, CrossesCutByTheScreenEdges) {
    // At the nearest distance the screen's edges lie within the safe range.
    constexpr int edge_frame = 48;
    // Two pixels of room on the other axis keep the remaining arms on the screen, so exactly one
    // arm is cut off.
    const auto rows_inside = [](const rules::OnScreen& s) { return s.row >= 2 && s.row <= 197; };
    const auto columns_inside = [](const rules::OnScreen& s) {
        return s.column >= 2 && s.column <= 317;
    };
    const std::vector<std::optional<Point>> found{
        find_point(edge_frame,
                   [&](const rules::OnScreen& s) { return s.column == 0 && rows_inside(s); }),
        find_point(edge_frame,
                   [&](const rules::OnScreen& s) { return s.column == 319 && rows_inside(s); }),
        find_point(edge_frame,
                   [&](const rules::OnScreen& s) { return s.row == 0 && columns_inside(s); }),
        find_point(edge_frame,
                   [&](const rules::OnScreen& s) { return s.row == 199 && columns_inside(s); }),
    };
    for (std::size_t i = 0; i < found.size(); ++i) {
        ASSERT_TRUE(found[i]) << "edge " << i;
        const Recorded run = run_points({*found[i]}, edge_frame);
        // Stops here if no frames came, since back() needs at least one.
        ASSERT_EQ(run.frames.size(), static_cast<std::size_t>(edge_frame));
        const test::Frame& frame = run.frames.back();
        // An arm that wrapped round instead of being cut would light a fifth pixel: left of column
        // 0 is column 319 of the row above.
        EXPECT_EQ(lit_pixels(frame), 4) << "edge " << i;
        EXPECT_EQ(pixels_off(frame, expected_frame({*found[i]}, edge_frame)), 0) << "edge " << i;
    }
}

TEST(Spin3dProgram, At500PointsTheRestIsNotRead) {
    std::vector<Point> points;
    // A flat grid of 20 columns and 25 rows: x runs from -57 to 57 in sixes, y from -50 to 46 in
    // fours.
    for (int k = 0; k < 500; ++k)
        points.push_back({static_cast<std::int16_t>(k % 20 * 6 - 57),
                          static_cast<std::int16_t>(k / 20 * 4 - 50), 0});
    auto bytes = file_of(points);
    bytes.insert(bytes.end(), {1, 2, 3}); // 3003 bytes: an incomplete 501st point
    const Recorded run = run_in(stage(bytes), 2);
    // Reading on would meet the incomplete point and end with error 100, so exit code 0 shows that
    // reading stopped at 500.
    EXPECT_EQ(run.result.exit_code, 0);
    EXPECT_EQ(run.result.out, "");
    ASSERT_EQ(run.frames.size(), 2u);
    EXPECT_EQ(pixels_off(run.frames[1], expected_frame(points, 2)), 0);
}

TEST(Spin3dProgram, KeyWaitingAtStartStillReadsTheFileAndDrawsOneFrame) {
    // The key is there from retrace 0 on, yet it ends the program only after a frame has been
    // drawn.
    const Recorded shown = run_in(stage(file_of({{0, 0, 0}})), 0);
    EXPECT_EQ(shown.result.exit_code, 0);
    ASSERT_EQ(shown.frames.size(), 1u);
    expect_cross(shown.frames[0], 160, 100, 26, "key at start");

    // A waiting key does not skip the reading: the missing file is still reported, through exit
    // code 2, and no frame is drawn.
    const Recorded missing = run_in(stage(std::nullopt), 0);
    EXPECT_EQ(missing.result.exit_code, 2);
    EXPECT_TRUE(missing.frames.empty());
}

TEST(Spin3dProgram, UnreadablePointFilesEndWithTheRuntimeErrorReport) {
    struct Case {
        const char* what;
        std::optional<std::vector<std::uint8_t>> default_file;
        std::vector<std::string> args;
        int error;
    };
    // Twenty bytes are three points of 6 and one coordinate of a fourth, so the read fails at its
    // second coordinate.
    const std::vector<std::uint8_t> twenty_bytes(20, 7);
    const std::vector<Case> cases{
        {"no KOCKA5.PT3", std::nullopt, {}, 2},
        {"missing file named", file_of({{0, 0, 0}}), {"other.pt3"}, 2},
        {"missing folder", std::nullopt, {"none/a.pt3"}, 3},
        {"file used as folder", file_of({{0, 0, 0}}), {"KOCKA5.PT3/a.pt3"}, 3},
        {"a folder", std::nullopt, {"."}, 5},
        {"empty file", std::vector<std::uint8_t>{}, {}, 100},
        {"3 points and 2 bytes", twenty_bytes, {}, 100},
    };
    // The match must cover the whole output, line end included, so anything else the program
    // prints fails the test. The place is left open here, and only the number is captured.
    const std::regex report("Runtime error ([0-9]{3}) at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n");
    for (const Case& c : cases) {
        const Recorded run = run_in(stage(c.default_file), 5, c.args);
        std::smatch match;
        ASSERT_TRUE(std::regex_match(run.result.out, match, report))
            << c.what << ": " << run.result.out;
        // stoi reads decimal in spite of the leading zeros, so 002 is 2. The same number has to
        // come back as the exit code.
        EXPECT_EQ(std::stoi(match[1].str()), c.error) << c.what;
        EXPECT_EQ(run.result.exit_code, c.error) << c.what;
        EXPECT_EQ(run.result.err, "") << c.what;
        // The file is read before the first frame, so a failed load records none.
        EXPECT_TRUE(run.frames.empty()) << c.what;
    }
}

TEST(Spin3dProgram, ReportsForMissingAndShortFilesByteForByte) {
    const Recorded missing = run_in(stage(std::nullopt), 5);
    EXPECT_EQ(missing.result.out, "Runtime error 002 at 0001:0000.\r\n");
    // Offset 20, where the fourth point's second coordinate would begin, is 0014 in hexadecimal.
    const Recorded short_file = run_in(stage(std::vector<std::uint8_t>(20, 7)), 5);
    EXPECT_EQ(short_file.result.out, "Runtime error 100 at 0002:0014.\r\n");
    EXPECT_EQ(short_file.result.exit_code, 100);
}

// True once process `pid` holds `file` open.
bool holds_open(int pid, const fs::path& file) {
    // With an error code, a process that is already gone gives an empty listing and the answer
    // false, not an exception.
    std::error_code error;
    // Each entry in the fd folder is a link to the full, resolved path of an open file, so `file`
    // must be given in that form too.
    for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error))
        if (fs::read_symlink(fd.path(), error) == file) return true;
    return false;
}

TEST(Spin3dProgram, SignalsEndAWaitForAFifoThatNobodyWritesTo) {
    struct Case {
        int signal_number;
        int exit_code;
        const char* out;
    };
    // Two signals end with 128 plus their number, as a shell reports them: 143 for SIGTERM and 129
    // for SIGHUP. SIGINT ends as Ctrl+C does, with its own text and code 255.
    for (const Case c : {Case{SIGTERM, 128 + SIGTERM, ""}, Case{SIGHUP, 128 + SIGHUP, ""},
                         Case{SIGINT, 255, "^C\r\n"}}) {
        // Resolved here because holds_open compares with the paths the system shows; a symbolic
        // link in the temporary folder's path would keep them from matching.
        const fs::path dir = fs::canonical(stage(std::nullopt));
        ASSERT_EQ(mkfifo((dir / "KOCKA5.PT3").c_str(), 0644), 0);
        fs::create_directory(dir / "frames");
        const auto started = std::chrono::steady_clock::now();
        // No key is scripted, so the signal is what has to end the wait.
        const std::vector<std::pair<std::string, std::string>> env{
            {"VGA_RECORD", (dir / "frames").string() + "/"}, {"VGA_PACE", "none"}};
        const auto run = test::run_program_and_signal(
            "spin3d", std::vector<std::string>{}, env, dir, c.signal_number,
            [&](int pid) { return holds_open(pid, dir / "KOCKA5.PT3"); });
        // The signal is sent once the FIFO is open; the program then waits.
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        // A process that dies of a signal has no exit code of its own; this one must catch the
        // signal and exit.
        EXPECT_EQ(run.killed_by, 0) << c.signal_number << ": it must end by itself";
        EXPECT_EQ(run.exit_code, c.exit_code) << c.signal_number;
        EXPECT_EQ(run.out, c.out) << c.signal_number;
        EXPECT_TRUE(fs::is_empty(dir / "frames")) << c.signal_number;
    }
}

TEST(Spin3dProgram, AFifoHasNoLengthSoItsEndTestFails) {
    const fs::path dir = stage(std::nullopt);
    const fs::path fifo = dir / "cloud.pt3";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Two whole points, written once spin3d has the FIFO open.
    std::thread writer([&] {
        // A limit on the waiting, so that the join below returns even if the program never opens
        // the FIFO.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(25);
        int fd = -1;
        // ENXIO means that nobody has the FIFO open for reading yet, so the open is tried again.
        // Any other error ends the loop at once, and the thread then leaves without writing.
        while ((fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) < 0 && errno == ENXIO &&
               std::chrono::steady_clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (fd < 0) return;
        // Both points go out in one write, so the program has a second one waiting when the end
        // test after the first fails.
        const auto bytes = file_of({{1, 2, 3}, {4, 5, 6}});
        EXPECT_EQ(write(fd, bytes.data(), bytes.size()), 12);
        close(fd);
    });
    // Returns only when the program has ended, which is why the writer needs a thread of its own.
    const Recorded run = run_in(dir, 5, {"cloud.pt3"});
    // Joined before the checks, because an assertion that returned early would destroy a running
    // thread object and end the whole test program.
    writer.join();
    // ESPIPE at the end test after the first point.
    EXPECT_EQ(run.result.out, "Runtime error 029 at 0003:0006.\r\n");
    EXPECT_EQ(run.result.exit_code, 29);
    EXPECT_TRUE(run.frames.empty());
}

TEST(Spin3dProgram, ADeviceReadsAsBefore) {
    // /dev/zero: a position of 0 that is at its length of 0 after one point,
    // the origin.
    const Recorded run = run_in(stage(std::nullopt), 1, {"/dev/zero"});
    // The report is printed on failure, as its number and place tell which step refused the
    // device.
    EXPECT_EQ(run.result.exit_code, 0) << run.result.out;
    ASSERT_EQ(run.frames.size(), 1u);
    expect_cross(run.frames[0], 160, 100, 26, "/dev/zero");
}

} // namespace
} // namespace spin3d
