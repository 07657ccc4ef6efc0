// The recorders of this folder, for the hosts that open them: a folder of
// 320x200 indexed PNGs (000001.png, ...), one animated GIF, or a video. A new
// format here adds its opener below and its row where VGA_RECORD's formats
// are listed.
#pragma once

#include "recorder.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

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
// "" where a capture of `kind` can be recorded, else why not (here every
// kind: a missing video module is found when the capture starts).
std::string cannot_capture(RecordKind kind);
// Its parts.
std::unique_ptr<Recorder> open_capture_gif(const std::string& path, const std::string& avoid,
                                           std::string& error);
std::unique_ptr<Recorder> open_capture_video(const std::string& path, VideoFormat format,
                                             const std::string& avoid, std::string& error);

// One 320x200 indexed PNG, as the folder recorder writes it: complete or
// not there at all.
bool write_png_file(const std::string& path, const Picture& picture, std::string& error);

} // namespace pc
