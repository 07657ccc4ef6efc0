#include "point_file.h"

#include "write_all.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace spin3d {

namespace {

// read(2) that retries when a signal interrupts it.
ssize_t read_retrying(int fd, void* buffer, std::size_t size) {
    ssize_t got = 0;
    do {
        got = ::read(fd, buffer, size);
    } while (got < 0 && errno == EINTR);
    return got;
}

// True when the folder part of `path` exists and is a folder ("" is ".").
bool parent_folder_exists(const char* path) {
    std::string folder(path);
    const auto slash = folder.find_last_of('/');
    if (slash == std::string::npos) return true;
    folder.resize(slash == 0 ? 1 : slash);
    struct stat info {};
    return ::stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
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

LoadResult read_point_file(const char* path, std::span<Point, max_points> points) {
    LoadResult result;
    const auto fail = [&](LoadStep step, int os_errno, std::uint32_t offset) {
        result.error = error_number(os_errno, path);
        result.step = step;
        result.offset = offset;
        return result;
    };

    int fd = -1;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return fail(LoadStep::open, errno, 0);
    struct stat info {};
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        const int os_errno = S_ISDIR(info.st_mode) ? EISDIR : errno;
        ::close(fd);
        return fail(LoadStep::open, os_errno, 0);
    }

    std::uint32_t position = 0;
    int n = 0;
    for (;;) {
        Point& point = points[static_cast<std::size_t>(n)];
        ++n;
        for (std::int16_t* coordinate : {&point.x, &point.y, &point.z}) {
            std::array<unsigned char, 2> bytes{};
            const ssize_t got = read_retrying(fd, bytes.data(), bytes.size());
            if (got != 2) {
                const int os_errno = errno;
                ::close(fd);
                if (got < 0) return fail(LoadStep::read, os_errno, position);
                result.error = error_short_read;
                result.step = LoadStep::read;
                result.offset = position;
                return result;
            }
            *coordinate = static_cast<std::int16_t>(bytes[0] | (bytes[1] << 8));
            position += 2;
        }
        // The end test: the position against the length, after a whole point.
        const off_t here = ::lseek(fd, 0, SEEK_CUR);
        struct stat now {};
        if (here < 0 || ::fstat(fd, &now) != 0) {
            const int os_errno = errno;
            ::close(fd);
            return fail(LoadStep::end_test, os_errno, position);
        }
        if (here >= now.st_size || n == max_points) break;
    }
    if (::close(fd) != 0) return fail(LoadStep::close, errno, position);
    result.count = static_cast<std::int16_t>(n);
    return result;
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

std::string write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = (slash == std::string::npos ? std::string("./") : folder) + ".pt3-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return "cannot create a file in " + folder + ": " + std::strerror(errno);

    const auto give_up = [&](const std::string& what) {
        const int os_errno = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return what + ": " + std::strerror(os_errno);
    };
    if (!pc::write_all(fd, bytes)) return give_up("cannot write " + temp);
    // mkstemp makes the file private; give it the mode a new file would get.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) return give_up("cannot set the mode of " + temp);
    if (::fsync(fd) != 0) return give_up("cannot write " + temp);
    if (::close(fd) != 0) {
        const int os_errno = errno;
        ::unlink(temp.c_str());
        return "cannot write " + temp + ": " + std::strerror(os_errno);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const int os_errno = errno;
        ::unlink(temp.c_str());
        return "cannot write " + path + ": " + std::strerror(os_errno);
    }
    return {};
}

} // namespace spin3d
