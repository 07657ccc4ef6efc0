// Between the programs and the video recorder, which lives in a module of
// its own (mode13_video.so beside the programs) so that only a run that
// records a video loads FFmpeg's libraries and the codecs they pull in. The
// module shares no symbol with the program but its one entry point.
#pragma once

#include "recorders.h"
#include "recording_file.h"

#include <cstddef>

namespace pc {

// A recorder of `format` into `file`, already created, which it takes over;
// nullptr and `error` where it cannot start (the partial file then
// removed). Its encoder starts on a thread of its own.
std::unique_ptr<Recorder> open_video_file(RecordingFile& file, VideoFormat format,
                                          std::string& error);

namespace video {

// open_video_file across the module's boundary. Each call makes a recorder
// of its own: several may record at once.
using OpenFunction = Recorder* (*)(RecordingFile* file, int format, char* error,
                                   std::size_t error_size);
inline constexpr const char* open_function_name = "mode13_open_video";
inline constexpr const char* module_file_name = "mode13_video.so";

} // namespace video

} // namespace pc
