// Between the programs and the video recorder, which lives in a module of
// its own (mode13_video.so beside the programs) so that only a run that
// records a video loads FFmpeg's libraries and the codecs they pull in. The
// module shares no symbol with the program but its one entry point.
#pragma once

#include "recorders.h"
#include "recording_file.h"

namespace pc {

// A recorder of `format` into `file`, already created, which it takes over;
// refused where it cannot start (the partial file then removed). Its
// encoder starts on a thread of its own.
OpenedRecorder open_video_file(RecordingFile& file, VideoFormat format);

namespace video {

// open_video_file across the module's boundary, C++ on both sides, built by
// one compiler: its types cross as they are. Each call makes a recorder of
// its own: several may record at once.
using OpenFunction = OpenedRecorder (*)(RecordingFile& file, VideoFormat format);
inline constexpr const char* open_function_name = "mode13_open_video";
inline constexpr const char* module_file_name = "mode13_video.so";

} // namespace video

} // namespace pc
