// Where the programs are processes of their own, the video recorder is the
// module beside them (mode13_video.so, see module_path.h), loaded by the
// first recording of a video: FFmpeg stays out of every other run.
#include "module_path.h"
#include "video_module.h"
#include "recorders.h"

#include <array>
#include <dlfcn.h>

namespace pc {

namespace {

// The module's entry point, found once; nullptr and `error` when it cannot be.
video::OpenFunction module_entry(std::string& error) {
    static video::OpenFunction open = nullptr;
    if (open != nullptr) return open;
    const std::string path = module_path(video::module_file_name);
    // Loaded for good: its code runs every recorder it makes, to their end.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = std::string("cannot load the video recorder: ") + dlerror();
        return nullptr;
    }
    open = reinterpret_cast<video::OpenFunction>(dlsym(module, video::open_function_name));
    if (open == nullptr) error = path + " has no " + video::open_function_name;
    return open;
}

} // namespace

std::unique_ptr<Recorder> open_video_recorder(const std::string& file, VideoFormat format,
                                              std::string& error) {
    video::OpenFunction open = module_entry(error);
    if (open == nullptr) return nullptr;
    std::array<char, 1024> message{};
    std::unique_ptr<Recorder> recorder(
        open(file.c_str(), static_cast<int>(format), message.data(), message.size()));
    if (!recorder) error = message.data();
    return recorder;
}

} // namespace pc
