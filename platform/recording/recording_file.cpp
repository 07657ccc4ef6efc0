#include "recording_file.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace pc {

namespace {

// Partial names tried before giving up: NAME.partial.EXT to NAME.partial-100.EXT.
constexpr int partial_names = 100;
// Names a capture tries before giving up: NAME.EXT to NAME-1000.EXT.
constexpr int free_names = 1000;

const char* kind_of(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

// "keep.mkv" with `middle` and `n` as "keep" + middle + "-n" + ".mkv":
// ("keep.partial.mkv", "keep.partial-2.mkv"; "keep-2.mkv").
std::string numbered(const std::string& leaf, const char* middle, int n) {
    const std::filesystem::path p(leaf);
    std::string name = p.stem().string() + middle;
    if (n > 1) name += "-" + std::to_string(n);
    return name + p.extension().string();
}

std::string in_folder(const std::string& folder, const std::string& leaf) {
    return folder.empty() ? leaf : (std::filesystem::path(folder) / leaf).string();
}

// Whether `leaf` in the file's folder is the name it must not take.
bool avoided(const RecordingFile& file, const std::string& leaf) {
    if (file.avoid_leaf.empty() || leaf != file.avoid_leaf) return false;
    struct stat folder {};
    return ::fstat(file.folder, &folder) == 0 && folder.st_dev == file.avoid_folder_device &&
           folder.st_ino == file.avoid_folder_inode;
}

bool free_now(const RecordingFile& file, const std::string& leaf) {
    struct stat there {};
    return !avoided(file, leaf) &&
           ::fstatat(file.folder, leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 &&
           errno == ENOENT;
}

// The partial file under a name of its own as `leaf`, which must be free:
// in one step, so that a file that took the name meanwhile is never replaced.
int move_to_free_name(int folder, const std::string& partial, const std::string& leaf) {
    if (::renameat2(folder, partial.c_str(), folder, leaf.c_str(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without it: a second link, then the first one removed.
    if (::linkat(folder, partial.c_str(), folder, leaf.c_str(), 0) != 0) return errno;
    ::unlinkat(folder, partial.c_str(), 0);
    return 0;
}

} // namespace

Outcome<> create_recording_file(const std::string& name, RecordingFile& file, NameUse use,
                                const std::string& avoid) {
    file = {};
    file.name = name;
    file.target = name;
    file.use = use;
    struct stat there {};
    if (use == NameUse::replace && ::stat(name.c_str(), &there) == 0) {
        if (!S_ISREG(there.st_mode))
            return Refusal{"cannot record into '" + name + "': it is " + kind_of(there.st_mode) +
                           ", not a regular file"};
        // Through a link, the file it names is the one replaced.
        std::array<char, PATH_MAX> real{};
        if (::realpath(name.c_str(), real.data()) != nullptr) file.target = real.data();
    }
    const std::filesystem::path target(file.target);
    file.folder_path = target.parent_path().string();
    file.target_leaf = target.filename().string();
    file.folder = ::open(file.folder_path.empty() ? "." : file.folder_path.c_str(),
                         O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (file.folder < 0) return Refusal{"cannot create '" + name + "': " + std::strerror(errno)};

    if (use == NameUse::free_only) {
        if (!avoid.empty()) {
            const std::filesystem::path a(avoid);
            const std::string folder = a.parent_path().string();
            if (::stat(folder.empty() ? "." : folder.c_str(), &there) == 0) {
                file.avoid_folder_device = there.st_dev;
                file.avoid_folder_inode = there.st_ino;
                file.avoid_leaf = a.filename().string();
            }
        }
        const std::string leaf = file.target_leaf;
        while (file.number < free_names && !free_now(file, numbered(leaf, "", file.number)))
            ++file.number;
        file.target_leaf = numbered(leaf, "", file.number);
        file.target = in_folder(file.folder_path, file.target_leaf);
    }

    // A partial file left by a run killed outright is not taken over: it
    // holds that run's pictures.
    for (int n = 1; n <= partial_names; ++n) {
        file.partial_leaf = numbered(file.target_leaf, ".partial", n);
        file.partial = in_folder(file.folder_path, file.partial_leaf);
        file.fd = ::openat(file.folder, file.partial_leaf.c_str(),
                           O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (file.fd >= 0) return {};
        if (errno != EEXIST) break;
    }
    const std::string why =
        errno != EEXIST
            ? "cannot create '" + name + "': " + std::strerror(errno)
            : "cannot record into '" + name + "': " + numbered(file.target_leaf, ".partial", 1) +
                  " to " + numbered(file.target_leaf, ".partial", partial_names) +
                  " beside it are all taken (recordings cut off earlier: keep or remove them)";
    ::close(file.folder);
    file.folder = -1;
    return Refusal{why};
}

Outcome<> close_recording_file(RecordingFile& file, bool keep) {
    std::string error;
    if (file.fd >= 0) {
        // The data reaches the disk before the name moves to it.
        if (keep && ::fsync(file.fd) != 0 && errno != EINVAL)
            error = "cannot write '" + file.partial + "': " + std::strerror(errno);
        if (::close(file.fd) != 0 && error.empty())
            error = "cannot write '" + file.partial + "': " + std::strerror(errno);
        file.fd = -1;
        if (keep && error.empty()) {
            int failed = 0;
            if (file.use == NameUse::replace) {
                if (::renameat(file.folder, file.partial_leaf.c_str(), file.folder,
                               file.target_leaf.c_str()) != 0)
                    failed = errno;
            } else {
                const std::string leaf = std::filesystem::path(file.name).filename().string();
                for (failed = EEXIST; failed == EEXIST && file.number <= free_names;
                     ++file.number) {
                    if (avoided(file, numbered(leaf, "", file.number))) continue;
                    failed = move_to_free_name(file.folder, file.partial_leaf,
                                               numbered(leaf, "", file.number));
                    if (failed == 0) {
                        file.target_leaf = numbered(leaf, "", file.number);
                        file.target = in_folder(file.folder_path, file.target_leaf);
                        break;
                    }
                }
            }
            if (failed != 0)
                error = "cannot put '" + file.partial + "' in the place of '" + file.target +
                        "': " + std::strerror(failed);
        } else {
            ::unlinkat(file.folder, file.partial_leaf.c_str(), 0);
        }
    }
    if (file.folder >= 0) ::close(file.folder);
    file.folder = -1;
    if (!error.empty()) return Refusal{error};
    return {};
}

} // namespace pc
