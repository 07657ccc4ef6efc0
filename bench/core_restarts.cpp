// core_restarts CORE RESTARTS: loads the libretro core as a front end does
// and starts its program afresh RESTARTS times, by a reset and by a change of
// the program option in turn, 20 frames a run, recording as VGA_RECORD says.
// Prints the resident memory after the first run, after a tenth of the
// restarts (the video encoder's threads have taken their memory by then)
// and after the last, in kB, for bench/reliability.sh.
#include <libretro.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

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
void no_picture(const void*, unsigned, unsigned, std::size_t) {}
std::size_t no_sound(const std::int16_t*, std::size_t frames) {
    return frames;
}
void no_poll() {}
std::int16_t no_input(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

long resident_kb() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4;
}

template<typename F>
F entry(void* core, const char* name) {
    void* f = dlsym(core, name);
    if (f == nullptr) {
        std::fprintf(stderr, "core_restarts: %s is not exported\n", name);
        std::exit(1);
    }
    return reinterpret_cast<F>(f);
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
    entry<void (*)(retro_environment_t)>(core, "retro_set_environment")(environment);
    entry<void (*)(retro_video_refresh_t)>(core, "retro_set_video_refresh")(no_picture);
    entry<void (*)(retro_audio_sample_batch_t)>(core, "retro_set_audio_sample_batch")(no_sound);
    entry<void (*)(retro_input_poll_t)>(core, "retro_set_input_poll")(no_poll);
    entry<void (*)(retro_input_state_t)>(core, "retro_set_input_state")(no_input);
    entry<void (*)()>(core, "retro_init")();
    entry<bool (*)(const retro_game_info*)>(core, "retro_load_game")(nullptr);
    const auto run = entry<void (*)()>(core, "retro_run");
    const auto reset = entry<void (*)()>(core, "retro_reset");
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
    entry<void (*)()>(core, "retro_unload_game")();
    entry<void (*)()>(core, "retro_deinit")();
    std::printf("%ld %ld %ld\n", first, warm, last);
}
