// Reading point files as spin3d does: whole points, the end test after each,
// at most 500, and the error number and place of every way a read can fail.
#include "point_file.h"

#include "files.h"
#include "run_program.h"
#include "said.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace spin3d {
namespace {

namespace fs = std::filesystem;

// Point k (from 1) of the fixture: every coordinate distinct, signs mixed.
Point fixture_point(int k) {
    // The third coordinate stays within 16 bits for the sizes used here: -19950 at point 1, 10000
    // at point 600, the last one of a 3600-byte file.
    return {static_cast<std::int16_t>(k), static_cast<std::int16_t>(-k),
            static_cast<std::int16_t>(50 * k - 20000)};
}

// A file of `size` bytes: fixture points, cut wherever the size ends.
fs::path fixture_file(std::size_t size) {
    std::vector<Point> points;
    // Points are added until they cover the size, and the resize then cuts the surplus: 20 bytes
    // take four points, 24 bytes, cut back to 20. Size 0 adds no point and gives an empty file.
    for (int k = 1; points.size() * point_bytes < size; ++k) points.push_back(fixture_point(k));
    auto bytes = encode_points(points);
    bytes.resize(size);
    const fs::path path = test::temp_dir() / ("points-" + std::to_string(size) + ".pt3");
    test::write_file(path, bytes);
    return path;
}

// The points start zeroed, so two loads can be compared over the whole array, including the slots
// that no point was read into.
struct Loaded {
    LoadResult result;
    std::array<Point, max_points> points{};
};

Loaded load(const fs::path& path) {
    Loaded loaded;
    loaded.result = read_point_file(path.c_str(), loaded.points);
    return loaded;
}

TEST(Spin3dReadPointFile, WholePointsUpTo500) {
    struct Case {
        std::size_t size;
        int count;
    };
    // 3001 and more: the points end at 500 and offset 3000 on is never read.
    for (const Case c : {Case{6, 1}, Case{18, 3}, Case{48, 8}, Case{2994, 499}, Case{3000, 500},
                         Case{3001, 500}, Case{3003, 500}, Case{3600, 500}}) {
        const Loaded loaded = load(fixture_file(c.size));
        ASSERT_EQ(loaded.result.error, 0) << c.size;
        EXPECT_EQ(loaded.result.count, c.count) << c.size;
        // Point k lies at index k - 1. Each point differs from the others, so one that is skipped,
        // repeated or shifted by a few bytes is noticed.
        for (int k = 1; k <= c.count; ++k)
            ASSERT_EQ(loaded.points[static_cast<std::size_t>(k - 1)], fixture_point(k))
                << c.size << " point " << k;
    }
}

TEST(Spin3dReadPointFile, ShortReadIsError100AtTheFailingCoordinate) {
    struct Case {
        std::size_t size;
        std::uint32_t offset;
    };
    // Empty; 3 points and 1, 2 or 4 bytes more; a cut at the very last point.
    for (const Case c : {Case{0, 0}, Case{19, 18}, Case{20, 20}, Case{22, 22}, Case{2999, 2998}}) {
        // The offset is where the incomplete coordinate begins, not where the file ends. With 19
        // bytes the fourth point's first coordinate starts at 18 and has one byte; with 20 that
        // coordinate is whole and the next one fails at 20.
        const Loaded loaded = load(fixture_file(c.size));
        EXPECT_EQ(loaded.result.error, error_short_read) << c.size;
        EXPECT_EQ(loaded.result.step, LoadStep::read) << c.size;
        EXPECT_EQ(loaded.result.offset, c.offset) << c.size;
    }
}

// The loader over bytes in memory reads as the loader over a file does.
TEST(Spin3dReadPoints, BytesInMemoryLoadAsTheSameFileWould) {
    for (const std::size_t size :
         {0, 1, 2, 5, 6, 7, 18, 19, 20, 22, 2994, 2999, 3000, 3001, 3600}) {
        const fs::path path = fixture_file(size);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
        // Makes sure both loaders are given the same bytes before their results are compared.
        ASSERT_EQ(bytes.size(), size);
        const Loaded from_file = load(path);
        Loaded from_memory;
        from_memory.result = read_points(bytes, from_memory.points);
        EXPECT_EQ(from_memory.result.error, from_file.result.error) << size;
        EXPECT_EQ(from_memory.result.count, from_file.result.count) << size;
        EXPECT_EQ(from_memory.result.step, from_file.result.step) << size;
        EXPECT_EQ(from_memory.result.offset, from_file.result.offset) << size;
        // Compares all the slots, not just the first count of them, so what a failed read leaves
        // in the array must agree too.
        EXPECT_EQ(from_memory.points, from_file.points) << size;
    }
}

TEST(Spin3dReadPointFile, LittleEndianSignedCoordinates) {
    const fs::path path = test::temp_dir() / "edges.pt3";
    // The low byte comes first: FF 7F is 0x7FFF, 32767, and 00 80 is 0x8000, -32768. 01 00 and 00
    // 01 tell the byte order apart, as 1 and 256.
    const std::array<unsigned char, 12> bytes{0xFF, 0x7F, 0x00, 0x80, 0xFF, 0xFF,
                                              0x01, 0x00, 0x00, 0x01, 0x80, 0xFF};
    test::write_file(path, bytes);
    const Loaded loaded = load(path);
    ASSERT_EQ(loaded.result.error, 0);
    ASSERT_EQ(loaded.result.count, 2);
    EXPECT_EQ(loaded.points[0], (Point{32767, -32768, -1}));
    EXPECT_EQ(loaded.points[1], (Point{1, 256, -128}));
}

TEST(Spin3dReadPointFile, FailuresToOpen) {
    const fs::path dir = test::temp_dir();
    const fs::path file = fixture_file(6);
    struct Case {
        const char* what;
        fs::path path;
        int error;
    };
    // The system reports a missing file and a missing folder with the same ENOENT, yet they must
    // come out as different errors. A folder can be opened for reading on Linux, but must still be
    // refused, and at the open step.
    const std::vector<Case> cases{
        {"missing file", dir / "none.pt3", error_file_not_found},
        {"missing folder", dir / "none" / "a.pt3", error_path_not_found},
        {"missing folders", dir / "none" / "deeper" / "a.pt3", error_path_not_found},
        {"a file as folder", file / "a.pt3", error_path_not_found},
        {"a folder", dir, error_access_denied},
        {"empty name", "", error_file_not_found},
    };
    for (const Case& c : cases) {
        const Loaded loaded = load(c.path);
        EXPECT_EQ(loaded.result.error, c.error) << c.what;
        EXPECT_EQ(loaded.result.step, LoadStep::open) << c.what;
    }
}

TEST(Spin3dReadPointFile, NoFreeHandleIsError4) {
    // The file is made before the handles run out, since writing it needs one itself.
    const fs::path file = fixture_file(6);
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    rlimit low = saved;
    // Only the soft limit is lowered; the hard one stays, so the old value can be set again
    // without privileges.
    low.rlim_cur = 64;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
    std::vector<int> taken;
    // Opens until the system refuses, which leaves no descriptor for the load that follows.
    for (int fd; (fd = open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    const Loaded loaded = load(file);
    // Descriptors and limit are given back before the check, so the rest of the test program can
    // open files again whatever the result.
    for (const int fd : taken) close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    EXPECT_EQ(loaded.result.error, error_too_many_open_files);
}

TEST(Spin3dErrorNumber, OperatingSystemErrors) {
    // Neither file exists; the two paths differ in whether the folder above them does. That alone
    // turns ENOENT into 2 or 3.
    const std::string existing = test::temp_dir().string() + "/a.pt3";
    const std::string below_missing = test::temp_dir().string() + "/none/a.pt3";
    struct Case {
        int os_errno;
        const std::string& path;
        int expected;
    };
    // Errors without a number of their own keep the system's value as long as it fits 1 to 255.
    // 300 and 0 do not and become 255, so an error never ends up as 0, which means success.
    for (const Case c :
         {Case{ENOENT, existing, 2}, Case{ENOENT, below_missing, 3}, Case{ENOTDIR, existing, 3},
          Case{EMFILE, existing, 4}, Case{ENFILE, existing, 4}, Case{EACCES, existing, 5},
          Case{EPERM, existing, 5}, Case{EISDIR, existing, 5}, Case{EIO, existing, EIO},
          Case{ELOOP, existing, ELOOP}, Case{ENAMETOOLONG, existing, ENAMETOOLONG},
          Case{300, existing, 255}, Case{0, existing, 255}})
        EXPECT_EQ(error_number(c.os_errno, c.path.c_str()), c.expected) << c.os_errno;
    EXPECT_EQ(error_number(ENOENT, "plain.pt3"), 2); // the current folder exists
}

TEST(Spin3dFirstArgument, SplitAtControlCharactersAndSpaces) {
    struct Case {
        std::string_view tail, expected;
    };
    // Bytes up to the space separate, and those before the argument are skipped. Quotes do not
    // group: the argument ends at the space inside them. 0x7F and 0xE1 belong to a name, so bytes
    // must be compared as unsigned: 0xE1 as a signed char is negative and would count as a control
    // character.
    for (const Case c :
         {Case{"", ""}, Case{"   ", ""}, Case{"a.pt3", "a.pt3"},
          Case{"  my.pt3 other.pt3", "my.pt3"}, Case{"\tdir/My.Pt3\tx", "dir/My.Pt3"},
          Case{"\x01x\x1Fy", "x"}, Case{"\"a b\"", "\"a"}, Case{"\xE1\x7F", "\xE1\x7F"}})
        EXPECT_EQ(first_argument(c.tail), c.expected) << c.tail;
}

TEST(Spin3dRuntimeErrorReport, ThreeDigitsAndUpperCaseHexPlace) {
    // The part before the colon tells the step: 1 for open, 2 for read, 3 for the end test, 4 for
    // close. The part after it is the offset's low 16 bits in hexadecimal, so 0x1FFFF shows as
    // FFFF.
    EXPECT_EQ(runtime_error_report(2, LoadStep::open, 0), "Runtime error 002 at 0001:0000.\r\n");
    EXPECT_EQ(runtime_error_report(100, LoadStep::read, 0x14),
              "Runtime error 100 at 0002:0014.\r\n");
    EXPECT_EQ(runtime_error_report(29, LoadStep::end_test, 0xABC),
              "Runtime error 029 at 0003:0ABC.\r\n");
    EXPECT_EQ(runtime_error_report(255, LoadStep::close, 0x1FFFF),
              "Runtime error 255 at 0004:FFFF.\r\n");
}

TEST(Spin3dEncodePoints, LittleEndianRoundTrip) {
    const std::vector<Point> points{{1, -2, 300}, {-32768, 32767, 0}};
    const auto bytes = encode_points(points);
    // -2 is 0xFFFE, stored as FE FF, and 300 is 0x012C, stored as 2C 01.
    const std::vector<std::uint8_t> expected{0x01, 0x00, 0xFE, 0xFF, 0x2C, 0x01,
                                             0x00, 0x80, 0xFF, 0x7F, 0x00, 0x00};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(decode_points(bytes), points);
    // With 11 of the 12 bytes the second point lacks half a coordinate; decoding drops it whole
    // and keeps the first.
    auto cut = bytes;
    cut.pop_back();
    EXPECT_EQ(decode_points(cut), std::vector<Point>{points.front()});
}

TEST(Spin3dWriteFileAtomically, ReplacesWholeOrLeavesAlone) {
    const fs::path dir = test::temp_dir();
    const std::string path = (dir / "out.pt3").string();
    // The second content is shorter than the first, so bytes of the first left at the end of the
    // file would show.
    const std::vector<std::uint8_t> first{1, 2, 3, 4, 5, 6}, second{9, 9, 9};
    ASSERT_EQ(test::said(write_file_atomically(path, first)), "");
    ASSERT_EQ(test::said(write_file_atomically(path, second)), "");
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> read{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(read, second);
    // A write into a missing folder has to report something; the two before it report nothing.
    EXPECT_NE(test::said(write_file_atomically((dir / "none" / "out.pt3").string(), first)), "");
    int files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir)) ++files;
    EXPECT_EQ(files, 1); // no temporary file left behind
}

// The hook runs while a read waits; here it plays the writer after three
// turns, so the wait ends with data.
int hook_calls = 0;
// The hook takes no arguments, so it finds the path of the FIFO and its call count in globals,
// which the test sets before the read.
std::string hook_fifo;
void write_after_three_waits() {
    // Each call is counted, but only the third writes; the later ones must not add more points.
    if (++hook_calls != 3) return;
    // Without O_NONBLOCK this open would wait for a reader. With it a missing reader is an
    // immediate ENXIO, so the test fails instead of hanging.
    const int fd = open(hook_fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(fd, 0) << std::strerror(errno);
    const auto bytes = encode_points(std::vector<Point>{{7, -8, 9}});
    // Six bytes are below the size up to which a pipe write is atomic, so the point arrives whole.
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), 6);
    close(fd);
}

TEST(Spin3dReadPointFile, AWaitOnAFifoRunsTheHookUntilDataComes) {
    hook_fifo = (test::temp_dir() / "fifo").string();
    ASSERT_EQ(mkfifo(hook_fifo.c_str(), 0644), 0);
    // Set back so that a repeated run of the test in one process counts from zero again.
    hook_calls = 0;
    Loaded loaded;
    loaded.result = read_point_file(hook_fifo.c_str(), loaded.points, write_after_three_waits);
    EXPECT_GE(hook_calls, 3);
    // The point is in the array although the load fails: the error comes from the end test, after
    // the point has been read.
    EXPECT_EQ(loaded.points[0], (Point{7, -8, 9}));
    // A FIFO has no length to test the position against.
    EXPECT_EQ(loaded.result.error, ESPIPE);
    EXPECT_EQ(loaded.result.step, LoadStep::end_test);
    EXPECT_EQ(loaded.result.offset, 6u);
}

} // namespace
} // namespace spin3d
