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

// The module's entry point, loaded once, or why it cannot be.
Outcome<video::OpenFunction> module_entry() {
    if (video::OpenFunction open = loaded_entry.load()) return open;
    const std::string path = module_path(video::module_file_name);
    // Loaded for good: its code runs every recorder it makes, to their end.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return Refusal{std::string("cannot load the video recorder: ") + dlerror()};
    auto open = reinterpret_cast<video::OpenFunction>(dlsym(module, video::open_function_name));
    loaded_entry.store(open);
    if (open == nullptr) return Refusal{path + " has no " + video::open_function_name};
    return open;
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

    ~LoadingRecorder() override { (void)finish(); }

    Outcome<> write(const Picture& picture, std::uint64_t retrace) override {
        if (!loaded()) {
            if (held_ < held_length) {
                HeldPicture& h = (*held_pictures_)[static_cast<std::size_t>(held_)];
                std::copy(picture.pixels.begin(), picture.pixels.end(), h.pixels.begin());
                h.palette = picture.palette;
                h.retrace = retrace;
                ++held_;
                return {};
            }
            ++waits_;
            loader_.join();
        }
        if (Outcome<> handed = hand_over(); !handed) return handed;
        return recorder_->write(picture, retrace);
    }

    Outcome<> finish() override {
        if (loader_.joinable()) loader_.join();
        if (Outcome<> handed = hand_over(); !handed) return handed;
        return recorder_->finish();
    }

    void end_soon() override {
        if (loaded() && recorder_ && hand_over()) recorder_->end_soon();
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
        const Outcome<video::OpenFunction> open = module_entry();
        if (open) {
            OpenedRecorder opened = (*open)(file_, format_);
            if (opened)
                recorder_ = std::move(*opened);
            else
                failure_ = opened.reason();
        } else {
            (void)close_recording_file(file_, false);
            failure_ = open.reason();
        }
        done_.store(true, std::memory_order_release);
    }

    bool loaded() {
        if (!done_.load(std::memory_order_acquire)) return false;
        if (loader_.joinable()) loader_.join();
        return true;
    }

    // The held pictures to the module's recorder, once.
    Outcome<> hand_over() {
        if (!recorder_) return Refusal{failure_};
        for (std::ptrdiff_t i = 0; i < held_; ++i) {
            const HeldPicture& h = (*held_pictures_)[static_cast<std::size_t>(i)];
            if (Outcome<> written = recorder_->write({h.pixels, h.palette}, h.retrace); !written)
                return written;
        }
        held_ = 0;
        return {};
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

OpenedRecorder open_video_recorder(const std::string& name, VideoFormat format) {
    const Outcome<video::OpenFunction> open = module_entry();
    if (!open) return Refusal{open.reason()};
    RecordingFile file;
    if (Outcome<> created = create_recording_file(name, file); !created)
        return Refusal{created.reason()};
    return (*open)(file, format);
}

OpenedRecorder open_capture_video(const std::string& name, VideoFormat format,
                                  const std::string& avoid) {
    RecordingFile file;
    if (Outcome<> created = create_recording_file(name, file, NameUse::free_only, avoid); !created)
        return Refusal{created.reason()};
    if (video::OpenFunction open = loaded_entry.load()) return open(file, format);
    return std::make_unique<LoadingRecorder>(file, format);
}

} // namespace pc
