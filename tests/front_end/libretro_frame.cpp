// libretro_frame CORE FRAMES PICTURE [PROGRAM [CONTENT]]: the smallest front
// end that shows a core's picture as a front end gets it. It loads CORE,
// sets the core's option mode13_program to PROGRAM (the core's default
// unless given or empty), loads CONTENT by its path (none unless given),
// calls retro_run FRAMES times and writes the
// picture of the last call to PICTURE as a binary PPM (320x200, 8 bits a
// channel). The core's log goes to standard error. Exit 0; 1 with a line
// saying why where the core cannot be loaded, refuses, shuts down early or
// shows no picture; 2 for a faulty command line.
#include "entry_points.h"
#include "load_core.h"

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

// The one picture size this front end takes: video_refresh drops any other, and write_ppm puts
// these numbers in the file's header.
constexpr unsigned width = 320, height = 200;

// Shared between main and the callbacks through one global, since libretro's callbacks carry no
// pointer of the caller's own.
struct Seen {
    const char* program = nullptr;
    bool xrgb = false;
    bool shut_down = false;
    std::vector<std::uint32_t> picture;
    // Counts only the pictures video_refresh accepted; main holds it against the number of
    // retro_run calls.
    unsigned pictures = 0;
};
Seen seen;

void log_line(retro_log_level, const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
}

// True tells the core that a command is handled. Whatever falls to the default is reported as
// unsupported, so the core must manage without it.
bool environment(unsigned command, void* data) {
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME:
    case RETRO_ENVIRONMENT_SET_VARIABLES:
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS:
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK: return true;
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        // Without PROGRAM, or for another key, false leaves the core to its own default.
        if (seen.program == nullptr || std::string_view(variable->key) != "mode13_program")
            return false;
        // The pointer is lent, not copied for the core: it points into argv, which lives as long
        // as the process.
        variable->value = seen.program;
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE: *static_cast<bool*>(data) = false; return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = log_line;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT:
        // Kept as well as answered: main checks it after load_game, because video_refresh reads
        // every pixel as a 32-bit word.
        seen.xrgb = *static_cast<const retro_pixel_format*>(data) == RETRO_PIXEL_FORMAT_XRGB8888;
        return seen.xrgb;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        std::fprintf(stderr, "message: %s\n", static_cast<const retro_message*>(data)->msg);
        return true;
    // Only noted here; main looks at it after each retro_run.
    case RETRO_ENVIRONMENT_SHUTDOWN: seen.shut_down = true; return true;
    default: return false;
    }
}

void video_refresh(const void* data, unsigned w, unsigned h, std::size_t pitch) {
    // The pitch is in bytes, so a row needs at least 320 * 4 = 1280. A refused picture is not
    // counted, which makes main fail at the end.
    if (data == nullptr || w != width || h != height || pitch < width * 4) return;
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (unsigned y = 0; y < height; ++y) {
        // Rows are stepped in bytes, since a pitch above 1280 leaves padding after each row that
        // must not reach the picture.
        const auto* row = reinterpret_cast<const std::uint32_t*>(bytes + y * pitch);
        std::copy(row, row + width, seen.picture.begin() + y * width);
    }
    ++seen.pictures;
}

void audio_sample(std::int16_t, std::int16_t) {}
std::size_t audio_batch(const std::int16_t*, std::size_t frames) {
    // Claims every frame as taken, so the core has no remainder to send again.
    return frames;
}
void input_poll() {}
std::int16_t input_state(unsigned, unsigned, unsigned, unsigned) {
    return 0;
}

bool write_ppm(const char* path) {
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    std::vector<unsigned char> rgb;
    rgb.reserve(seen.picture.size() * 3);
    // Each word is 0x00RRGGBB, and the cast keeps the low eight bits after the shift: 0x00FF8000
    // gives 255, 128, 0.
    for (const std::uint32_t word : seen.picture)
        for (const int shift : {16, 8, 0}) rgb.push_back(static_cast<unsigned char>(word >> shift));
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
    // fclose comes first in the condition so that it runs even after a short write; it also
    // reports data that could not be flushed.
    return std::fclose(file) == 0 && written;
}

int refuse(const std::string& why) {
    std::fprintf(stderr, "libretro_frame: %s\n", why.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    front_end::arguments_as_utf8(argc, argv);
    // Text that is no number gives 0, which the check below turns into the usage line.
    const long frames = argc >= 4 ? std::strtol(argv[2], nullptr, 10) : 0;
    if (argc < 4 || argc > 6 || frames < 1) {
        std::fprintf(stderr, "usage: libretro_frame CORE FRAMES PICTURE.ppm [PROGRAM [CONTENT]]\n");
        return 2;
    }
    // An empty PROGRAM keeps the core's default, so that CONTENT can be given without naming a
    // program.
    if (argc >= 5 && *argv[4] != '\0') seen.program = argv[4];
    // Sized before the core can call back: video_refresh copies into it by position and never
    // grows it.
    seen.picture.assign(width * height, 0);

    std::string error;
    void* file = front_end::load_core(argv[1], error);
    if (file == nullptr) return refuse("cannot load " + std::string(argv[1]) + ": " + error);
    front_end::EntryPoints core;
    const std::string missing = front_end::bind(
        core, [&](const char* name) { return front_end::find_in_core(file, name); });
    if (!missing.empty()) return refuse(std::string(argv[1]) + " does not export " + missing);
    if (core.api_version() != RETRO_API_VERSION) return refuse("not libretro's version of the API");

    // The environment goes in before init, as libretro requires, and the other callbacks before
    // anything can draw or ask for input.
    core.set_environment(environment);
    core.set_video_refresh(video_refresh);
    core.set_audio_sample(audio_sample);
    core.set_audio_sample_batch(audio_batch);
    core.set_input_poll(input_poll);
    core.set_input_state(input_state);
    core.init();
    // Only the path is filled in; the core has to read the file itself. Without CONTENT, load_game
    // gets a null pointer instead of this struct.
    const retro_game_info content{argc == 6 ? argv[5] : nullptr, nullptr, 0, nullptr};
    if (!core.load_game(argc == 6 ? &content : nullptr)) return refuse("the core would not start");
    if (!seen.xrgb) return refuse("the core asked for no XRGB8888 pictures");
    for (long n = 1; n <= frames; ++n) {
        core.run();
        if (seen.shut_down) return refuse("the core shut down at frame " + std::to_string(n));
    }
    core.unload_game();
    core.deinit();
    // One picture is due for each call, so that the one written is the last call's: 4 pictures in
    // 5 frames is a failure.
    if (seen.pictures != static_cast<unsigned>(frames))
        return refuse(std::to_string(seen.pictures) + " pictures in " + std::to_string(frames) +
                      " frames");
    if (!write_ppm(argv[3])) return refuse(std::string("cannot write ") + argv[3]);
    return 0;
}
