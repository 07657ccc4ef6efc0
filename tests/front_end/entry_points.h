// The libretro interface as a front end sees a core: its entry points,
// looked up by name in the file the front end loaded. The tests' front ends
// share it: the core test's and libretro_frame, built for each system.
#pragma once

#include <libretro.h>

#include <cstddef>
#include <string>
#include <type_traits>

namespace front_end {

struct EntryPoints {
    void (*set_environment)(retro_environment_t) = nullptr;
    void (*set_video_refresh)(retro_video_refresh_t) = nullptr;
    void (*set_audio_sample)(retro_audio_sample_t) = nullptr;
    void (*set_audio_sample_batch)(retro_audio_sample_batch_t) = nullptr;
    void (*set_input_poll)(retro_input_poll_t) = nullptr;
    void (*set_input_state)(retro_input_state_t) = nullptr;
    void (*init)() = nullptr;
    void (*deinit)() = nullptr;
    unsigned (*api_version)() = nullptr;
    void (*get_system_info)(retro_system_info*) = nullptr;
    void (*get_system_av_info)(retro_system_av_info*) = nullptr;
    bool (*load_game)(const retro_game_info*) = nullptr;
    void (*unload_game)() = nullptr;
    void (*run)() = nullptr;
    void (*reset)() = nullptr;
    std::size_t (*serialize_size)() = nullptr;
    bool (*serialize)(void*, std::size_t) = nullptr;
};

// Fills `entry` through `find` (a name to its address, or null): "" when
// every one is there, else the names of those missing.
template<typename Find>
std::string bind(EntryPoints& entry, Find find) {
    std::string missing;
    const auto one = [&](auto& f, const char* name) {
        f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(find(name));
        if (f == nullptr) missing += std::string(missing.empty() ? "" : ", ") + name;
    };
    one(entry.set_environment, "retro_set_environment");
    one(entry.set_video_refresh, "retro_set_video_refresh");
    one(entry.set_audio_sample, "retro_set_audio_sample");
    one(entry.set_audio_sample_batch, "retro_set_audio_sample_batch");
    one(entry.set_input_poll, "retro_set_input_poll");
    one(entry.set_input_state, "retro_set_input_state");
    one(entry.init, "retro_init");
    one(entry.deinit, "retro_deinit");
    one(entry.api_version, "retro_api_version");
    one(entry.get_system_info, "retro_get_system_info");
    one(entry.get_system_av_info, "retro_get_system_av_info");
    one(entry.load_game, "retro_load_game");
    one(entry.unload_game, "retro_unload_game");
    one(entry.run, "retro_run");
    one(entry.reset, "retro_reset");
    one(entry.serialize_size, "retro_serialize_size");
    one(entry.serialize, "retro_serialize");
    return missing;
}

} // namespace front_end
