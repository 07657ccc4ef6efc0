// The content by its descriptor: spin3d splits its command line at spaces,
// and resolves a relative name in its own folder, not in the one the front
// end was started in; /proc/self/fd/N has neither trouble.
#include "core_files.h"

#include "point_file.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace core {

namespace {

struct Content {
    int fd = -1;
};
Content content;

} // namespace

std::string own_file() {
    Dl_info self{};
    if (dladdr(reinterpret_cast<void*>(&own_file), &self) == 0 || self.dli_fname == nullptr)
        return {};
    std::error_code error;
    return std::filesystem::absolute(self.dli_fname, error).string();
}

// Refused before it is opened, and checked again once it is.
std::string open_content(const char* path, std::string& name) {
    close_content();
    struct stat info {};
    const auto not_regular = [&] {
        return "it is " + std::string(spin3d::file_type_name(info.st_mode)) +
               ", not a regular file";
    };
    if (::stat(path, &info) != 0) return std::strerror(errno);
    if (!S_ISREG(info.st_mode)) return not_regular();
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::strerror(errno);
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return not_regular();
    }
    content.fd = fd;
    name = "/proc/self/fd/" + std::to_string(fd);
    return {};
}

void close_content() {
    if (content.fd >= 0) ::close(content.fd);
    content.fd = -1;
}

} // namespace core
