// The PNG files of the native builds, through libpng: a recording's
// folder of them (png_folder.h numbers the files) and screenshots.
#include "recorders.h"

#include "colour.h"
#include "png_folder.h"
#include "write_all.h"

#include <png.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace pc {

namespace {

// One file being encoded: fixed at start, nothing allocated per file. Each
// encode_png begins it afresh, so no reset needs to reach it.
struct PngState {
    // libpng and zlib take their working memory from this arena, emptied
    // after every file: the whole state of one deflate fits with room to spare.
    alignas(std::max_align_t) std::array<std::byte, 1 << 20> arena;
    std::size_t arena_used = 0;
    // The encoded file, built in memory and written with one call.
    std::array<std::uint8_t, 1 << 18> file;
    std::size_t file_size = 0;
    bool file_overflow = false;
};
PngState png_state;

png_voidp arena_alloc(png_structp, png_alloc_size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    std::size_t start = (png_state.arena_used + align - 1) / align * align;
    if (start + size > png_state.arena.size()) return nullptr; // libpng reports it
    png_state.arena_used = start + size;
    return png_state.arena.data() + start;
}
void arena_free(png_structp, png_voidp) {}

void append_to_file(png_structp, png_bytep data, png_size_t length) {
    if (png_state.file_size + length > png_state.file.size()) {
        png_state.file_overflow = true;
        return;
    }
    std::memcpy(png_state.file.data() + png_state.file_size, data, length);
    png_state.file_size += length;
}
void flush_nothing(png_structp) {}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool encode_png(const Picture& picture) {
    png_state.arena_used = 0;
    png_state.file_size = 0;
    png_state.file_overflow = false;
    png_structp png = png_create_write_struct_2(PNG_LIBPNG_VER_STRING, nullptr, on_png_error,
                                                on_png_warning, nullptr, arena_alloc, arena_free);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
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
    return !png_state.file_overflow;
}

// `path` up to its last '/' into `folder` ("." when it has none).
bool folder_of(const char* path, std::array<char, 4096>& folder) {
    const char* slash = std::strrchr(path, '/');
    if (slash == nullptr) return std::snprintf(folder.data(), folder.size(), ".") > 0;
    auto n = static_cast<int>(slash - path);
    return n < static_cast<int>(folder.size()) &&
           std::snprintf(folder.data(), folder.size(), "%.*s", n == 0 ? 1 : n, path) > 0;
}

// Writes `data` as the file `path`, which is never seen half written: the
// file is written without a name in its folder and named once complete, so
// a crash or a full disk leaves no file at all. An existing file is
// replaced in one step, through a temporary name beside it. Where the file
// system has no unnamed files, the temporary name is written instead.
Outcome<> write_whole_file(const char* path, const std::uint8_t* data, std::size_t size) {
    std::array<char, 4096> folder{}, temp{}, unnamed{};
    const char* name = std::strrchr(path, '/');
    name = name == nullptr ? path : name + 1;
    bool ok = folder_of(path, folder) &&
              std::snprintf(temp.data(), temp.size(), "%s/.%s.part", folder.data(), name) <
                  static_cast<int>(temp.size());
    if (!ok) return Refusal{std::string("cannot write ") + path + ": name too long"};
    int fd = ::open(folder.data(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0644);
    const bool named = fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL);
    if (named) fd = ::open(temp.data(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ok = fd >= 0 && write_all(fd, std::span(data, size));
    if (ok && !named) {
        std::snprintf(unnamed.data(), unnamed.size(), "/proc/self/fd/%d", fd);
        auto link_as = [&](const char* as) {
            return ::linkat(AT_FDCWD, unnamed.data(), AT_FDCWD, as, AT_SYMLINK_FOLLOW) == 0;
        };
        ok = link_as(path);
        if (!ok && errno == EEXIST) {
            ::unlink(temp.data());
            ok = link_as(temp.data()) && ::rename(temp.data(), path) == 0;
        }
    }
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
        return Refusal{std::string("cannot write ") + path + ": " + std::strerror(saved)};
    }
    return {};
}

} // namespace

Outcome<> write_png_file(const char* path, const Picture& picture) {
    if (!encode_png(picture)) return Refusal{std::string("cannot encode ") + path};
    return write_whole_file(path, png_state.file.data(), png_state.file_size);
}

Outcome<std::unique_ptr<Recorder>> open_png_recorder(const std::string& folder) {
    return open_png_folder(folder, write_png_file);
}

} // namespace pc
