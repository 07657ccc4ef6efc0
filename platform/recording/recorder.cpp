#include "recorder.h"

#include "colour.h"
#include "write_all.h"

#include <gif_lib.h>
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

png_voidp arena_alloc(png_structp, png_alloc_size_t size) {
    constexpr std::size_t align = alignof(std::max_align_t);
    std::size_t start = (png_arena_used + align - 1) / align * align;
    if (start + size > png_arena.size()) return nullptr; // libpng reports it
    png_arena_used = start + size;
    return png_arena.data() + start;
}
void arena_free(png_structp, png_voidp) {}

// The encoded file, built in memory and written with one call.
std::array<std::uint8_t, 1 << 18> png_file;
std::size_t png_file_size = 0;
bool png_file_overflow = false;

void append_to_file(png_structp, png_bytep data, png_size_t length) {
    if (png_file_size + length > png_file.size()) {
        png_file_overflow = true;
        return;
    }
    std::memcpy(png_file.data() + png_file_size, data, length);
    png_file_size += length;
}
void flush_nothing(png_structp) {}

[[noreturn]] void on_png_error(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void on_png_warning(png_structp, png_const_charp) {}

bool encode_png(const Picture& picture) {
    png_arena_used = 0;
    png_file_size = 0;
    png_file_overflow = false;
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
    return !png_file_overflow;
}

bool write_whole_file(const char* path, const std::uint8_t* data, std::size_t size,
                      std::string& error) {
    int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0 && write_all(fd, std::span(data, size));
    if (!ok) error = std::string("cannot write ") + path + ": " + std::strerror(errno);
    if (fd >= 0 && ::close(fd) != 0 && ok) {
        error = std::string("cannot write ") + path + ": " + std::strerror(errno);
        ok = false;
    }
    return ok;
}

class PngFolderRecorder final : public Recorder {
  public:
    explicit PngFolderRecorder(std::string folder) : folder_(std::move(folder)) {
        if (!folder_.ends_with('/')) folder_ += '/';
    }
    bool write(const Picture& picture, std::string& error) override {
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
    bool finish(std::string&) override { return true; }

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

int gif_output(GifFileType* gif, const GifByteType* data, int length) {
    int fd = *static_cast<int*>(gif->UserData);
    ssize_t n = ::write(fd, data, static_cast<std::size_t>(length));
    return n < 0 ? 0 : static_cast<int>(n);
}

class GifRecorder final : public Recorder {
  public:
    GifRecorder(int fd, GifFileType* gif, std::string path)
        : fd_(fd), gif_(gif), path_(std::move(path)) {}
    ~GifRecorder() override {
        if (gif_ != nullptr) {
            std::string ignored;
            finish(ignored);
        }
    }

    bool write(const Picture& picture, std::string& error) override {
        const auto rgb = palette_rgb8(picture.palette);
        for (std::size_t i = 0; i < colours_.size(); ++i)
            colours_[i] = {rgb[i].r, rgb[i].g, rgb[i].b};
        if (!started_ && !start(error)) return false;
        // GIF counts time in hundredths, and viewers stretch anything below
        // two of them: every frame is held 2/100 s.
        constexpr std::array<GifByteType, 4> control{0x00, 2, 0, 0};
        ColorMapObject map{256, 8, false, colours_.data()};
        bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, control.data()) == GIF_OK &&
                  EGifPutImageDesc(gif_, 0, 0, screen_width, screen_height, false, &map) == GIF_OK;
        for (int y = 0; ok && y < screen_height; ++y)
            ok = EGifPutLine(gif_,
                             const_cast<GifByteType*>(picture.pixels.data() + y * screen_width),
                             screen_width) == GIF_OK;
        if (!ok) error = "cannot write " + path_ + ": " + GifErrorString(gif_->Error);
        return ok;
    }

    bool finish(std::string& error) override {
        if (gif_ == nullptr) return true;
        if (!started_) start(error);
        int code = 0;
        bool ok = EGifCloseFile(gif_, &code) == GIF_OK;
        gif_ = nullptr;
        ok = ::close(fd_) == 0 && ok;
        if (!ok && error.empty()) error = "cannot finish " + path_;
        return ok;
    }

  private:
    bool start(std::string& error) {
        started_ = true;
        EGifSetGifVersion(gif_, true);
        ColorMapObject map{256, 8, false, colours_.data()};
        constexpr std::array<GifByteType, 11> application{'N', 'E', 'T', 'S', 'C', 'A',
                                                          'P', 'E', '2', '.', '0'};
        constexpr std::array<GifByteType, 3> loop_forever{1, 0, 0};
        bool ok = EGifPutScreenDesc(gif_, screen_width, screen_height, 8, 0, &map) == GIF_OK &&
                  EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
                  EGifPutExtensionBlock(gif_, 11, application.data()) == GIF_OK &&
                  EGifPutExtensionBlock(gif_, 3, loop_forever.data()) == GIF_OK &&
                  EGifPutExtensionTrailer(gif_) == GIF_OK;
        if (!ok) error = "cannot write " + path_;
        return ok;
    }

    int fd_;
    GifFileType* gif_;
    std::string path_;
    bool started_ = false;
    std::array<GifColorType, 256> colours_{};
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

std::unique_ptr<Recorder> open_gif_recorder(const std::string& file, std::string& error) {
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot create '" + file + "': " + std::strerror(errno);
        return nullptr;
    }
    static int gif_fd;
    gif_fd = fd;
    int code = 0;
    GifFileType* gif = EGifOpen(&gif_fd, gif_output, &code);
    if (gif == nullptr) {
        ::close(fd);
        error = "cannot write '" + file + "': " + GifErrorString(code);
        return nullptr;
    }
    return std::make_unique<GifRecorder>(fd, gif, file);
}

std::unique_ptr<Recorder> open_recording(RecordKind kind, const std::string& path,
                                         std::string& refusal) {
    std::string error;
    std::unique_ptr<Recorder> recorder;
    if (kind == RecordKind::png_folder)
        recorder = open_png_recorder(path, error);
    else if (kind == RecordKind::gif)
        recorder = open_gif_recorder(path, error);
    if (!error.empty()) refusal = "VGA_RECORD: " + error;
    return recorder;
}

} // namespace pc
