// What recording costs a frame, in CPU of the whole process (a video's
// encoder threads included): 140 frames of the fire and of the plasma, the
// file finished, per frame. Opening the recorder is left out.
#include "fire.h"
#include "plasma.h"
#include "random.h"
#include "recorded_frames.h"
#include "recorder.h"
#include "recorders.h"

#include <benchmark/benchmark.h>

#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using bench::Frames;
using bench::frames_per_run;
using bench::plasma_frames;

// Two seconds of fire2x2 after it has risen; of plasma2x1 from the start.
const Frames& fire_frames() {
    // Rendered once, on the first call, and kept for the fire benchmarks that follow, so each
    // format encodes identical pictures. The field is 160 x 100 cells plus two hidden rows.
    static const Frames frames = [] {
        Frames f{{}, fire::fire_palette()};
        std::vector<std::uint8_t> field(160 * 102, 0);
        std::array<std::uint8_t, 64000> screen{};
        pc::set_random_seed(1);
        for (int i = 0; i < 100; ++i) fire::fire_step_into(fire::variant_2x2, field, screen);
        for (int i = 0; i < frames_per_run; ++i) {
            fire::fire_step_into(fire::variant_2x2, field, screen);
            f.pixels.push_back(screen);
        }
        return f;
    }();
    return frames;
}

// This clock adds up the CPU time of all threads in the process, so the figure can exceed the time
// that passed.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Chooses the recorder by extension. "frames/" ends in a separator, so its extension is empty and
// it falls through to the PNG recorder, which gets a folder path.
pc::OpenedRecorder open(const std::filesystem::path& target) {
    const std::string ext = target.extension().string();
    const std::string path = target.string();
    if (ext == ".gif") return pc::open_gif_recorder(path);
    if (ext == ".mkv") return pc::open_video_recorder(path, pc::VideoFormat::ffv1_mkv);
    if (ext == ".mp4") return pc::open_video_recorder(path, pc::VideoFormat::h264_mp4);
    if (ext == ".webm") return pc::open_video_recorder(path, pc::VideoFormat::vp9_webm);
    return pc::open_png_recorder(path);
}

// The pictures are fetched before the loop, so rendering them never enters the measured span. The
// process id in the folder name keeps two simultaneous runs from sharing files, and the folder is
// removed after a failed open too.
void record(benchmark::State& state, const Frames& (*source)(), const char* name) {
    const Frames& frames = source();
    auto folder =
        std::filesystem::temp_directory_path() / ("mode13-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    for (auto _ : state) {
        auto opened = open(folder / name);
        if (!opened) {
            state.SkipWithError(opened.reason().c_str());
            break;
        }
        auto& recorder = *opened;
        double start = process_cpu_seconds();
        for (int i = 0; i < frames_per_run; ++i)
            (void)recorder->write({frames.pixels[static_cast<std::size_t>(i)], frames.palette},
                                  static_cast<std::uint64_t>(i + 1));
        (void)recorder->finish();
        // Read only after finish, so frames still queued for an encoder count as well. With 140
        // frames, 0.7 s of CPU is reported as 5 ms a frame.
        state.SetIterationTime((process_cpu_seconds() - start) / frames_per_run);
    }
    std::filesystem::remove_all(folder);
}

// RECORD(fire, gif, "run.gif") takes its pictures from fire_frames and is named record/fire_gif.
// UseManualTime makes the library use the value given to SetIterationTime instead of its own
// clock, and Iterations(3) fixes the count, so it does not repeat these long runs until a minimum
// time is reached.
#define RECORD(source, kind, file)                                                                 \
    BENCHMARK_CAPTURE(record, source##_##kind, source##_frames, file)                              \
        ->Name("record/" #source "_" #kind)                                                        \
        ->UseManualTime()                                                                          \
        ->Iterations(3)

RECORD(fire, png, "frames/");
RECORD(fire, gif, "run.gif");
RECORD(fire, mkv, "run.mkv");
RECORD(fire, mp4, "run.mp4");
RECORD(fire, webm, "run.webm");
RECORD(plasma, png, "frames/");
RECORD(plasma, gif, "run.gif");
RECORD(plasma, mkv, "run.mkv");
RECORD(plasma, mp4, "run.mp4");
RECORD(plasma, webm, "run.webm");

} // namespace
