// The recorders of this build, for the hosts that open them: PNG folders
// and screenshots through the Windows Imaging Component (png_wic.cpp), the
// GIF of every build (its compression through the same, gif_lzw_wic.cpp),
// and H.264 in MP4 through Media Foundation where the system has an H.264
// encoder (video_mf.cpp).
#pragma once

#include "display.h"
#include "recorder.h"
#include "settings.h"

#include <memory>
#include <string>

namespace pc {

// The recorder VGA_RECORD asks for, nullptr for none; `refusal` the line
// naming the variable where this build cannot record so.
std::unique_ptr<Recorder> open_recording(RecordKind kind, const std::string& path,
                                         std::string& refusal);

// One 320x200 indexed PNG, complete or not there at all.
bool write_png_file(const std::string& path, const Picture& picture, std::string& error);

std::unique_ptr<Recorder> open_gif_recorder(const std::string& file, std::string& error);
std::unique_ptr<Recorder> open_capture_gif(const std::string& path, const std::string& avoid,
                                           std::string& error);
// "" where a video of `kind` (mkv, mp4, webm) can be recorded, else why not.
std::string video_unavailable(RecordKind kind);
// "" where a capture of `kind` can be recorded, else why not.
std::string cannot_capture(RecordKind kind);
std::unique_ptr<Recorder> open_mp4_recorder(const std::string& file, std::string& error);
std::unique_ptr<Recorder> open_capture_mp4(const std::string& path, const std::string& avoid,
                                           std::string& error);

} // namespace pc
