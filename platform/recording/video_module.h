// Between the programs and the video recorder, which lives in a module of
// its own (mode13_video.so beside the programs) so that only a run that
// records a video loads FFmpeg's libraries and the codecs they pull in. The
// module shares no symbol with the program but its one entry point.
#pragma once

#include "recorders.h"

#include <cstddef>

namespace pc::video {

// A recorder of `format` (a VideoFormat) into `file`, or nullptr and `error`
// set. Each call makes a recorder of its own: several may record at once.
using OpenFunction = Recorder* (*)(const char* file, int format, char* error,
                                   std::size_t error_size);
inline constexpr const char* open_function_name = "mode13_open_video";
inline constexpr const char* module_file_name = "mode13_video.so";

} // namespace pc::video
