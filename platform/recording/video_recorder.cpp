// The video recorder: one frame a retrace through FFmpeg's libraries, time
// base one retrace (359200 / 25175000 s), so a frame's timestamp is its
// retrace and players report 70.086 frames a second; pixels 5:6, so players
// show 4:3. FFV1 in Matroska keeps every colour exactly; H.264 (MP4) and
// VP9 (WebM) take yuv420p, so the picture is doubled first and every 2x2
// block of chroma covers one VGA pixel. The encoder runs on a thread of its
// own behind a queue of frames allocated at open: the program's thread only
// copies the picture into a slot. The file is this recorder's own (see
// recording_file.h), written through an I/O context of its own: a name is
// never one of FFmpeg's URLs. Each format is written so that a run killed
// outright leaves a file that plays up to its last half second or so: MP4
// in fragments of half a second, Matroska and WebM in clusters of half a
// second with the index at the end, each written out once complete.
#include "colour.h"
#include "frame_queue.h"
#include "helper_thread.h"
#include "recorder.h"
#include "recorders.h"
#include "recording_file.h"
#include "video_module.h"
#include "write_all.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <pthread.h>
#include <sys/stat.h>
#include <thread>
#include <type_traits>
#include <unistd.h>

namespace pc {

namespace {

// One retrace, 800 x 449 clocks of 25.175 MHz: 359200 / 25175000 s reduced.
constexpr AVRational retrace_period{1796, 125875};
// 320x200 fills a 4:3 screen: each pixel is 1.2 times taller than wide.
constexpr AVRational pixel_aspect{5, 6};

using Options = std::array<std::pair<const char*, const char*>, 6>;

struct Format {
    const char* muxer;
    const char* encoder;
    AVPixelFormat pixels;
    int scale;
    Options options;
    Options muxing;
};

// Matroska and WebM: a cluster each half second, each written out as it
// closes; the index (cues) goes at the end, where the file is seekable.
constexpr Options matroska_muxing{{{"cluster_time_limit", "500"}}};

constexpr Format format_of(VideoFormat f) {
    switch (f) {
    case VideoFormat::ffv1_mkv:
        // Lossless RGB; four slices let the encoder use four cores.
        return {"matroska",
                "ffv1",
                AV_PIX_FMT_BGR0,
                1,
                {{{"level", "3"}, {"slices", "4"}, {"slicecrc", "1"}, {"coder", "range_def"}}},
                matroska_muxing};
    case VideoFormat::h264_mp4:
        // Quality 10 keeps even the plasma, whose every pixel moves, above
        // 40 dB of the exact frames; superfast keeps up at 70 frames a
        // second on one core with room to spare, even for a busy picture
        // (bench/capture_bench.cpp).
        return {"mp4",
                "libx264",
                AV_PIX_FMT_YUV420P,
                2,
                {{{"preset", "superfast"}, {"crf", "10"}, {"tune", "film"}}},
                // Fragments of half a second: a file cut off anywhere plays
                // up to its last fragment (and browsers play fragmented MP4
                // as it comes). The header waits for the first fragment,
                // which tells it how far the encoder's reordering delays
                // the first picture: its edit list then starts the video at
                // 0 as Matroska and WebM do.
                {{{"movflags", "+frag_keyframe+empty_moov+delay_moov+default_base_moof"},
                  {"frag_duration", "500000"}}}};
    case VideoFormat::vp9_webm:
        // The fastest real-time setting at a quality that stays above 40 dB;
        // no frame held back, so that each cluster is out as it closes.
        return {"webm",
                "libvpx-vp9",
                AV_PIX_FMT_YUV420P,
                2,
                {{{"deadline", "realtime"},
                  {"cpu-used", "8"},
                  {"crf", "12"},
                  {"b", "0"},
                  {"row-mt", "1"},
                  {"lag-in-frames", "0"}}},
                matroska_muxing};
    }
    return {};
}

// Frames the encoder may lag behind the program: about 0.9 s.
constexpr std::ptrdiff_t queue_length = 64;

struct Slot {
    std::array<std::uint8_t, framebuffer_size> pixels;
    Palette palette;
    std::int64_t pts;
    bool last; // no picture: the recording ends
};

std::string reason(int code) {
    std::array<char, AV_ERROR_MAX_STRING_SIZE> text{};
    av_strerror(code, text.data(), text.size());
    return text.data();
}

// The muxer's output: the recording's own file descriptor.
using WrittenBytes =
    std::conditional_t<(LIBAVFORMAT_VERSION_MAJOR >= 61), const std::uint8_t*, std::uint8_t*>;

int write_to_file(void* fd, WrittenBytes data, int size) {
    if (write_all(*static_cast<int*>(fd), std::span<const std::uint8_t>(data, size))) return size;
    return AVERROR(errno);
}

std::int64_t seek_in_file(void* opaque, std::int64_t offset, int whence) {
    const int fd = *static_cast<int*>(opaque);
    if (whence & AVSEEK_SIZE) {
        struct stat s {};
        return ::fstat(fd, &s) == 0 ? s.st_size : AVERROR(errno);
    }
    off_t at = ::lseek(fd, offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(errno) : at;
}

constexpr int io_buffer_size = 1 << 16;

class VideoRecorder final : public Recorder {
  public:
    explicit VideoRecorder(VideoFormat format) : format_(format) {}

    ~VideoRecorder() override {
        (void)finish();
        release_encoder();
    }

    // The encoder's thread running, which starts the encoder and writes the
    // file's header while the first pictures wait in the queue: a capture
    // loses no retrace to them; or what went wrong. The file is the
    // recorder's from now on.
    Outcome<> open(RecordingFile& file) {
        file_ = std::move(file);
        file = {};
        path_ = file_.name;
        const Format f = format_of(format_);
        encoder_codec_ = avcodec_find_encoder_by_name(f.encoder);
        if (encoder_codec_ == nullptr)
            return Refusal{std::string("this FFmpeg has no ") + f.encoder + " encoder"};
        if (avformat_alloc_output_context2(&out_, nullptr, f.muxer, nullptr) < 0)
            return Refusal{std::string("this FFmpeg has no ") + f.muxer + " writer"};
        encoder_ = start_helper_thread([this] { run_encoder(); });
        return {};
    }

    Outcome<> write(const Picture& picture, std::uint64_t retrace) override {
        if (failed_.load(std::memory_order_acquire)) return Refusal{failure_};
        if (finished_) return {};
        // Timestamps count retraces from the first picture, and only grow.
        if (next_pts_ == 0) first_retrace_ = retrace;
        auto pts =
            retrace > first_retrace_ ? static_cast<std::int64_t>(retrace - first_retrace_) : 0;
        pts = std::max(pts, next_pts_);
        next_pts_ = pts + 1;

        Slot& slot = queue_.begin_push();
        std::copy(picture.pixels.begin(), picture.pixels.end(), slot.pixels.begin());
        slot.palette = picture.palette;
        slot.pts = pts;
        slot.last = false;
        queue_.end_push();
        return {};
    }

    void end_soon() override {
        if (ending_ || !encoder_.joinable()) return;
        ending_ = true;
        Slot& slot = queue_.begin_push();
        slot.last = true;
        queue_.end_push();
    }
    bool ended() const override { return !encoder_.joinable() || encoded_.load(); }

    Outcome<> finish() override {
        if (!finished_) {
            end_soon();
            finished_ = true;
            if (encoder_.joinable()) encoder_.join();
            // A run that showed no picture has nothing to keep.
            const bool keep = !failed_.load(std::memory_order_acquire) && next_pts_ > 0;
            if (Outcome<> closed = close_recording_file(file_, keep); !closed)
                fail(closed.reason());
        }
        if (!failed_.load(std::memory_order_acquire)) return {};
        return Refusal{failure_};
    }

    std::uint64_t waits() const override { return queue_.waits(); }
    PartialFile partial_file() const override { return {file_.folder, file_.partial_leaf}; }
    std::string_view saved_file() const override { return file_.target; }

  private:
    // The encoder's and the muxer's memory given back (the codec's threads
    // ended with it); again does nothing.
    void release_encoder() {
        sws_freeContext(sws_);
        sws_ = nullptr;
        av_frame_free(&rgb_);
        av_frame_free(&yuv_);
        av_packet_free(&packet_);
        avcodec_free_context(&codec_);
        if (out_ != nullptr && out_->pb != nullptr) {
            av_freep(&out_->pb->buffer);
            avio_context_free(&out_->pb);
        }
        avformat_free_context(out_);
        out_ = nullptr;
    }

    // Everything the encoder needs and the file's header written, on the
    // encoder's thread; or what went wrong.
    Outcome<> start() {
        const Format f = format_of(format_);
        const AVCodec* encoder = encoder_codec_;
        AVStream* stream = avformat_new_stream(out_, nullptr);
        codec_ = avcodec_alloc_context3(encoder);
        rgb_ = av_frame_alloc();
        packet_ = av_packet_alloc();
        if (stream == nullptr || codec_ == nullptr || rgb_ == nullptr || packet_ == nullptr)
            return Refusal{"out of memory"};

        codec_->width = screen_width * f.scale;
        codec_->height = screen_height * f.scale;
        codec_->pix_fmt = f.pixels;
        codec_->time_base = retrace_period;
        codec_->framerate = av_inv_q(retrace_period);
        codec_->sample_aspect_ratio = pixel_aspect;
        codec_->gop_size = 140; // a key frame every two seconds or so
        codec_->thread_count = 4;
        if (f.pixels == AV_PIX_FMT_YUV420P) {
            codec_->colorspace = AVCOL_SPC_SMPTE170M; // what swscale converts with
            codec_->color_range = AVCOL_RANGE_MPEG;
        }
        if (out_->oformat->flags & AVFMT_GLOBALHEADER) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        AVDictionary* options = nullptr;
        for (auto [key, value] : f.options)
            if (key != nullptr) av_dict_set(&options, key, value, 0);
        int r = avcodec_open2(codec_, encoder, &options);
        av_dict_free(&options);
        if (r < 0)
            return Refusal{std::string("cannot start the ") + f.encoder + " encoder: " + reason(r)};

        avcodec_parameters_from_context(stream->codecpar, codec_);
        stream->time_base = retrace_period;
        stream->avg_frame_rate = av_inv_q(retrace_period);
        stream->sample_aspect_ratio = pixel_aspect;
        stream_ = stream;

        auto* buffer = static_cast<std::uint8_t*>(av_malloc(io_buffer_size));
        out_->pb = buffer == nullptr ? nullptr
                                     : avio_alloc_context(buffer, io_buffer_size, 1, &file_.fd,
                                                          nullptr, write_to_file, seek_in_file);
        if (out_->pb == nullptr) {
            av_free(buffer);
            return Refusal{"out of memory"};
        }
        // Each packet out to the file as the muxer lets it go.
        out_->flags |= AVFMT_FLAG_CUSTOM_IO | AVFMT_FLAG_FLUSH_PACKETS;
        AVDictionary* muxing = nullptr;
        for (auto [key, value] : f.muxing)
            if (key != nullptr) av_dict_set(&muxing, key, value, 0);
        r = avformat_write_header(out_, &muxing);
        av_dict_free(&muxing);
        if (r >= 0) {
            avio_flush(out_->pb);
            r = out_->pb->error;
        }
        if (r < 0) return Refusal{"cannot write '" + path_ + "': " + reason(r)};

        rgb_->format = AV_PIX_FMT_BGR0;
        rgb_->width = codec_->width;
        rgb_->height = codec_->height;
        if (av_frame_get_buffer(rgb_, 0) < 0) return Refusal{"out of memory"};
        if (f.pixels != AV_PIX_FMT_BGR0) {
            yuv_ = av_frame_alloc();
            if (yuv_ == nullptr) return Refusal{"out of memory"};
            yuv_->format = f.pixels;
            yuv_->width = codec_->width;
            yuv_->height = codec_->height;
            if (av_frame_get_buffer(yuv_, 0) < 0) return Refusal{"out of memory"};
            // The same size: only the colours are converted, each 2x2
            // block's chroma from one of its (equal) pixels.
            sws_ = sws_getContext(
                codec_->width, codec_->height, AV_PIX_FMT_BGR0, codec_->width, codec_->height,
                f.pixels, SWS_POINT | SWS_ACCURATE_RND | SWS_BITEXACT, nullptr, nullptr, nullptr);
            if (sws_ == nullptr) return Refusal{"cannot convert colours to yuv420p"};
        }
        started_ = true;
        return {};
    }
    // The encoder's thread: every slot in order until the last, then the
    // frames the encoder still holds and the file's trailer. After a
    // failure it goes on taking slots, so that the program never waits on it.
    void run_encoder() {
        if (Outcome<> started = start(); !started) fail(started.reason());
        for (;;) {
            Slot& slot = queue_.begin_pop();
            bool last = slot.last;
            if (!last && !failed_.load(std::memory_order_relaxed)) encode(slot);
            queue_.end_pop();
            if (last) break;
        }
        if (started_) {
            if (!failed_.load(std::memory_order_relaxed)) send(nullptr);
            int r = av_write_trailer(out_);
            if (r >= 0) {
                avio_flush(out_->pb);
                r = out_->pb->error;
            }
            if (r < 0) fail("cannot write '" + path_ + "': " + reason(r));
        }
        // The encoder's end and the file's way to the disk (data and size)
        // here too, so that finishing on the program's thread is only the
        // rename: it has a retrace to meet.
        release_encoder();
        if (started_ && !failed_.load(std::memory_order_relaxed)) ::fsync(file_.fd);
        encoded_.store(true);
    }

    void encode(const Slot& slot) {
        const int scale = format_of(format_).scale;
        std::array<std::uint32_t, 256> colour; // B, G, R, 0 in memory
        const auto rgb = palette_rgb8(slot.palette);
        for (std::size_t i = 0; i < 256; ++i)
            colour[i] = std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
        if (av_frame_make_writable(rgb_) < 0) return fail("out of memory");
        for (int y = 0; y < screen_height; ++y) {
            auto* row = rgb_->data[0] + static_cast<std::ptrdiff_t>(y * scale) * rgb_->linesize[0];
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            const std::uint8_t* in = slot.pixels.data() + y * screen_width;
            for (int x = 0; x < screen_width; ++x)
                for (int i = 0; i < scale; ++i) *out++ = colour[in[x]];
            for (int i = 1; i < scale; ++i)
                std::copy_n(row, 4 * screen_width * scale, row + i * rgb_->linesize[0]);
        }
        AVFrame* frame = rgb_;
        if (yuv_ != nullptr) {
            if (av_frame_make_writable(yuv_) < 0) return fail("out of memory");
            sws_scale(sws_, rgb_->data, rgb_->linesize, 0, rgb_->height, yuv_->data,
                      yuv_->linesize);
            frame = yuv_;
        }
        frame->pts = slot.pts;
        send(frame);
    }

    // One frame to the encoder (nullptr: the end), its packets to the file.
    void send(AVFrame* frame) {
        int r = avcodec_send_frame(codec_, frame);
        while (r >= 0) {
            r = avcodec_receive_packet(codec_, packet_);
            if (r < 0) break;
            av_packet_rescale_ts(packet_, codec_->time_base, stream_->time_base);
            packet_->stream_index = stream_->index;
            r = av_interleaved_write_frame(out_, packet_);
            if (r < 0) return fail("cannot write '" + path_ + "': " + reason(r));
        }
        if (r != AVERROR(EAGAIN) && r != AVERROR_EOF)
            fail(std::string("cannot encode a frame: ") + reason(r));
    }

    void fail(std::string message) {
        if (failed_.load(std::memory_order_relaxed)) return;
        failure_ = std::move(message);
        failed_.store(true, std::memory_order_release);
    }

    RecordingFile file_;
    std::string path_;
    const AVCodec* encoder_codec_ = nullptr;
    bool started_ = false; // the encoder's thread's own
    VideoFormat format_;
    AVFormatContext* out_ = nullptr;
    AVStream* stream_ = nullptr;
    AVCodecContext* codec_ = nullptr;
    AVFrame* rgb_ = nullptr;
    AVFrame* yuv_ = nullptr;
    AVPacket* packet_ = nullptr;
    SwsContext* sws_ = nullptr;

    FrameQueue<Slot, queue_length> queue_;
    std::thread encoder_;
    std::atomic<bool> failed_{false};
    std::string failure_; // written before failed_ is set
    bool finished_ = false, ending_ = false;
    std::atomic<bool> encoded_{false}; // the encoder's thread is through
    std::uint64_t first_retrace_ = 0;
    std::int64_t next_pts_ = 0;
};

} // namespace

OpenedRecorder open_video_file(RecordingFile& file, VideoFormat format) {
    // Failures come back as codes and make one line; the libraries' own
    // messages would break it.
    av_log_set_level(AV_LOG_QUIET);
    auto recorder = std::make_unique<VideoRecorder>(format);
    if (Outcome<> opened = recorder->open(file); !opened)
        return Refusal{opened.reason()}; // its file removed with it
    return recorder;
}

// Where the encoder is linked in (the libretro core) rather than loaded.
OpenedRecorder open_video_recorder(const std::string& name, VideoFormat format) {
    RecordingFile file;
    if (Outcome<> created = create_recording_file(name, file); !created)
        return Refusal{created.reason()};
    return open_video_file(file, format);
}

OpenedRecorder open_capture_video(const std::string& name, VideoFormat format,
                                  const std::string& avoid) {
    RecordingFile file;
    if (Outcome<> created = create_recording_file(name, file, NameUse::free_only, avoid); !created)
        return Refusal{created.reason()};
    return open_video_file(file, format);
}

} // namespace pc
