// Recording on Windows: a folder of 320x200 indexed PNGs, and screenshots,
// encoded by the Windows Imaging Component into memory fixed at start. WIC
// writes its own pixel density or none; the file gets the one every build
// writes (pixels 1.2 times taller than wide), put in before the image data.
// A file is written under a temporary name beside its own and moved into
// place whole, so that nobody ever sees it half written.
#include "recorders.h"

#include "colour.h"
#include "com_parts.h"
#include "png_folder.h"
#include "system_words.h"
#include "utf16.h"

#include <wincodec.h>
#include <windows.h>
#include <zlib.h>

#include <array>
#include <cstring>

namespace pc {

namespace {

using windows::hresult_text;
using windows::Released;

// Turns a picture into a PNG file on disk and picks the recorder for a requested kind. A picture
// passes through three steps: WIC encodes it into state.encoded, with_pixel_density copies it
// chunk by chunk into state.file with its own density chunk, and write_whole_file sends
// state.file_size bytes of that to disk. The steps share the one static state, so they must run in
// this order and for one picture at a time. A failed step becomes a Refusal, and the steps after
// it do not run.
constexpr std::size_t file_capacity = 1 << 18;

struct PngState {
    // Set before the first attempt, so a failed start is not tried again: later calls get the same
    // start_failure.
    bool started = false;
    HRESULT start_failure = S_OK;
    IWICImagingFactory* factory = nullptr;
    // Each buffer holds 262144 bytes, against 64000 one-byte pixels in a picture. WIC's stream
    // cannot grow past this memory, so a larger file fails to encode.
    std::array<std::uint8_t, file_capacity> encoded{};
    std::array<std::uint8_t, file_capacity> file{};
    std::size_t file_size = 0;
};

PngState state;

bool start_wic() {
    if (!state.started) {
        state.started = true;
        HRESULT result = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        // RPC_E_CHANGED_MODE means COM already runs on this thread in another apartment mode,
        // which still lets the factory be created.
        if (SUCCEEDED(result) || result == RPC_E_CHANGED_MODE)
            result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&state.factory));
        state.start_failure = result;
    }
    return state.factory != nullptr;
}

// The picture as WIC encodes it, into state.encoded; its size, 0 on failure.
std::size_t encode_with_wic(const Picture& picture, HRESULT& result) {
    Released<IWICStream> stream;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> frame;
    Released<IPropertyBag2> options;
    Released<IWICPalette> palette;
    std::array<WICColor, 256> colours{};
    // Must give 256 entries, as the loop reads one for each index. Alpha is set to opaque: red 1,
    // green 2, blue 3 becomes 0xFF010203.
    const auto rgb = palette_rgb8(picture.palette);
    for (std::size_t i = 0; i < colours.size(); ++i)
        colours[i] =
            0xFF000000u | std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
    WICPixelFormatGUID format = GUID_WICPixelFormat8bppIndexed;
    ULARGE_INTEGER end{};
    // Keeps the latest HRESULT in the caller's result. The chain below stops at the first failure,
    // so that is the code encode_png reports.
    auto ok = [&](HRESULT r) { return SUCCEEDED(result = r); };
    // SetPixelFormat may put another format into its argument, hence the comparison after it:
    // other than 8-bit indices, the pixel bytes would be misread. The frame must be committed
    // before the encoder, and only then is the stream's position, read by a seek of zero, the
    // file's size.
    const bool encoded =
        ok(state.factory->CreateStream(&stream)) &&
        ok(stream->InitializeFromMemory(state.encoded.data(),
                                        static_cast<DWORD>(state.encoded.size()))) &&
        ok(state.factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder)) &&
        ok(encoder->Initialize(stream.p, WICBitmapEncoderNoCache)) &&
        ok(encoder->CreateNewFrame(&frame, &options)) && ok(frame->Initialize(options.p)) &&
        ok(frame->SetSize(screen_width, screen_height)) && ok(frame->SetPixelFormat(&format)) &&
        format == GUID_WICPixelFormat8bppIndexed && ok(state.factory->CreatePalette(&palette)) &&
        ok(palette->InitializeCustom(colours.data(), static_cast<UINT>(colours.size()))) &&
        ok(frame->SetPalette(palette.p)) &&
        ok(frame->WritePixels(screen_height, screen_width, framebuffer_size,
                              const_cast<BYTE*>(picture.pixels.data()))) &&
        ok(frame->Commit()) && ok(encoder->Commit()) && ok(stream->Seek({}, STREAM_SEEK_CUR, &end));
    return encoded ? static_cast<std::size_t>(end.QuadPart) : 0;
}

// PNG stores its numbers with the high byte first: 00 00 01 02 reads as 258.
std::uint32_t big_endian(const std::uint8_t* p) {
    return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 | p[3];
}

