// Video on Windows: H.264 in MP4 through Media Foundation's sink writer,
// where the system has an H.264 encoder (Windows' own since Windows 7; not
// every system has one: wine, the N editions without their media pack),
// its libraries loaded only by a run that records a video.
// Where it has none, a video is refused before the program starts. The
// picture is doubled to 640x400, as the Linux build's MP4 is; each frame
// is stamped with its retrace's time, the first at 0.
#include "recorders.h"

#include "colour.h"
#include "com_parts.h"
#include "recording_file.h"
#include "utf16.h"

#include <windows.h>

#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <optional>

namespace pc {

namespace {

using windows::hresult_text;
using windows::Released;

constexpr UINT32 scale = 2;
constexpr UINT32 width = screen_width * scale, height = screen_height * scale;
// A retrace is 359200 / 25175000 s: 70.086 Hz.
constexpr UINT32 rate_numerator = 25175000, rate_denominator = 359200;
constexpr UINT32 bit_rate = 8'000'000;

// Retrace `n`'s time in Media Foundation's units of 100 ns: n * 359200e7 /
// 25175000, the fraction reduced so that no run overflows it.
LONGLONG time_of(std::uint64_t n) {
    // The assertion proves that the reduced fraction is exact. Retrace 1 falls at 143680000 / 1007
    // = 142681, rounded down. Each time is worked out from n itself and not by adding up
    // durations, so the rounding never accumulates. The product fits 64 bits up to about 1.28e11
    // retraces, some 58 years.
    static_assert(143'680'000ull * rate_numerator == 1'007ull * rate_denominator * 10'000'000);
    return static_cast<LONGLONG>(n * 143'680'000ull / 1'007);
}

// Media Foundation's calls, from its libraries as loaded by the first run
// that asks for a video: a program starts where they are not there.
struct MediaFoundation {
    // Set by the first look whatever comes of it, so that a failed look is not repeated.
    bool asked = false;
    // True only after every pointer below was found and Media Foundation started, so code that
    // runs behind this check may call them without testing each.
    bool has_h264_encoder = false;
    decltype(&MFStartup) startup = nullptr;
    decltype(&MFTEnumEx) enum_transforms = nullptr;
    decltype(&MFCreateAttributes) create_attributes = nullptr;
    decltype(&MFCreateMediaType) create_media_type = nullptr;
    decltype(&MFCreateMemoryBuffer) create_memory_buffer = nullptr;
    decltype(&MFCreateSample) create_sample = nullptr;
    decltype(&MFCreateSinkWriterFromURL) create_sink_writer = nullptr;
};
MediaFoundation media;

// Leaves `function` as it was where the library did not load, so a null library shows as a missing
// function. The cast by way of void (*)() keeps compilers from warning about mismatched function
// types.
template<typename F>
bool load(HMODULE library, const char* name, F& function) {
    if (library != nullptr)
        function = reinterpret_cast<F>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
    return function != nullptr;
}

// Starts Media Foundation once and looks for an H.264 encoder.
void look_for_encoder() {
    if (media.asked) return;
    media.asked = true;
    // Looked for in the system's folder alone, so a DLL of the same name beside the program is not
    // picked up. The libraries stay loaded, as the pointers in `media` lead into them.
    const HMODULE platform = LoadLibraryExW(L"mfplat.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const HMODULE readwrite =
        LoadLibraryExW(L"mfreadwrite.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const bool loaded = load(platform, "MFStartup", media.startup) &&
                        load(platform, "MFTEnumEx", media.enum_transforms) &&
                        load(platform, "MFCreateAttributes", media.create_attributes) &&
                        load(platform, "MFCreateMediaType", media.create_media_type) &&
                        load(platform, "MFCreateMemoryBuffer", media.create_memory_buffer) &&
                        load(platform, "MFCreateSample", media.create_sample) &&
                        load(readwrite, "MFCreateSinkWriterFromURL", media.create_sink_writer);
    if (!loaded) return;
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    // RPC_E_CHANGED_MODE means that this thread has COM already, under the other threading model;
    // it is usable all the same, so the look goes on.
    if ((FAILED(com) && com != RPC_E_CHANGED_MODE) ||
        FAILED(media.startup(MF_VERSION, MFSTARTUP_LITE)))
        return;
    const MFT_REGISTER_TYPE_INFO h264{MFMediaType_Video, MFVideoFormat_H264};
    IMFActivate** found = nullptr;
    UINT32 count = 0;
    if (SUCCEEDED(media.enum_transforms(MFT_CATEGORY_VIDEO_ENCODER,
                                        MFT_ENUM_FLAG_SYNCMFT | MFT_ENUM_FLAG_ASYNCMFT |
                                            MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_SORTANDFILTER,
                                        nullptr, &h264, &found, &count))) {
        // Only the count matters, and no encoder is activated here. The caller owns both the
        // entries and the array: each entry is released first, then the array's memory is freed.
        for (UINT32 i = 0; i < count; ++i) found[i]->Release();
        CoTaskMemFree(found);
        media.has_h264_encoder = count > 0;
    }
}

// The frame's size, rate and pixel shape on a media type.
HRESULT describe(IMFMediaType* type, const GUID& subtype) {
    // The chain stops at the first call that fails and r keeps that call's code.
    // MFSetAttributeSize and MFSetAttributeRatio are inline in the header, so they need no pointer
    // in `media`. With pixels of 5:6, 640 columns show as wide as 533 rows are tall, which against
    // 400 rows is a 4:3 picture.
    HRESULT r = S_OK;
    (void)(SUCCEEDED(r = type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video)) &&
           SUCCEEDED(r = type->SetGUID(MF_MT_SUBTYPE, subtype)) &&
           SUCCEEDED(r = type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive)) &&
           SUCCEEDED(r = MFSetAttributeSize(type, MF_MT_FRAME_SIZE, width, height)) &&
           SUCCEEDED(
               r = MFSetAttributeRatio(type, MF_MT_FRAME_RATE, rate_numerator, rate_denominator)) &&
           // Pixels 1.2 times taller than wide.
           SUCCEEDED(r = MFSetAttributeRatio(type, MF_MT_PIXEL_ASPECT_RATIO, 5, 6)));
    return r;
}

// A non-null writer_ means that a recording is under way, from a successful open until finish. The
// first failure is kept in failure_: later writes then encode nothing and return it again, and
// finish discards the file.
class MediaFoundationRecorder final : public Recorder {
  public:
    // A recorder dropped without finish still completes its file; after a finish writer_ is null
    // and this does nothing. The outcome is lost here, so a caller who wants it calls finish
    // first.
    ~MediaFoundationRecorder() override { (void)finish(); }

    // Done, or why not.
    Outcome<> open(const std::string& path, NameUse use, const std::string& avoid) {
        if (Outcome<> created = create_recording_file(path, file_, use, avoid); !created)
            return created;
        // The file is Media Foundation's while it writes; it is opened
        // again to be finished.
        _close(file_.fd);
        // close_recording_file does nothing while this is negative, so finish and abandon both
        // call reopen before it.
        file_.fd = -1;
        Released<IMFAttributes> attributes;
        Released<IMFMediaType> out, in;
        const std::wstring partial = windows::to_utf16(file_.partial);
        HRESULT r = S_OK;
        // The sink writer wants this order: the stream with its output type, then that stream's
        // input type, then BeginWriting. Both types pass through describe and so agree on size,
        // rate and pixel shape.
        const bool ok =
            SUCCEEDED(r = media.create_attributes(&attributes, 1)) &&
            SUCCEEDED(r = attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, TRUE)) &&
            SUCCEEDED(
                r = media.create_sink_writer(partial.c_str(), nullptr, attributes.p, &writer_)) &&
            SUCCEEDED(r = media.create_media_type(&out)) &&
            SUCCEEDED(r = describe(out.p, MFVideoFormat_H264)) &&
            SUCCEEDED(r = out->SetUINT32(MF_MT_AVG_BITRATE, bit_rate)) &&
            SUCCEEDED(r = out->SetUINT32(MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High)) &&
            SUCCEEDED(r = writer_->AddStream(out.p, &stream_)) &&
            SUCCEEDED(r = media.create_media_type(&in)) &&
            SUCCEEDED(r = describe(in.p, MFVideoFormat_RGB32)) &&
            // Rows top to bottom.
            SUCCEEDED(r = in->SetUINT32(MF_MT_DEFAULT_STRIDE, width * 4)) &&
            SUCCEEDED(r = writer_->SetInputMediaType(stream_, in.p, nullptr)) &&
            SUCCEEDED(r = writer_->BeginWriting());
        if (ok) return {};
        failure_ = "Media Foundation cannot write '" + path + "': " + hresult_text(r);
        abandon();
        return Refusal{failure_};
    }

    PartialFile partial_file() const override { return {file_.folder, file_.partial_leaf}; }
    // The view is into file_.target, which finish may replace: a capture whose name was taken
    // meanwhile is moved to the next free number. Ask again after finish.
    std::string_view saved_file() const override { return file_.target; }

    Outcome<> write(const Picture& picture, std::uint64_t retrace) override {
        if (failure_.empty() && writer_ != nullptr) {
            // The first picture's retrace becomes time 0. Retraces 500, 501, 501, 503 give n = 0,
            // 1, 1, 3, and the second 501 is dropped, since sample times have to rise. The test of
            // written_ lets the first picture through, whose n of 0 is not above last_'s starting
            // 0.
            if (!first_) first_ = retrace;
            const std::uint64_t n = retrace - *first_;
            if (written_ && n <= last_) return {}; // pictures come at later retraces
            last_ = n;
            written_ = true;
            if (const HRESULT r = put(picture, n); FAILED(r))
                failure_ = "cannot encode a frame of '" + file_.name + "': " + hresult_text(r);
        }
        if (failure_.empty()) return {};
        return Refusal{failure_};
    }

    Outcome<> finish() override {
        if (writer_ != nullptr) {
            // With no picture written there is nothing to finalize: the partial file is deleted
            // below, and that alone counts as no failure.
            const HRESULT r = written_ ? writer_->Finalize() : S_OK;
            // Before reopen, which shares the file for reading only and so cannot open it while a
            // writer still has it open.
            writer_->Release();
            writer_ = nullptr;
            if (FAILED(r) && failure_.empty())
                failure_ = "cannot finish '" + file_.name + "': " + hresult_text(r);
            const bool keep = failure_.empty() && written_;
            // reopen stands first in the condition because it has to run even when the file is to
            // be discarded: close_recording_file needs the descriptor to delete it too.
            if (!reopen() && keep && failure_.empty())
                failure_ = "cannot finish '" + file_.name + "': it cannot be opened again";
            if (Outcome<> closed = close_recording_file(file_, keep); !closed && failure_.empty())
                failure_ = closed.reason();
        }
        if (failure_.empty()) return {};
        return Refusal{failure_};
    }

  private:
    HRESULT put(const Picture& picture, std::uint64_t n) {
        // The palette is turned into 256 ready words once per picture, each 0x00RRGGBB as RGB32
        // wants: red 255, green 128, blue 0 gives 0x00FF8000.
        std::array<std::uint32_t, 256> colour{};
        const auto rgb = palette_rgb8(picture.palette);
        for (std::size_t i = 0; i < colour.size(); ++i)
            colour[i] = std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
        Released<IMFMediaBuffer> buffer;
        Released<IMFSample> sample;
        BYTE* bytes = nullptr;
        HRESULT r = media.create_memory_buffer(width * height * 4, &buffer);
        if (FAILED(r) || FAILED(r = buffer->Lock(&bytes, nullptr, nullptr))) return r;
        auto* out = reinterpret_cast<std::uint32_t*>(bytes);
        for (int y = 0; y < screen_height; ++y) {
            // Counted in pixels, not bytes: picture row 1 starts at 1 * 2 * 640 = 1280, and its
            // copy at 1920. Pixel x = 5 fills columns 10 and 11.
            std::uint32_t* row = out + static_cast<std::size_t>(y) * scale * width;
            for (int x = 0; x < screen_width; ++x)
                row[2 * x] = row[2 * x + 1] = colour[picture.pixels[y * screen_width + x]];
            std::copy_n(row, width, row + width);
        }
        // A new buffer's current length is 0, so it has to be set or the sample would carry no
        // data. The duration is the difference of two rounded times, so a frame ends exactly where
        // the next retrace begins.
        buffer->Unlock();
        (void)(SUCCEEDED(r = buffer->SetCurrentLength(width * height * 4)) &&
               SUCCEEDED(r = media.create_sample(&sample)) &&
               SUCCEEDED(r = sample->AddBuffer(buffer.p)) &&
               SUCCEEDED(r = sample->SetSampleTime(time_of(n))) &&
               SUCCEEDED(r = sample->SetSampleDuration(time_of(n + 1) - time_of(n))) &&
               SUCCEEDED(r = writer_->WriteSample(stream_, sample.p)));
        return r;
    }

    bool reopen() {
        // OPEN_EXISTING, so that a partial file which has gone is reported and not made anew,
        // empty.
        const HANDLE handle =
            CreateFileW(windows::to_utf16(file_.partial).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (handle == INVALID_HANDLE_VALUE) return false;
        file_.fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
        // Once the descriptor exists it owns the handle, and closing it closes both; only without
        // one is the handle closed here.
        if (file_.fd < 0) CloseHandle(handle);
        return file_.fd >= 0;
    }

    void abandon() {
        if (writer_ != nullptr) writer_->Release();
        writer_ = nullptr;
        // Gives close_recording_file the descriptor without which it would return before deleting
        // the partial file. Its outcome is dropped, as open already has the failure to report.
        reopen();
        (void)close_recording_file(file_, false);
    }

    RecordingFile file_;
    // Owned: finish and abandon release it and set it to null at once, so that neither releases it
    // twice.
    IMFSinkWriter* writer_ = nullptr;
    DWORD stream_ = 0;
    // Empty until the first picture, since 0 may be a real retrace number.
    std::optional<std::uint64_t> first_;
    std::uint64_t last_ = 0;
    bool written_ = false;
    std::string failure_;
};

OpenedRecorder open_video(const std::string& path, NameUse use, const std::string& avoid) {
    // Asked before anything is created, so a refusal for want of an encoder leaves no partial file
    // behind.
    if (Outcome<> can = can_record_video(RecordKind::mp4); !can) return Refusal{can.reason()};
    auto recorder = std::make_unique<MediaFoundationRecorder>();
    if (Outcome<> opened = recorder->open(path, use, avoid); !opened)
        return Refusal{opened.reason()};
    return recorder;
}

} // namespace

Outcome<> can_record_video(RecordKind kind) {
    // Decided before look_for_encoder, so asking for another kind loads no library.
    if (kind != RecordKind::mp4)
        return Refusal{"this build records no MKV or WebM video, only MP4"};
    look_for_encoder();
    if (!media.has_h264_encoder)
        return Refusal{"this system has no H.264 encoder (Media Foundation)"};
    return {};
}

Outcome<> can_capture(RecordKind kind) {
    if (kind == RecordKind::gif) return {};
    if (Outcome<> can = can_record_video(kind); !can)
        return Refusal{can.reason() + "; gif it records"};
    return {};
}

OpenedRecorder open_mp4_recorder(const std::string& path) {
    // A file already at `path` stays until finish moves the whole recording over it.
    return open_video(path, NameUse::replace, {});
}

OpenedRecorder open_capture_mp4(const std::string& path, const std::string& avoid) {
    return open_video(path, NameUse::free_only, avoid);
}

} // namespace pc
