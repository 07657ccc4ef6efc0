// The video recorder as the module mode13_video.so: its one entry point.
#include "video_module.h"
#include "recorders.h"

#include <type_traits>

// extern "C" for its name alone, which the program looks up.
extern "C" __attribute__((visibility("default"))) pc::OpenedRecorder
mode13_open_video(pc::RecordingFile& file, pc::VideoFormat format) {
    return pc::open_video_file(file, format);
}

static_assert(std::is_same_v<decltype(&mode13_open_video), pc::video::OpenFunction>);