void put_big_endian(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

// WIC's file into state.file, its pHYs chunk (if any) left out and ours
// put before the first IDAT: 6 by 5, no unit. False for a malformed file.
bool with_pixel_density(std::size_t size) {
    const std::uint8_t* in = state.encoded.data();
    std::uint8_t* out = state.file.data();
    constexpr std::size_t signature = 8;
    if (size < signature) return false;
    std::memcpy(out, in, signature);
    std::size_t at = signature, written = signature;
    bool density_written = false;
    // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, so 12 bytes is the
    // least one can take. An IHDR with 13 data bytes takes 25 and moves `at` from 8 to 33.
    while (at + 12 <= size) {
        const std::uint32_t length = big_endian(in + at);
        const std::size_t chunk = std::size_t{length} + 12;
        // Checking the length against size first keeps the sums after it from overflowing. The 21
        // spare bytes leave room for the density chunk, should this be the chunk it goes before.
        if (length > size || at + chunk > size || written + chunk + 21 > state.file.size())
            return false;
        const std::uint8_t* type = in + at + 4;
        if (!density_written && std::memcmp(type, "IDAT", 4) == 0) {
            std::uint8_t* d = out + written;
            put_big_endian(d, 9);
            std::memcpy(d + 4, "pHYs", 4);
            put_big_endian(d + 8, 6);
            put_big_endian(d + 12, 5);
            d[16] = 0;
            // The CRC covers type and data but not the length: 4 + 9 = 13 bytes from d + 4. The
            // whole chunk is 4 + 4 + 9 + 4 = 21 bytes.
            put_big_endian(d + 17, static_cast<std::uint32_t>(crc32(0, d + 4, 13)));
            written += 21;
            density_written = true;
        }
        if (std::memcmp(type, "pHYs", 4) != 0) {
            std::memcpy(out + written, in + at, chunk);
            written += chunk;
        }
        at += chunk;
    }
    state.file_size = written;
    // Fails if no IDAT was met, or if bytes too few for a chunk remain at the end.
    return density_written && at == size;
}

Outcome<> encode_png(const Picture& picture) {
    if (!start_wic())
        return Refusal{"the Windows Imaging Component did not start: " +
                       hresult_text(state.start_failure)};
    HRESULT result = S_OK;
    const std::size_t size = encode_with_wic(picture, result);
    if (size == 0) return Refusal{"the Windows Imaging Component: " + hresult_text(result)};
    if (!with_pixel_density(size)) return Refusal{"the Windows Imaging Component wrote no PNG"};
    return {};
}

// Writes the encoded file as `path`, which is never seen half written:
// written as ".NAME.part" beside it and moved into its place, an existing
// file replaced in one step.
Outcome<> write_whole_file(const std::string& path) {
    const std::wstring wide = windows::to_utf16(path);
    const std::size_t slash = wide.find_last_of(L"\\/");
    const std::size_t name_at = slash == std::wstring::npos ? 0 : slash + 1;
    // The same folder keeps the later move a rename within one volume. "C:\shots\a.png" has
    // name_at 9 and gives "C:\shots\.a.png.part".
    const std::wstring temp = wide.substr(0, name_at) + L"." + wide.substr(name_at) + L".part";
    // to_utf16 returns an empty string for invalid UTF-8 and for an empty path, so both end here,
    // before a file is created.
    if (wide.empty()) return Refusal{"cannot write " + path + ": the name is no UTF-8"};
    // CREATE_ALWAYS overwrites a .part file left by an interrupted run. The folder itself must
    // already exist.
    const HANDLE file = CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    DWORD code = ERROR_SUCCESS;
    if (file == INVALID_HANDLE_VALUE) {
        code = GetLastError();
    } else {
        DWORD written = 0;
        if (!WriteFile(file, state.file.data(), static_cast<DWORD>(state.file_size), &written,
                       nullptr) ||
            written != state.file_size)
            code = GetLastError();
        // The handle shares nothing, so it must be closed before the move can succeed. An earlier
        // write error is kept over one from closing.
        if (!CloseHandle(file) && code == ERROR_SUCCESS) code = GetLastError();
        if (code == ERROR_SUCCESS &&
            !MoveFileExW(temp.c_str(), wide.c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            code = GetLastError();
        // The error is already held in code, so whatever DeleteFileW does to the last error does
        // not matter.
        if (code != ERROR_SUCCESS) DeleteFileW(temp.c_str());
    }
    if (code != ERROR_SUCCESS) return Refusal{"cannot write " + path + ": " + windows::system_words(code)};
    return {};
}

} // namespace

Outcome<> write_png_file(const char* path, const Picture& picture) {
    // Encoding finishes in memory first, so a picture that cannot be encoded leaves the file at
    // path untouched.
    if (Outcome<> encoded = encode_png(picture); !encoded)
        return Refusal{std::string("cannot encode ") + path + ": " + encoded.reason()};
    return write_whole_file(path);
}

Outcome<std::unique_ptr<Recorder>> open_recording(RecordKind kind, const std::string& path) {
    // A null recorder counts as success here; callers must tell it apart from a Refusal.
    if (kind == RecordKind::off) return nullptr;
    if (kind == RecordKind::png_folder) {
        auto recorder = open_png_folder(path, write_png_file, "/\\");
        if (!recorder) return Refusal{"VGA_RECORD: " + recorder.reason()};
        return recorder;
    }
    if (kind != RecordKind::gif)
        if (Outcome<> can = can_record_video(kind); !can)
            return Refusal{"VGA_RECORD: " + can.reason() +
                           "; a GIF (NAME.gif) or a folder of PNGs (NAME/) it records"};
    // Every kind left other than GIF goes to the MP4 recorder, which is why can_record_video has
    // to accept it first.
    OpenedRecorder recorder =
        kind == RecordKind::gif ? open_gif_recorder(path) : open_mp4_recorder(path);
    if (!recorder) return Refusal{"VGA_RECORD: " + recorder.reason()};
    return recorder;
}

} // namespace pc
