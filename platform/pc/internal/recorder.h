// Recording of every picture shown: a folder of 320x200 indexed PNGs
// (000001.png, ...), one animated GIF, or a video. Nothing is allocated per
// frame on the program's thread, so recording does not change how a
// program runs.
#pragma once

#include "display.h"
#include "settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

class Recorder {
  public:
    virtual ~Recorder() = default;
    // Adds the picture shown at `retrace` (counted from the recording's
    // first mode switch, later for every picture); false (and `error`) when
    // it cannot be written.
    virtual bool write(const Picture& picture, std::uint64_t retrace, std::string& error) = 0;
    // Completes the recording; false (and `error`) on failure.
    virtual bool finish(std::string& error) = 0;
    // No more pictures: what finishing can do off the program's thread
    // begins now; ended() says whether finish() would still wait for it.
    virtual void end_soon() {}
    virtual bool ended() const { return true; }
    // Pictures the program had to wait for the recorder to take: a video
    // encoder that fell behind. 0 for the recorders that never make it wait.
    virtual std::uint64_t waits() const { return 0; }
    // The file being written until the recording is finished, as a name in
    // a folder's descriptor; none where the pictures go straight into files
    // of their own.
    struct PartialFile {
        int folder = -1;
        std::string_view name;
    };
    virtual PartialFile partial_file() const { return {}; }
    // The file that will hold the recording once finished, and then does
    // ("" where it is not one file).
    virtual std::string_view saved_file() const { return {}; }
};

std::unique_ptr<Recorder> open_png_recorder(const std::string& folder, std::string& error);
std::unique_ptr<Recorder> open_gif_recorder(const std::string& file, std::string& error);
// The one VGA_RECORD asks for, nullptr for none; `refusal` the line naming
// the variable when it cannot be started.
std::unique_ptr<Recorder> open_recording(RecordKind kind, const std::string& path,
                                         std::string& refusal);

enum class VideoFormat { ffv1_mkv, h264_mp4, vp9_webm };
std::unique_ptr<Recorder> open_video_recorder(const std::string& file, VideoFormat format,
                                              std::string& error);

// A capture's recording of `kind` (a GIF or a video): it never replaces a
// file, but takes `path` only if it is free when the capture ends, else
// the first free of PATH-2.EXT, PATH-3.EXT, ... other than `avoid` (the
// run's VGA_RECORD, which takes its name at the end). The encoder starts
// off the program's thread: the first pictures wait in a queue meanwhile.
// `error` says why not.
std::unique_ptr<Recorder> open_capture_recording(RecordKind kind, const std::string& path,
                                                 const std::string& avoid, std::string& error);
// Its parts.
std::unique_ptr<Recorder> open_capture_gif(const std::string& path, const std::string& avoid,
                                           std::string& error);
std::unique_ptr<Recorder> open_capture_video(const std::string& path, VideoFormat format,
                                             const std::string& avoid, std::string& error);

// What a run says at its end when the program had to wait for its recorder
// `waits` times: "" when it never did, or did without real pace (no retrace
// was missed then). Never silent at real pace: the recording shows it.
inline std::string fell_behind_line(std::uint64_t waits, bool real_pace) {
    if (waits == 0 || !real_pace) return {};
    return "VGA_RECORD: the encoder fell behind; the program waited for it " +
           std::to_string(waits) + " times and missed retraces";
}

// One 320x200 indexed PNG, as the folder recorder writes it: complete or
// not there at all.
bool write_png_file(const std::string& path, const Picture& picture, std::string& error);

} // namespace pc
