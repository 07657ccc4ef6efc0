#include "point_file.h"

#include "system.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace spin3d {

namespace {

// A wait for input on a FIFO or device lasts at most this long before the
// hook runs again: a signal that comes in just before a wait is then seen
// within this time rather than never.
constexpr int wait_slice_ms = 100;

// read(2) that waits for input and retries when a signal interrupts it,
// running the hook meanwhile. The file is open without blocking, so that no
// call can sleep past a signal; a regular file never has to wait.
ssize_t read_waiting(int fd, bool regular, void* buffer, std::size_t size, WaitHook hook) {
    for (;;) {
        if (!regular && !pc::system::wait_readable(fd, wait_slice_ms)) {
            if (hook != nullptr) hook();
            continue;
        }
        const ssize_t got = ::read(fd, buffer, size);
        if (got >= 0 || (errno != EINTR && errno != EAGAIN)) return got;
        if (hook != nullptr) hook();
    }
}

// True when the folder part of `path` exists and is a folder ("" is ".").
bool parent_folder_exists(const char* path) {
    const std::filesystem::path file(reinterpret_cast<const char8_t*>(path));
    if (!file.has_parent_path()) return true;
    std::error_code ec;
    return std::filesystem::is_directory(file.parent_path(), ec);
}

} // namespace

std::string_view first_argument(std::string_view command_tail) {
    const auto is_separator = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    std::size_t begin = 0;
    while (begin < command_tail.size() && is_separator(command_tail[begin])) ++begin;
    std::size_t end = begin;
    while (end < command_tail.size() && !is_separator(command_tail[end])) ++end;
    return command_tail.substr(begin, end - begin);
}

int error_number(int os_errno, const char* path) {
    switch (os_errno) {
    case ENOENT: return parent_folder_exists(path) ? error_file_not_found : error_path_not_found;
    case ENOTDIR: return error_path_not_found;
    case EMFILE:
    case ENFILE: return error_too_many_open_files;
    case EACCES:
    case EPERM:
    case EISDIR: return error_access_denied;
    default: return os_errno >= 1 && os_errno <= 255 ? os_errno : 255;
    }
}

namespace {

// The load loop over a source of bytes, as spin3d reads: three reads of one
// coordinate each, the end test after a whole point, at most 500 points.
// `source.read2` returns the bytes it got (-1 and errno on failure),
// `source.at_end` whether the position has reached the length (nullopt and
// errno on failure); `source.error` turns an errno into an error number.
template<typename Source>
LoadResult read_points_from(Source& source, std::span<Point, max_points> points) {
    LoadResult result;
    const auto fail = [&](LoadStep step, int error, std::uint32_t offset) {
        result.error = error;
        result.step = step;
        result.offset = offset;
        return result;
    };
    std::uint32_t position = 0;
    int n = 0;
    for (;;) {
        Point& point = points[static_cast<std::size_t>(n)];
        ++n;
        for (std::int16_t* coordinate : {&point.x, &point.y, &point.z}) {
            std::array<unsigned char, 2> bytes{};
            const auto got = source.read2(bytes);
            if (got < 0) return fail(LoadStep::read, source.error(errno), position);
            if (got != 2) return fail(LoadStep::read, error_short_read, position);
            *coordinate = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
            position += 2;
        }
        const std::optional<bool> at_end = source.at_end();
        if (!at_end) return fail(LoadStep::end_test, source.error(errno), position);
        if (*at_end || n == max_points) break;
    }
    result.count = static_cast<std::int16_t>(n);
    return result;
}

// An open file: reads that wait for a FIFO or device, and the position
// against fstat's length.
struct FileSource {
    int fd;
    bool regular;
    WaitHook while_waiting;
    const char* path;
    ssize_t read2(std::array<unsigned char, 2>& bytes) const {
        return read_waiting(fd, regular, bytes.data(), bytes.size(), while_waiting);
    }
    std::optional<bool> at_end() const {
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        struct stat now {};
        if (here < 0 || ::fstat(fd, &now) != 0) return std::nullopt;
        return here >= now.st_size;
    }
    int error(int os_errno) const { return error_number(os_errno, path); }
};

// Bytes in memory: reads never fail, they only come up short.
struct MemorySource {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    std::ptrdiff_t read2(std::array<unsigned char, 2>& into) {
        const std::size_t got = std::min<std::size_t>(2, bytes.size() - position);
        std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(position), got, into.begin());
        position += got;
        return static_cast<std::ptrdiff_t>(got);
    }
    std::optional<bool> at_end() const { return position >= bytes.size(); }
    int error(int) const { return 255; }
};

} // namespace

LoadResult read_point_file(const char* path, std::span<Point, max_points> points,
                           WaitHook while_waiting) {
    LoadResult result;
    const auto fail = [&](LoadStep step, int os_errno, std::uint32_t offset) {
        result.error = error_number(os_errno, path);
        result.step = step;
        result.offset = offset;
        return result;
    };

    // Opening a FIFO does not wait for a writer: that would sleep beyond the
    // reach of any signal check.
    int fd = -1;
    while ((fd = pc::system::open_for_reading(path)) < 0 && errno == EINTR)
        if (while_waiting != nullptr) while_waiting();
    if (fd < 0) return fail(LoadStep::open, errno, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int os_errno = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(LoadStep::open, os_errno, 0);
    }

    FileSource source{fd, S_ISREG(info.st_mode), while_waiting, path};
    result = read_points_from(source, points);
    if (result.error != 0) {
        ::close(fd);
        return result;
    }
    if (::close(fd) != 0)
        return fail(LoadStep::close, errno, 6 * static_cast<std::uint32_t>(result.count));
    return result;
}

LoadResult read_points(std::span<const std::uint8_t> bytes, std::span<Point, max_points> points) {
    MemorySource source{bytes};
    return read_points_from(source, points);
}

std::string runtime_error_report(int error, LoadStep step, std::uint32_t offset) {
    std::array<char, 64> text{};
    std::snprintf(text.data(), text.size(), "Runtime error %03d at %04X:%04X.\r\n", error,
                  static_cast<unsigned>(step), static_cast<unsigned>(offset & 0xFFFFu));
    return text.data();
}

std::vector<std::uint8_t> encode_points(std::span<const Point> points) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(points.size() * point_bytes);
    for (const Point& p : points) {
        for (const std::int16_t c : {p.x, p.y, p.z}) {
            const auto u = static_cast<std::uint16_t>(c);
            bytes.push_back(static_cast<std::uint8_t>(u & 0xFFu));
            bytes.push_back(static_cast<std::uint8_t>(u >> 8));
        }
    }
    return bytes;
}

std::vector<Point> decode_points(std::span<const std::uint8_t> bytes) {
    const auto coordinate = [&](std::size_t at) {
        return static_cast<std::int16_t>(bytes[at] | (bytes[at + 1] << 8));
    };
    std::vector<Point> points;
    points.reserve(bytes.size() / point_bytes);
    for (std::size_t at = 0; at + point_bytes <= bytes.size(); at += point_bytes)
        points.push_back({coordinate(at), coordinate(at + 2), coordinate(at + 4)});
    return points;
}

} // namespace spin3d
