// Where the programs are processes of their own, the video recorder is the
// module beside them (mode13_video.so, see module_path.h), loaded by the
// first recording of a video: FFmpeg stays out of every other run. A
// capture's first one loads it on a thread of its own, the pictures waiting
// meanwhile, so that the program's retraces go on.
#include "helper_thread.h"
#include "module_path.h"
#include "recorders.h"
#include "video_module.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <dlfcn.h>
#include <thread>

namespace pc {

namespace {

std::atomic<video::OpenFunction> loaded_entry{nullptr};

// The module's entry point, loaded once; nullptr and `error` when it cannot be.
video::OpenFunction module_entry(std::string& error) {
    if (video::OpenFunction open = loaded_entry.load()) return open;
    const std::string path = module_path(video::module_file_name);
    // Loaded for good: its code runs every recorder it makes, to their end.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = std::string("cannot load the video recorder: ") + dlerror();
        return nullptr;
    }
    auto open = reinterpret_cast<video::OpenFunction>(dlsym(module, video::open_function_name));
    if (open == nullptr) error = path + " has no " + video::open_function_name;
    loaded_entry.store(open);
    return open;
}

std::unique_ptr<Recorder> open_in_module(video::OpenFunction open, RecordingFile& file,
                                         VideoFormat format, std::string& error) {
    std::array<char, 1024> message{};
    std::unique_ptr<Recorder> recorder(
        open(&file, static_cast<int>(format), message.data(), message.size()));
    if (!recorder) error = message.data();
    return recorder;
}

// Pictures held while the module loads: more than its load and the
// encoder's start take (about a tenth of a second).
constexpr std::ptrdiff_t held_length = 32;

struct HeldPicture {
    std::array<std::uint8_t, framebuffer_size> pixels;
    Palette palette;
    std::uint64_t retrace;
};

// A video recorder while the module loads: the pictures go into a queue of
// its own, handed to the module's recorder once there. Its file is made
// before, so that a place that cannot be written is said at once.
class LoadingRecorder final : public Recorder {
  public:
    LoadingRecorder(RecordingFile& file, VideoFormat format)
        : partial_{file.folder, {}}, partial_leaf_(file.partial_leaf), target_(file.target),
          file_(std::move(file)), format_(format) {
        file = {};
        partial_.name = partial_leaf_;
        loader_ = start_helper_thread([this] { load(); });
    }

    ~LoadingRecorder() override {
        std::string ignored;
        finish(ignored);
    }

    bool write(const Picture& picture, std::uint64_t retrace, std::string& error) override {
        if (!loaded()) {
            if (held_ < held_length) {
                HeldPicture& h = (*held_pictures_)[static_cast<std::size_t>(held_)];
                std::copy(picture.pixels.begin(), picture.pixels.end(), h.pixels.begin());
                h.palette = picture.palette;
                h.retrace = retrace;
                ++held_;
                return true;
            }
            ++waits_;
            loader_.join();
        }
        return hand_over(error) && recorder_->write(picture, retrace, error);
    }

    bool finish(std::string& error) override {
        if (loader_.joinable()) loader_.join();
        if (!hand_over(error)) return false;
        return recorder_->finish(error);
    }

    void end_soon() override {
        if (loaded() && recorder_) {
            std::string ignored;
            if (hand_over(ignored)) recorder_->end_soon();
        }
    }
    bool ended() const override {
        return done_.load(std::memory_order_acquire) && (!recorder_ || recorder_->ended());
    }

    std::uint64_t waits() const override { return waits_ + (recorder_ ? recorder_->waits() : 0); }
    PartialFile partial_file() const override { return partial_; }
    std::string_view saved_file() const override {
        return done_.load(std::memory_order_acquire) && recorder_ ? recorder_->saved_file()
                                                                  : std::string_view(target_);
    }

  private:
    void load() {
        std::string error;
        if (video::OpenFunction open = module_entry(error))
            recorder_ = open_in_module(open, file_, format_, error);
        else
            close_recording_file(file_, false);
        failure_ = error;
        done_.store(true, std::memory_order_release);
    }

    bool loaded() {
        if (!done_.load(std::memory_order_acquire)) return false;
        if (loader_.joinable()) loader_.join();
        return true;
    }

    // The held pictures to the module's recorder, once.
    bool hand_over(std::string& error) {
        if (!recorder_) {
            error = failure_;
            return false;
        }
        for (std::ptrdiff_t i = 0; i < held_; ++i) {
            const HeldPicture& h = (*held_pictures_)[static_cast<std::size_t>(i)];
            if (!recorder_->write({h.pixels, h.palette}, h.retrace, error)) return false;
        }
        held_ = 0;
        return true;
    }

    PartialFile partial_;
    std::string partial_leaf_, target_;
    RecordingFile file_; // the loader's until it has made the recorder
    VideoFormat format_;
    std::unique_ptr<std::array<HeldPicture, held_length>> held_pictures_ =
        std::make_unique_for_overwrite<std::array<HeldPicture, held_length>>();
    std::ptrdiff_t held_ = 0;
    std::uint64_t waits_ = 0;
    std::thread loader_;
    std::atomic<bool> done_{false};
    std::unique_ptr<Recorder> recorder_; // written by the loader before done_
    std::string failure_;
};

} // namespace

std::unique_ptr<Recorder> open_video_recorder(const std::string& name, VideoFormat format,
                                              std::string& error) {
    video::OpenFunction open = module_entry(error);
    if (open == nullptr) return nullptr;
    RecordingFile file;
    error = create_recording_file(name, file);
    if (!error.empty()) return nullptr;
    return open_in_module(open, file, format, error);
}

std::unique_ptr<Recorder> open_capture_video(const std::string& name, VideoFormat format,
                                             const std::string& avoid, std::string& error) {
    RecordingFile file;
    error = create_recording_file(name, file, NameUse::free_only, avoid);
    if (!error.empty()) return nullptr;
    if (video::OpenFunction open = loaded_entry.load())
        return open_in_module(open, file, format, error);
    return std::make_unique<LoadingRecorder>(file, format);
}

} // namespace pc
