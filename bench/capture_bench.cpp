// What a captured retrace costs (Ctrl+Shift+F5, as the programs capture):
// the program's thread alone, which only copies the picture into the
// encoder's queue, and the whole process with the encoder's threads, for
// the plasma (every pixel moves) and a busy rotozoomer (a fine texture
// turned and zoomed: the worst a lossy encoder meets). 140 frames a run, the
// file finished and the recorder gone; per frame. A retrace is 14.27 ms: a process figure below
// that is an encoder that keeps up on one core.
#include "recorded_frames.h"
#include "recorders.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <filesystem>
#include <unistd.h>
#include <vector>

namespace {

using bench::frames_per_run;
using Pictures = bench::Frames;

const Pictures& plasma_pictures() {
    return bench::plasma_frames();
}

// An XOR texture of 256 x 256 turned and zoomed about the centre, nearest.
const Pictures& rotozoom_pictures() {
    static const Pictures pictures = [] {
        Pictures p{{}, {}};
        for (int i = 0; i < 256; ++i)
            p.palette[static_cast<std::size_t>(i)] = {static_cast<std::uint8_t>(i * 4 % 64),
                                                      static_cast<std::uint8_t>(i * 7 / 4 % 64),
                                                      static_cast<std::uint8_t>(63 - i % 64)};
        std::array<std::uint8_t, 64000> screen{};
        for (int f = 0; f < frames_per_run; ++f) {
            const double a = f * 0.02, zoom = 1.2 + 0.8 * std::sin(f * 0.013);
            const double c = std::cos(a) * zoom, s = std::sin(a) * zoom;
            for (int y = 0; y < 200; ++y)
                for (int x = 0; x < 320; ++x) {
                    const int u = static_cast<int>(std::floor((x - 160) * c - (y - 100) * s + f));
                    const int v = static_cast<int>(std::floor((x - 160) * s + (y - 100) * c));
                    screen[static_cast<std::size_t>(y * 320 + x)] =
                        static_cast<std::uint8_t>((u ^ v) & 0xFF);
                }
            p.pixels.push_back(screen);
        }
        return p;
    }();
    return pictures;
}

double cpu_seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void capture(benchmark::State& state, const Pictures& (*source)(), pc::RecordKind kind,
             clockid_t clock) {
    const Pictures& pictures = source();
    auto folder =
        std::filesystem::temp_directory_path() / ("mode13-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const char* name = kind == pc::RecordKind::mkv ? "capture.mkv" : "capture.mp4";
    for (auto _ : state) {
        const double start = cpu_seconds(clock);
        auto opened = pc::open_capture_recording(kind, (folder / name).string(), {});
        if (!opened) {
            state.SkipWithError(opened.reason().c_str());
            break;
        }
        auto& recorder = *opened;
        for (int i = 0; i < frames_per_run; ++i)
            (void)recorder->write({pictures.pixels[static_cast<std::size_t>(i)], pictures.palette},
                                  static_cast<std::uint64_t>(i + 1));
        (void)recorder->finish();
        // Its end too: the encoder's memory given back, its threads joined.
        const std::filesystem::path saved(recorder->saved_file());
        recorder.reset();
        state.SetIterationTime((cpu_seconds(clock) - start) / frames_per_run);
        std::filesystem::remove(saved);
    }
    std::filesystem::remove_all(folder);
}

#define CAPTURE(source, kind, who, clock)                                                          \
    BENCHMARK_CAPTURE(capture, source##_##kind##_##who, source##_pictures, pc::RecordKind::kind,   \
                      clock)                                                                       \
        ->Name("capture/" #source "_" #kind "_" #who)                                              \
        ->UseManualTime()                                                                          \
        ->Iterations(3)

CAPTURE(plasma, mp4, program_thread, CLOCK_THREAD_CPUTIME_ID);
CAPTURE(plasma, mp4, process, CLOCK_PROCESS_CPUTIME_ID);
CAPTURE(plasma, mkv, program_thread, CLOCK_THREAD_CPUTIME_ID);
CAPTURE(plasma, mkv, process, CLOCK_PROCESS_CPUTIME_ID);
CAPTURE(rotozoom, mp4, program_thread, CLOCK_THREAD_CPUTIME_ID);
CAPTURE(rotozoom, mp4, process, CLOCK_PROCESS_CPUTIME_ID);

} // namespace
