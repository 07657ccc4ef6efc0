/*
 * Encodes a 320x200 palette picture as a PNG in fixed memory, then puts the finished bytes on disk
 * under their name in one step. A frame goes from write through write_png to encode_png, which
 * fills png_file, and on to write_whole_file, which stores it. The arena, the output buffer and
 * their counters are shared by the whole program, so one picture must be encoded and written
 * before the next begins, and two threads must not do so at once. The functions at the end choose
 * a recorder by kind and report failures as text.
 */
#include "recorder.h"

#include "colour.h"
#include "recorders.h"
#include "write_all.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace pc {

namespace {

// libpng and zlib take their working memory from this arena, emptied after
// every file: the whole state of one deflate fits with room to spare.
alignas(std::max_align_t) std::array<std::byte, 1 << 20> png_arena;
std::size_t png_arena_used = 0;

// Hands out blocks by moving the fill mark, first rounded up to the strictest alignment: with an
// alignment of 16, a mark at 20 puts the next block at 32. The mark stays put when a request does
// not fit.
png_voidp arena_alloc(png_structp, png_alloc_size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    std::size_t start = (png_arena_used + align - 1) / align * align;
    if (start + size > png_arena.size()) return nullptr; // libpng reports it
    png_arena_used = start + size;
    return png_arena.data() + start;
}
// Single blocks are not given back; encode_png resets the mark instead, so it can return at any
// point without destroying libpng's structures.
void arena_free(png_structp, png_voidp) {}

// The encoded file, built in memory and written with one call.
std::array<std::uint8_t, 1 << 18> png_file;
std::size_t png_file_size = 0;
bool png_file_overflow = false;

// A piece that does not fit is dropped whole and the flag stays set until the next encode, so
// png_file holds a usable PNG only while the flag is false.
void append_to_file(png_structp, png_bytep data, png_size_t length) {
    if (png_file_size + length > png_file.size()) {
        png_file_overflow = true;
        return;
    }
    std::memcpy(png_file.data() + png_file_size, data, length);
    png_file_size += length;
}
void flush_nothing(png_structp) {}

// libpng requires that its error handler not return. The jump lands at the setjmp in encode_png,
// which then returns false.
[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool encode_png(const Picture& picture) {
    // The resets come first because creating the write struct already allocates from the arena.
    png_arena_used = 0;
    png_file_size = 0;
    png_file_overflow = false;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_png_error,
                                                on_png_warning, nullptr, arena_alloc, arena_free);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // setjmp gives 0 when first passed and 1 when on_png_error jumps back here.
    if (info == nullptr || setjmp(png_jmpbuf(png))) return false;

    png_set_write_fn(png, nullptr, append_to_file, flush_nothing);
    png_set_compression_level(png, 1); // frames are many; speed beats size
    png_set_IHDR(png, info, screen_width, screen_height, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::array<png_color, 256> colours{};
    const auto rgb = palette_rgb8(picture.palette);
    for (std::size_t i = 0; i < colours.size(); ++i) colours[i] = {rgb[i].r, rgb[i].g, rgb[i].b};
    png_set_PLTE(png, info, colours.data(), static_cast<int>(colours.size()));
    // 320x200 fills a 4:3 screen: each pixel is 1.2 times taller than wide.
    png_set_pHYs(png, info, 6, 5, PNG_RESOLUTION_UNKNOWN);
    png_write_info(png, info);
    for (int y = 0; y < screen_height; ++y)
        png_write_row(png, picture.pixels.data() + y * screen_width);
    png_write_end(png, info);
    // Tested only after png_write_end, since the last compressed data and the closing chunk go out
    // there.
    return !png_file_overflow;
}

// `path` up to its last '/' into `folder` ("." when it has none).
bool folder_of(const char* path, std::array<char, 4096>& folder) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return std::snprintf(folder.data(), folder.size(), ".") > 0;
    auto n = static_cast<int>(slash - path);
    // For "/a.png" the slash is at 0, so one character is kept to give "/" rather than an empty
    // name; "out/a.png" gives "out".
    return n < static_cast<int>(folder.size()) &&
           std::snprintf(folder.data(), folder.size(), "%.*s", n == 0 ? 1 : n, path) > 0;
}

// Writes `data` as the file `path`, which is never seen half written: the
// file is written without a name in its folder and named once complete, so
// a crash or a full disk leaves no file at all. An existing file is
// replaced in one step, through a temporary name beside it. Where the file
// system has no unnamed files, the temporary name is written instead.
bool write_whole_file(const char* path, const std::uint8_t* data, std::size_t size,
                      std::string& error) {
    std::array<char, 4096> folder{}, temp{}, unnamed{};
    const char* name = std::strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    // snprintf returns the length the full text needs, so a cut name shows as a result not below
    // the buffer's size. "out/000001.png" gets the temporary name "out/.000001.png.part".
    bool ok = folder_of(path, folder) &&
              std::snprintf(temp.data(), temp.size(), "%s/.%s.part", folder.data(), name) <
                  static_cast<int>(temp.size());
    if (!ok) {
        error = std::string("cannot write ") + path + ": name too long";
        return false;
    }
    // The unnamed file is made in the target's own folder because a hard link cannot cross file
    // systems.
    int fd = ::open(folder.data(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    // Only these errors mean that unnamed files are not supported; others, such as a missing
    // folder, leave fd negative and are reported below.
    const bool named = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (named) fd = ::open(temp.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = fd >= 0 && write_all(fd, std::span(data, size));
    if (ok && !named) {
        // Linking through the /proc entry, with the symlink followed, gives the open file a name
        // without special privileges.
        std::snprintf(unnamed.data(), unnamed.size(), "/proc/self/fd/%d", fd);
        auto link_as = [&](const char* as) {
            return ::linkat(AT_FDCWD, unnamed.data(), AT_FDCWD, as, AT_SYMLINK_FOLLOW) == 0;
        };
        ok = link_as(path);
        // linkat refuses to replace a file, but rename does so in one step. The unlink clears a
        // leftover temporary name, which would make the second link fail too.
        if (!ok && errno == EEXIST) {
            ::unlink(temp.data());
            ok = link_as(temp.data()) && ::rename(temp.data(), path) == 0;
        }
    }
    // Kept before close, which may change errno; an earlier failure also takes precedence over one
    // from close.
    int saved = errno;
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        saved = errno;
        ok = false;
    }
    if (ok && named) {
        ok = ::rename(temp.data(), path) == 0;
        saved = errno;
    }
    if (!ok) {
        if (named) ::unlink(temp.data());
        error = std::string("cannot write ") + path + ": " + std::strerror(saved);
    }
    return ok;
}

class PngFolderRecorder final : public Recorder {
  public:
    explicit PngFolderRecorder(std::string folder) : folder_(std::move(folder)) {
        if (!folder_.ends_with('/')) folder_ += '/';
    }
    bool write(const Picture& picture, std::uint64_t, std::string& error) override {
        // Counted before the name is built, so the first file is 000001.png; a failed write still
        // uses up its number.
        ++frame_;
        // "<folder>000001.png": the name is built in place, without allocating.
        std::array<char, 4096> path{};
        int n = std::snprintf(path.data(), path.size(), "%s%06u.png", folder_.c_str(), frame_);
        if (n < 0 || static_cast<std::size_t>(n) >= path.size()) {
            error = "folder name too long";
            return false;
        }
        return write_png(path.data(), picture, error);
    }
    // Nothing is left to do, as each write has already completed its own file.
    bool finish(std::string&) override { return true; }

    // Static, so that write_png_file can use it without a folder or a frame count.
    static bool write_png(const char* path, const Picture& picture, std::string& error) {
        if (!encode_png(picture)) {
            error = std::string("cannot encode ") + path;
            return false;
        }
        return write_whole_file(path, png_file.data(), png_file_size, error);
    }

  private:
    std::string folder_;
    unsigned frame_ = 0;
};

} // namespace

bool write_png_file(const std::string& path, const Picture& picture, std::string& error) {
    return PngFolderRecorder::write_png(path.c_str(), picture, error);
}

std::unique_ptr<Recorder> open_png_recorder(const std::string& folder, std::string& error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        error = "cannot create folder '" + folder + "'" + (ec ? ": " + ec.message() : "");
        return nullptr;
    }
    return std::make_unique<PngFolderRecorder>(folder);
}

// A kind matched by no branch gives nullptr with `refusal` untouched, so the caller tells "nothing
// to record" from a failure by the text.
std::unique_ptr<Recorder> open_recording(RecordKind kind, const std::string& path,
                                         std::string& refusal) {
    std::string error;
    std::unique_ptr<Recorder> recorder;
    if (kind == RecordKind::png_folder)
        recorder = open_png_recorder(path, error);
    else if (kind == RecordKind::gif)
        recorder = open_gif_recorder(path, error);
    else if (kind == RecordKind::mkv)
        recorder = open_video_recorder(path, VideoFormat::ffv1_mkv, error);
    else if (kind == RecordKind::mp4)
        recorder = open_video_recorder(path, VideoFormat::h264_mp4, error);
    else if (kind == RecordKind::webm)
        recorder = open_video_recorder(path, VideoFormat::vp9_webm, error);
    if (!error.empty()) refusal = "VGA_RECORD: " + error;
    return recorder;
}

std::string cannot_capture(RecordKind) {
    return {};
}

// Unlike open_recording, errors are passed on without the VGA_RECORD prefix.
std::unique_ptr<Recorder> open_capture_recording(RecordKind kind, const std::string& path,
                                                 const std::string& avoid, std::string& error) {
    switch (kind) {
    case RecordKind::gif: return open_capture_gif(path, avoid, error);
    case RecordKind::mkv: return open_capture_video(path, VideoFormat::ffv1_mkv, avoid, error);
    case RecordKind::mp4: return open_capture_video(path, VideoFormat::h264_mp4, avoid, error);
    case RecordKind::webm: return open_capture_video(path, VideoFormat::vp9_webm, avoid, error);
    default: error = "a capture is a GIF or a video"; return nullptr;
    }
}

} // namespace pc
