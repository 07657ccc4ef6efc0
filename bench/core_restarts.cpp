// core_restarts CORE RESTARTS: loads the libretro core as a front end does
// and starts its program afresh RESTARTS times, by a reset and by a change of
// the program option in turn, 20 frames a run, recording as VGA_RECORD says.
// Prints the resident memory after the first run, after a tenth of the
// restarts (the video encoder's threads have taken their memory by then)
// and after the last, in kB, for bench/reliability.sh.
#include "silent_front_end.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace {

constexpr std::array<const char*, 2> options{"fire2x2", "plasma2x1"};
const char* option = options[0];
bool option_updated = false;

bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE:
        static_cast<retro_variable*>(data)->value = option;
        option_updated = false;
        return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = option_updated;
        return true;
    default: return false;
    }
}
long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: core_restarts CORE RESTARTS\n");
        return 2;
    }
    void* core = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
    if (core == nullptr) {
        std::fprintf(stderr, "core_restarts: %s\n", dlerror());
        return 1;
    }
    const int restarts = std::atoi(argv[2]);
    silent_front_end::start_without_content(core, environment);
    const auto run = silent_front_end::entry<void (*)()>(core, "retro_run");
    const auto reset = silent_front_end::entry<void (*)()>(core, "retro_reset");
    const auto twenty_frames = [&] {
        for (int frame = 0; frame < 20; ++frame) run();
    };
    twenty_frames();
    const long first = resident_kb();
    long warm = first;
    for (int n = 1; n <= restarts; ++n) {
        if (n % 2 == 1) {
            reset();
        } else {
            option = options[(n / 2) % 2];
            option_updated = true;
        }
        twenty_frames();
        if (n == restarts / 10) warm = resident_kb();
    }
    const long last = resident_kb();
    silent_front_end::stop(core);
    std::printf("%ld %ld %ld\n", first, warm, last);
}
