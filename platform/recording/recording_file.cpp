#include "recording_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// "dir/keep.mkv" as "dir/keep.partial.mkv", or "dir/keep.partial-N.mkv".
std::string partial_name(const std::string& target, int n) {
    std::filesystem::path p(target);
    std::string extension = p.extension().string();
    std::string name = p.stem().string() + ".partial";
    if (n > 1) name += "-" + std::to_string(n);
    return p.replace_filename(name + extension).string();
}

} // namespace

std::string create_recording_file(const std::string& name, RecordingFile& file) {
    file = {};
    file.name = name;
    file.target = name;
    struct stat there {};
    if (::stat(name.c_str(), &there) == 0) {
        if (!S_ISREG(there.st_mode))
            return "cannot record into '" + name + "': it is " + kind_of(there.st_mode) +
                   ", not a regular file";
        // Through a link, the file it names is the one replaced.
        std::array<char, PATH_MAX> real{};
        if (::realpath(name.c_str(), real.data()) != nullptr) file.target = real.data();
    }
    // A partial file left by a run killed outright is not taken over: it
    // holds that run's pictures.
    for (int n = 1; n <= 100; ++n) {
        file.partial = partial_name(file.target, n);
        file.fd = ::open(file.partial.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file.fd >= 0) return {};
        if (errno != EEXIST) break;
    }
    return "cannot create '" + name + "': " + std::strerror(errno);
}

std::string close_recording_file(RecordingFile& file, bool keep) {
    if (file.fd < 0) return {};
    std::string error;
    // The data reaches the disk before the name moves to it.
    if (keep && ::fsync(file.fd) != 0 && errno != EINVAL)
        error = "cannot write '" + file.partial + "': " + std::strerror(errno);
    if (::close(file.fd) != 0 && error.empty())
        error = "cannot write '" + file.partial + "': " + std::strerror(errno);
    file.fd = -1;
    if (keep && error.empty()) {
        if (::rename(file.partial.c_str(), file.target.c_str()) != 0)
            error = "cannot put '" + file.partial + "' in the place of '" + file.target +
                    "': " + std::strerror(errno);
        return error;
    }
    ::unlink(file.partial.c_str());
    return error;
}

} // namespace pc
