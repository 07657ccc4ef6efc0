// Point files: headerless runs of 6-byte points, x, y, z each a signed
// 16-bit little-endian integer. spin3d reads at most 500 of them, one
// coordinate at a time; the pt3 tool writes whole files at once.
#pragma once

#include "outcome.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace spin3d {

struct Point {
    std::int16_t x, y, z;
    friend constexpr bool operator==(const Point&, const Point&) = default;
};

inline constexpr int max_points = 500;
inline constexpr std::size_t point_bytes = 6;
inline constexpr std::string_view default_point_file = "KOCKA5.PT3";

// Error numbers of a point file that cannot be read (others are the OS's).
inline constexpr int error_file_not_found = 2;
inline constexpr int error_path_not_found = 3;
inline constexpr int error_too_many_open_files = 4;
inline constexpr int error_access_denied = 5;
inline constexpr int error_short_read = 100;

// The step of the load that failed; it forms the high half of the place.
enum class LoadStep : std::uint16_t { open = 1, read = 2, end_test = 3, close = 4 };

struct LoadResult {
    int error = 0; // 0: loaded; else the error number, 1..255
    std::int16_t count = 0;
    LoadStep step = LoadStep::open;
    std::uint32_t offset = 0; // file position where the failing step began
};

// The first run of characters above 32 in a command tail, or "" if none.
std::string_view first_argument(std::string_view command_tail);

// The error number for an errno of open/read/lseek/fstat/close on `path`.
int error_number(int os_errno, const char* path);

// Run while a read of the point file waits (a FIFO nobody writes to, a
// terminal) and whenever a signal interrupts one, so that the caller can end
// the program for a signal; the read goes on if it returns.
using WaitHook = void (*)();

// Reads points into `points` until the position reaches the length after a
// whole point, or 500 points are in; never reads from offset 3000 on.
LoadResult read_point_file(const char* path, std::span<Point, max_points> points,
                           WaitHook while_waiting = nullptr);
// The same reading over bytes in memory, as if they were the whole file.
LoadResult read_points(std::span<const std::uint8_t> bytes, std::span<Point, max_points> points);

// "Runtime error NNN at SSSS:OOOO." CR LF; the place is the step and offset.
std::string runtime_error_report(int error, LoadStep step, std::uint32_t offset);

// The bytes of a point file holding `points`, in order.
std::vector<std::uint8_t> encode_points(std::span<const Point> points);
// Every whole point in `bytes`; a trailing partial point is left out.
std::vector<Point> decode_points(std::span<const std::uint8_t> bytes);

// Squared distance from the origin, exact.
constexpr std::int64_t squared_radius(const Point& p) {
    return std::int64_t{p.x} * p.x + std::int64_t{p.y} * p.y + std::int64_t{p.z} * p.z;
}
// Within 120 units of the origin: the range spin3d turns without wrap-around.
inline constexpr int safe_radius = 120;
constexpr bool in_safe_range(const Point& p) {
    return squared_radius(p) <= std::int64_t{safe_radius} * safe_radius;
}

// "a folder", "a FIFO", "a character device", ... for a file's st_mode.
std::string_view file_type_name(unsigned mode);

// Writes `bytes` to `path` through a temporary file beside it and a rename,
// so that `path` is either untouched or complete. A symbolic link to a
// regular file is written through (the link stays); anything else that is
// not a regular file, a dangling link included, is refused untouched.
// Done, or refused with the reason, naming `path`.
pc::Outcome<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes);

} // namespace spin3d
