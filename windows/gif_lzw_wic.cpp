// The GIF recorder's compression on Windows: each image encoded by the
// Windows Imaging Component as a GIF of one frame, into memory fixed at
// start, and its compressed pixels taken from there; the recorder writes
// every record around them itself.
#include "gif_lzw.h"
#include "com_parts.h"

#include <wincodec.h>
#include <windows.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <optional>

namespace pc::gif {

namespace {

using windows::hresult_text;
using windows::Released;

// Past the data sub-blocks starting at `at` and their terminator, or none.
std::optional<std::size_t> past_blocks(std::span<const std::uint8_t> file, std::size_t at) {
    while (at < file.size() && file[at] != 0) at += std::size_t{file[at]} + 1;
    if (at >= file.size()) return std::nullopt;
    return at + 1;
}

// In a GIF file, where its first image's compressed pixels begin and end
// (the LZW code size to the block terminator), or none.
std::optional<std::span<const std::uint8_t>> first_image(std::span<const std::uint8_t> file) {
    constexpr std::size_t header = 13;
    if (file.size() < header || std::memcmp(file.data(), "GIF8", 4) != 0) return std::nullopt;
    auto table = [](std::uint8_t flags) {
        return (flags & 0x80) != 0 ? std::size_t{3} << ((flags & 7) + 1) : 0;
    };
    std::size_t at = header + table(file[10]);
    while (at < file.size()) {
        if (file[at] == 0x21 && at + 2 < file.size()) { // an extension: label, then blocks
            const auto past = past_blocks(file, at + 2);
            if (!past) return std::nullopt;
            at = *past;
        } else if (file[at] == 0x2C && at + 11 < file.size()) { // the image
            const std::size_t start = at + 10 + table(file[at + 9]);
            const auto past = past_blocks(file, start + 1);
            if (start >= file.size() || !past) return std::nullopt;
            return file.subspan(start, *past - start);
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

class WicCompressor final : public LzwCompressor {
  public:
    ~WicCompressor() override {
        if (palette_ != nullptr) palette_->Release();
        if (factory_ != nullptr) factory_->Release();
    }

    // Done, or why not.
    Outcome<> start() {
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        if (FAILED(result) && result != RPC_E_CHANGED_MODE) return Refusal{failed("start", result)};
        result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory_));
        if (FAILED(result)) return Refusal{failed("start", result)};
        // Any 256 colours: only the indices are kept.
        std::array<WICColor, 256> grey{};
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = 0xFF000000u | static_cast<WICColor>(i * 0x010101u);
        if (FAILED(result = factory_->CreatePalette(&palette_)) ||
            FAILED(result = palette_->InitializeCustom(grey.data(), 256)))
            return Refusal{failed("start", result)};
        return {};
    }

    std::size_t compress(std::span<const std::uint8_t> pixels, int width, int height, unsigned,
                         std::span<std::uint8_t> out) override {
        const std::size_t size = encode(pixels, width, height);
        if (size == 0) return 0;
        const auto image = first_image(std::span(file_).first(size));
        if (!image || image->size() > out.size()) return 0;
        std::memcpy(out.data(), image->data(), image->size());
        return image->size();
    }

  private:
    static std::string failed(const char* what, HRESULT result) {
        return std::string("the Windows Imaging Component did not ") + what + ": " +
               hresult_text(result);
    }

    // The pixels as a GIF of one frame, into file_; its size, 0 on failure.
    std::size_t encode(std::span<const std::uint8_t> pixels, int width, int height) {
        Released<IWICStream> stream;
        Released<IWICBitmapEncoder> encoder;
        Released<IWICBitmapFrameEncode> frame;
        Released<IPropertyBag2> options;
        WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
        ULARGE_INTEGER end{};
        const auto w = static_cast<UINT>(width), h = static_cast<UINT>(height);
        const bool encoded =
            SUCCEEDED(factory_->CreateStream(&stream)) &&
            SUCCEEDED(
                stream->InitializeFromMemory(file_.data(), static_cast<DWORD>(file_.size()))) &&
            SUCCEEDED(factory_->CreateEncoder(GUID_ContainerFormatGif, nullptr, &encoder)) &&
            SUCCEEDED(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(&frame, &options)) &&
            SUCCEEDED(frame->Initialize(options.p)) && SUCCEEDED(frame->SetSize(w, h)) &&
            SUCCEEDED(frame->SetPixelFormat(&format)) && format == GUID_WICPixelFormat8bppIndexed &&
            SUCCEEDED(frame->SetPalette(palette_)) &&
            SUCCEEDED(frame->WritePixels(h, w, w * h, const_cast<BYTE*>(pixels.data()))) &&
            SUCCEEDED(frame->Commit()) && SUCCEEDED(encoder->Commit()) &&
            SUCCEEDED(stream->Seek({}, STREAM_SEEK_CUR, &end));
        return encoded ? static_cast<std::size_t>(end.QuadPart) : 0;
    }

    IWICImagingFactory* factory_ = nullptr;
    IWICPalette* palette_ = nullptr;
    // A whole image of 64000 pixels at 12 bits each, with the records
    // around it, fits.
    std::array<std::uint8_t, 1 << 18> file_{};
};

} // namespace

Outcome<std::unique_ptr<LzwCompressor>> open_lzw_compressor() {
    auto compressor = std::make_unique<WicCompressor>();
    if (Outcome<> started = compressor->start(); !started)
        return Refusal{"cannot set up the GIF encoder: " + started.reason()};
    return std::unique_ptr<LzwCompressor>(std::move(compressor));
}

} // namespace pc::gif
