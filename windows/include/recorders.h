// The recorders of this build, for the hosts that open them: PNG folders
// and screenshots through the Windows Imaging Component (png_wic.cpp), the
// GIF of every build (its compression through the same, gif_lzw_wic.cpp),
// and H.264 in MP4 through Media Foundation where the system has an H.264
// encoder (video_mf.cpp).
#pragma once

#include "display.h"
#include "outcome.h"
#include "recorder.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

// The recorder VGA_RECORD asks for, nullptr for none; refused with the line
// naming the variable where this build cannot record so.
Outcome<std::unique_ptr<Recorder>> open_recording(RecordKind kind, const std::string& path);

// One 320x200 indexed PNG, complete or not there at all.
Outcome<> write_png_file(const char* path, const Picture& picture);

using OpenedRecorder = Outcome<std::unique_ptr<Recorder>>;

OpenedRecorder open_gif_recorder(const std::string& file);
OpenedRecorder open_capture_gif(const std::string& path, const std::string& avoid);
// Done where a video of `kind` (mkv, mp4, webm) can be recorded, else
// refused with why not.
Outcome<> can_record_video(RecordKind kind);
// Done where a capture of `kind` can be recorded, else refused with why not.
Outcome<> can_capture(RecordKind kind);
OpenedRecorder open_mp4_recorder(const std::string& file);
OpenedRecorder open_capture_mp4(const std::string& path, const std::string& avoid);

} // namespace pc
