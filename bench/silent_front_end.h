// A front end that shows, plays and reads nothing, for the benchmarks and
// tools that drive the libretro core: its entry points by name, and the core
// started without content and stopped again.
#pragma once

#include <libretro.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace silent_front_end {

template<typename F>
F entry(void* core, const char* name) {
    void* f = dlsym(core, name);
    if (f == nullptr) {
        std::fprintf(stderr, "%s is not exported by the core\n", name);
        std::abort();
    }
    return reinterpret_cast<F>(f);
}

inline void no_picture(const void*, unsigned, unsigned, std::size_t) {}
inline std::size_t no_sound(const std::int16_t*, std::size_t frames) {
    return frames;
}
inline void no_poll() {}
inline std::int16_t no_input(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

// The callbacks set, `environment` answering the core's questions, then the
// core initialised and loaded without content, as RetroArch's Start Core.
inline void start_without_content(void* core, retro_environment_t environment) {
    entry<void (*)(retro_environment_t)>(core, "retro_set_environment")(environment);
    entry<void (*)(retro_video_refresh_t)>(core, "retro_set_video_refresh")(no_picture);
    entry<void (*)(retro_audio_sample_batch_t)>(core, "retro_set_audio_sample_batch")(no_sound);
    entry<void (*)(retro_input_poll_t)>(core, "retro_set_input_poll")(no_poll);
    entry<void (*)(retro_input_state_t)>(core, "retro_set_input_state")(no_input);
    entry<void (*)()>(core, "retro_init")();
    entry<bool (*)(const retro_game_info*)>(core, "retro_load_game")(nullptr);
}

inline void stop(void* core) {
    entry<void (*)()>(core, "retro_unload_game")();
    entry<void (*)()>(core, "retro_deinit")();
}

} // namespace silent_front_end
