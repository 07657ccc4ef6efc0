// The recorders of this folder, for the hosts that open them: a folder of
// 320x200 indexed PNGs (000001.png, ...), one animated GIF, or a video. A
// new format here adds its opener below and its row where VGA_RECORD's formats
// are listed. Each opener gives its recorder, or refuses with the reason.
#pragma once

#include "outcome.h"
#include "recorder.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

using OpenedRecorder = Outcome<std::unique_ptr<Recorder>>;

OpenedRecorder open_png_recorder(const std::string& folder);
OpenedRecorder open_gif_recorder(const std::string& file);
// The one VGA_RECORD asks for, nullptr for none; refused with the line
// naming the variable when it cannot be started.
OpenedRecorder open_recording(RecordKind kind, const std::string& path);

enum class VideoFormat { ffv1_mkv, h264_mp4, vp9_webm };
OpenedRecorder open_video_recorder(const std::string& file, VideoFormat format);

// A capture's recording of `kind` (a GIF or a video): it never replaces a
// file, but takes `path` only if it is free when the capture ends, else
// the first free of PATH-2.EXT, PATH-3.EXT, ... other than `avoid` (the
// run's VGA_RECORD, which takes its name at the end). The encoder starts
// off the program's thread: the first pictures wait in a queue meanwhile.
OpenedRecorder open_capture_recording(RecordKind kind, const std::string& path,
                                      const std::string& avoid);
// Done where a capture of `kind` can be recorded, else refused with why not
// (here every kind: a missing video module is found when the capture starts).
Outcome<> can_capture(RecordKind kind);
// Its parts.
OpenedRecorder open_capture_gif(const std::string& path, const std::string& avoid);
OpenedRecorder open_capture_video(const std::string& path, VideoFormat format,
                                  const std::string& avoid);

// One 320x200 indexed PNG, as the folder recorder writes it: complete or
// not there at all.
Outcome<> write_png_file(const char* path, const Picture& picture);

} // namespace pc
