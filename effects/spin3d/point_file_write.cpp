// Writing point files whole (the pt3 tool), and the names of the kinds of
// file that are refused: POSIX calls throughout.
#include "point_file.h"

#include "write_all.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace spin3d {

std::string_view file_type_name(unsigned mode) {
    if (S_ISREG(mode)) return "a regular file";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISLNK(mode)) return "a symbolic link";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

namespace {

// Where a write to `path` lands: `path` itself, or the regular file a
// symbolic link leads to (so that the link stays a link), and the mode of
// the file it replaces; or why nothing may be written there.
struct Target {
    std::string path;
    std::optional<mode_t> mode;
};
pc::Outcome<Target> write_target(const std::string& path) {
    Target target{path, std::nullopt};
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) {
        // Nothing there yet: a new file (or a missing folder, found below).
        if (errno == ENOENT) return target;
        return pc::Refusal{std::strerror(errno)};
    }
    if (S_ISLNK(info.st_mode)) {
        if (::stat(path.c_str(), &info) != 0) {
            // A new file at the end of a dangling link could land anywhere
            // the link says; only an existing file is written through.
            if (errno == ENOENT) return pc::Refusal{"it is a symbolic link to nothing"};
            return pc::Refusal{std::strerror(errno)};
        }
        if (!S_ISREG(info.st_mode))
            return pc::Refusal{"it is a symbolic link to " +
                               std::string(file_type_name(info.st_mode)) +
                               ", not to a regular file"};
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(path.c_str(), resolved.data()) == nullptr)
            return pc::Refusal{std::strerror(errno)};
        target.path = resolved.data();
    } else if (!S_ISREG(info.st_mode)) {
        return pc::Refusal{"it is " + std::string(file_type_name(info.st_mode)) +
                           ", not a regular file"};
    }
    target.mode = info.st_mode & 0777;
    return target;
}

} // namespace

pc::Outcome<> write_file_atomically(const std::string& path, std::span<const std::uint8_t> bytes) {
    const auto failed = [&](const std::string& why) {
        return pc::Refusal{"cannot write " + path + ": " + why};
    };
    const pc::Outcome<Target> where = write_target(path);
    if (!where) return failed(where.reason());
    const Target& target = *where;

    const auto slash = target.path.find_last_of('/');
    std::string temp =
        (slash == std::string::npos ? std::string() : target.path.substr(0, slash + 1)) +
        ".pt3-XXXXXX";
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) return failed(std::strerror(errno));

    const auto give_up = [&]() {
        const int os_errno = errno;
        ::close(fd);
        ::unlink(temp.c_str());
        return failed(std::strerror(os_errno));
    };
    if (!pc::write_all(fd, bytes)) return give_up();
    // mkstemp makes the file private; give it the mode of the file it
    // replaces, or the one a new file would get.
    mode_t mode = 0;
    if (target.mode) {
        mode = *target.mode;
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        mode = 0666 & ~mask;
    }
    if (::fchmod(fd, mode) != 0 || ::fsync(fd) != 0) return give_up();
    if (::close(fd) != 0) {
        const int os_errno = errno;
        ::unlink(temp.c_str());
        return failed(std::strerror(os_errno));
    }
    if (::rename(temp.c_str(), target.path.c_str()) != 0) {
        const int os_errno = errno;
        ::unlink(temp.c_str());
        return failed(std::strerror(os_errno));
    }
    return {};
}

} // namespace spin3d
