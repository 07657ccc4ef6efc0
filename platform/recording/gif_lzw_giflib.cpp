// The GIF recorder's compression through giflib, into memory: giflib writes
// an image descriptor of its own before the compressed pixels, left out here.
#include "gif_lzw.h"

#include <gif_lib.h>

#include <array>
#include <cstring>

namespace pc::gif {

namespace {

// Bits of the LZW code size for pixel values up to `max`.
int bits_for(unsigned max) {
    int bits = 2; // the least GIF allows
    while ((1u << bits) <= max) ++bits;
    return bits;
}

constexpr std::size_t descriptor_size = 10;

class GiflibCompressor final : public LzwCompressor {
  public:
    explicit GiflibCompressor(GifFileType* gif) : gif_(gif) { gif_->UserData = this; }
    ~GiflibCompressor() override {
        int code = 0;
        EGifCloseFile(gif_, &code);
    }

    std::size_t compress(std::span<const std::uint8_t> pixels, int width, int height, unsigned max,
                         std::span<std::uint8_t> out) override {
        target(out);
        gif_->SColorMap->BitsPerPixel = bits_for(max);
        const bool ok =
            EGifPutImageDesc(gif_, 0, 0, width, height, false, nullptr) == GIF_OK &&
            EGifPutLine(gif_, const_cast<GifPixelType*>(pixels.data()), width * height) == GIF_OK;
        if (!ok || overflow_ || size_ <= descriptor_size || out[0] != ',') return 0;
        std::memmove(out.data(), out.data() + descriptor_size, size_ - descriptor_size);
        return size_ - descriptor_size;
    }

    static int to_buffer(GifFileType* gif, const GifByteType* data, int length) {
        auto& self = *static_cast<GiflibCompressor*>(gif->UserData);
        const auto n = static_cast<std::size_t>(length);
        if (self.size_ + n > self.out_.size()) {
            self.overflow_ = true;
            return 0;
        }
        std::memcpy(self.out_.data() + self.size_, data, n);
        self.size_ += n;
        return length;
    }

    void target(std::span<std::uint8_t> out) {
        out_ = out;
        size_ = 0;
        overflow_ = false;
    }

  private:
    GifFileType* gif_;
    std::span<std::uint8_t> out_;
    std::size_t size_ = 0;
    bool overflow_ = false;
};

} // namespace

Outcome<std::unique_ptr<LzwCompressor>> open_lzw_compressor() {
    int code = 0;
    GifFileType* gif = EGifOpen(nullptr, GiflibCompressor::to_buffer, &code);
    if (gif == nullptr)
        return Refusal{std::string("cannot set up the GIF encoder: ") + GifErrorString(code)};
    auto compressor = std::make_unique<GiflibCompressor>(gif);
    // giflib writes the screen's record at once, here into a buffer left
    // unread: the recorder writes its own.
    std::array<std::uint8_t, 1024> screen{};
    compressor->target(screen);
    ColorMapObject* map = GifMakeMapObject(256, nullptr);
    const bool ok = map != nullptr && EGifPutScreenDesc(gif, 320, 200, 8, 0, map) == GIF_OK;
    GifFreeMapObject(map);
    if (!ok)
        return Refusal{std::string("cannot set up the GIF encoder: ") + GifErrorString(gif->Error)};
    return std::unique_ptr<LzwCompressor>(std::move(compressor));
}

} // namespace pc::gif
