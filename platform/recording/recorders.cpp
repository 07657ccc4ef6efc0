// Which recorder a run's settings ask for: the factory over this folder's
// recorders.
#include "recorders.h"

namespace pc {

OpenedRecorder open_recording(RecordKind kind, const std::string& path) {
    // Starts as a success holding no recorder, which is what a kind matched by no branch returns.
    OpenedRecorder recorder = nullptr;
    if (kind == RecordKind::png_folder)
        recorder = open_png_recorder(path);
    else if (kind == RecordKind::gif)
        recorder = open_gif_recorder(path);
    else if (kind == RecordKind::mkv)
        recorder = open_video_recorder(path, VideoFormat::ffv1_mkv);
    else if (kind == RecordKind::mp4)
        recorder = open_video_recorder(path, VideoFormat::h264_mp4);
    else if (kind == RecordKind::webm)
        recorder = open_video_recorder(path, VideoFormat::vp9_webm);
    // This tests for a refusal, not for a null pointer: the nullptr set above passes through as a
    // success, while a failed opener's reason gets the variable's name in front.
    if (!recorder) return Refusal{"VGA_RECORD: " + recorder.reason()};
    return recorder;
}

Outcome<> can_capture(RecordKind) {
    return {};
}

// `avoid` goes unchanged to the opener, which does the choosing of a free name.
OpenedRecorder open_capture_recording(RecordKind kind, const std::string& path,
                                      const std::string& avoid) {
    switch (kind) {
    case RecordKind::gif: return open_capture_gif(path, avoid);
    case RecordKind::mkv: return open_capture_video(path, VideoFormat::ffv1_mkv, avoid);
    case RecordKind::mp4: return open_capture_video(path, VideoFormat::h264_mp4, avoid);
    case RecordKind::webm: return open_capture_video(path, VideoFormat::vp9_webm, avoid);
    // Reached by png_folder too, since a capture is written into a single file.
    default: return Refusal{"a capture is a GIF or a video"};
    }
}

} // namespace pc
