// The video recorder as the module mode13_video.so: its one entry point.
#include "video_module.h"
#include "recorders.h"

#include <cstdio>
#include <string>
#include <type_traits>

extern "C" __attribute__((visibility("default"))) pc::Recorder*
mode13_open_video(pc::RecordingFile* file, int format, char* error, std::size_t error_size) {
    std::string why;
    auto recorder = pc::open_video_file(*file, static_cast<pc::VideoFormat>(format), why);
    if (!recorder) std::snprintf(error, error_size, "%s", why.c_str());
    return recorder.release();
}

static_assert(std::is_same_v<decltype(&mode13_open_video), pc::video::OpenFunction>);
