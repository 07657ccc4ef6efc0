// A libretro core of the programs core_programs.h lists: the registry's
// eight, or a project's one effect. With more than one, the core option
// mode13_program picks the program (changing it starts that program
// afresh); a file loaded as content runs with the program the option names
// where that one takes a file, else with the first that does. Every
// retro_run passes exactly one retrace of the program, whose picture it
// hands to the front end; the program's end shuts the core down with what it
// wrote as the message.
// Before a game is loaded (with or without content) retro_run does nothing.
#include "core_files.h"
#include "core_programs.h"
#include "display_libretro.h"
#include "escaped.h"
#include "hosted_program.h"

#include <libretro.h>

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <string>
#include <string_view>

namespace {

using core::programs;
// The option's values end with an empty one.
constexpr std::size_t most_options = RETRO_NUM_CORE_OPTION_VALUES_MAX - 1;
bool takes_content() {
    return core::content_program < programs.size();
}
// The program a loaded file runs with: the option's, where it takes a file,
// else the first that does.
std::size_t content_runner(std::size_t option) {
    return programs[option].takes_file ? option : core::content_program;
}
constexpr const char* option_key = "mode13_program";

// The VGA's refresh: 25.175 MHz over 800 x 449 pixel clocks.
constexpr double frames_per_second = 25'175'000.0 / 359'200.0;
// Silence at 48 kHz: frame n ends at sample n * 48000 * 359200 / 25175000,
// counted exactly so that the sample count never drifts from the frames.
constexpr std::uint64_t sample_rate = 48'000;
constexpr std::uint64_t samples_num =
    sample_rate * 359'200 / std::gcd(sample_rate * 359'200, 25'175'000);
constexpr std::uint64_t samples_den = 25'175'000 / std::gcd(sample_rate * 359'200, 25'175'000);
constexpr std::size_t most_samples_a_frame = samples_num / samples_den + 1;
constexpr std::array<std::int16_t, 2 * most_samples_a_frame> silence{};

retro_environment_t environment = nullptr;
retro_video_refresh_t show_frame = nullptr;
retro_audio_sample_batch_t play_samples = nullptr;
retro_input_poll_t poll_input = nullptr;
retro_input_state_t input_state = nullptr;
retro_log_printf_t log_line = nullptr;

// The core between the front end's calls: the content, the program running
// and what the front end was last told. The option's declaration and the
// message shown are kept here too, since the front end holds on to them.
struct CoreState {
    // The point file loaded as content, if any, open for the whole session
    // (core_files.h): the name spin3d opens it by.
    std::string content_name;
    std::string data_folder; // the programs' current folder
    bool loaded = false;     // a game (or none) loaded: retro_run runs
    std::size_t running_program = core::default_program;
    std::size_t option_program = core::default_program; // the option's value as last read
    std::uint64_t frames_shown = 0;
    bool start_held = false, a_held = false;
    bool shutting_down = false;
    // The program's command line: its name and the content's path, as main
    // gets them.
    std::array<std::string, 2> arguments;
    std::array<char*, 3> argv{};
    // The option as declared (the newest form, or the oldest), and its labels.
    std::array<retro_core_option_v2_definition, 2> definitions{};
    std::array<std::string, most_options> labels;
    retro_core_options_v2 options{};
    std::string values;
    std::array<retro_variable, 2> variables{};
    // The message on the front end's screen.
    std::string message;
};

CoreState core_state;

template<typename... Args>
void log(retro_log_level level, const char* format, Args... args) {
    if (log_line != nullptr)
        log_line(level, format, args...);
    else
        std::fprintf(stderr, format, args...);
}

void keyboard_event(bool down, unsigned keycode, std::uint32_t, std::uint16_t modifiers) {
    pc::libretro_key_event(down, keycode, modifiers);
}

// The option, in the form of the front end's newest interface it has; a
// core of one program has none.
void declare_option() {
    if (programs.size() < 2) return;
    const std::size_t offered = std::min(programs.size(), most_options);
    const char* const default_name = programs[core::default_program].name;
    retro_core_option_v2_definition& d = core_state.definitions[0];
    d.key = option_key;
    d.desc = "Program";
    d.info = "Which program runs. Changing it starts that program afresh.";
    for (std::size_t i = 0; i < offered; ++i) {
        core_state.labels[i] = std::string(programs[i].name) + ": " + programs[i].description;
        d.values[i] = {programs[i].name, core_state.labels[i].c_str()};
    }
    d.default_value = default_name;
    core_state.options = {nullptr, core_state.definitions.data()};

    unsigned version = 0;
    if (environment(RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION, &version) && version >= 2 &&
        environment(RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2, &core_state.options))
        return;
    // The oldest form: a description, then the values, the default first.
    core_state.values = "Program; " + std::string(default_name);
    for (std::size_t i = 0; i < offered; ++i)
        if (i != core::default_program) core_state.values += std::string("|") + programs[i].name;
    core_state.variables = {{{option_key, core_state.values.c_str()}, {nullptr, nullptr}}};
    environment(RETRO_ENVIRONMENT_SET_VARIABLES, core_state.variables.data());
}

std::size_t chosen_program() {
    retro_variable variable{option_key, nullptr};
    if (programs.size() < 2 || !environment(RETRO_ENVIRONMENT_GET_VARIABLE, &variable) ||
        variable.value == nullptr)
        return core::default_program;
    for (std::size_t i = 0; i < programs.size(); ++i)
        if (std::string_view(programs[i].name) == variable.value) return i;
    return core::default_program;
}

// Paths as UTF-8 text, the front end's and the programs' own.
std::filesystem::path path_of(std::string_view utf8) {
    return std::u8string_view(reinterpret_cast<const char8_t*>(utf8.data()), utf8.size());
}
std::string text_of(const std::filesystem::path& path) {
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
}

// The folder the programs find VGA256.BGI and KOCKA5.PT3 in: mode13/ in the
// front end's system folder if there is one, else the core's own folder if
// it holds them (a build's bin/), else the data folder installed with it.
std::string find_data_folder() {
    namespace fs = std::filesystem;
    std::error_code error;
    const char* system = nullptr;
    if (environment(RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY, &system) && system != nullptr &&
        *system != '\0') {
        const fs::path own = path_of(system) / "mode13";
        if (fs::is_directory(own, error)) return text_of(own);
    }
    const std::string own_file = core::own_file();
    const fs::path core_folder = own_file.empty() ? fs::path(".") : path_of(own_file).parent_path();
    if (fs::exists(core_folder / "VGA256.BGI", error)) return text_of(core_folder);
    const fs::path installed = core_folder / MODE13_DATA_FROM_CORE;
    if (fs::is_directory(installed, error)) return text_of(fs::weakly_canonical(installed, error));
    return text_of(core_folder);
}

void start(std::size_t program) {
    core_state.running_program = program;
    int argc = 1;
    core_state.arguments[0] = programs[program].name;
    core_state.argv[0] = core_state.arguments[0].data();
    if (programs[program].takes_file && !core_state.content_name.empty()) {
        core_state.arguments[1] = core_state.content_name;
        core_state.argv[argc++] = core_state.arguments[1].data();
    }
    core_state.argv[static_cast<std::size_t>(argc)] = nullptr;
    pc::hosted::start(programs[program].entry, argc, core_state.argv.data(),
                      core_state.data_folder);
}

void close_content() {
    core::close_content();
    core_state.content_name.clear();
}

// Opens the content at `path` (relative to the front end's folder), or says
// why not.
std::string open_content(const char* path) {
    const std::string why = core::open_content(path, core_state.content_name);
    return why.empty() ? why : "cannot load '" + pc::escaped(path) + "': " + why;
}

// The program ended, its recording finished, the content closed: nothing
// runs until a game is core_state.loaded again.
void end_session() {
    pc::hosted::stop();
    close_content();
    core_state.loaded = false;
}

// What the program wrote, as one line: line ends and other control bytes
// become single spaces, none at either end.
std::string one_line(std::string_view text) {
    std::string line;
    for (const char c : text) {
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        if (!control)
            line += c;
        else if (!line.empty() && line.back() != ' ')
            line += ' ';
    }
    while (!line.empty() && line.back() == ' ') line.pop_back();
    return line;
}

// On the front end's screen for four seconds; it keeps the text until then.
void show_message(const std::string& text) {
    core_state.message = text;
    retro_message shown{core_state.message.c_str(), 4 * 70};
    environment(RETRO_ENVIRONMENT_SET_MESSAGE, &shown);
}

// The program is over: what it wrote goes to the log and the screen, then the
// front end is asked to shut the core down.
void report_end() {
    const char* name = programs[core_state.running_program].name;
    const int code = pc::hosted::exit_code();
    const std::string words = one_line(pc::hosted::last_words());
    log(code == 0 ? RETRO_LOG_INFO : RETRO_LOG_ERROR, "%s ended with exit code %d%s%s\n", name,
        code, words.empty() ? "" : ": ", words.c_str());
    if (!words.empty()) show_message(std::string(name) + ": " + words);
    core_state.shutting_down = true;
    environment(RETRO_ENVIRONMENT_SHUTDOWN, nullptr);
}

// A gamepad's Start or A types Enter, once a press.
void read_gamepad() {
    const bool start = input_state(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START) != 0;
    const bool a = input_state(0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A) != 0;
    if ((start && !core_state.start_held) || (a && !core_state.a_held))
        pc::libretro_key_event(true, RETROK_RETURN, 0);
    core_state.start_held = start;
    core_state.a_held = a;
}

void play_silence() {
    const std::uint64_t begin = core_state.frames_shown * samples_num / samples_den;
    const std::uint64_t end = (core_state.frames_shown + 1) * samples_num / samples_den;
    ++core_state.frames_shown;
    play_samples(silence.data(), static_cast<std::size_t>(end - begin));
}

} // namespace

extern "C" {

RETRO_API unsigned retro_api_version() {
    return RETRO_API_VERSION;
}

RETRO_API void retro_set_environment(retro_environment_t callback) {
    environment = callback;
    bool no_game = true;
    environment(RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME, &no_game);
    declare_option();
}

RETRO_API void retro_set_video_refresh(retro_video_refresh_t callback) {
    show_frame = callback;
}
RETRO_API void retro_set_audio_sample(retro_audio_sample_t) {}
RETRO_API void retro_set_audio_sample_batch(retro_audio_sample_batch_t callback) {
    play_samples = callback;
}
RETRO_API void retro_set_input_poll(retro_input_poll_t callback) {
    poll_input = callback;
}
RETRO_API void retro_set_input_state(retro_input_state_t callback) {
    input_state = callback;
}

RETRO_API void retro_init() {
    retro_log_callback logging{};
    log_line = environment(RETRO_ENVIRONMENT_GET_LOG_INTERFACE, &logging) ? logging.log : nullptr;
}

RETRO_API void retro_deinit() {
    end_session();
}

RETRO_API void retro_get_system_info(retro_system_info* info) {
    *info = {};
    info->library_name = core::library_name;
    info->library_version = MODE13_VERSION;
    info->valid_extensions = takes_content() ? "pt3" : "";
    // spin3d opens the point file by its path.
    info->need_fullpath = true;
}

RETRO_API void retro_get_system_av_info(retro_system_av_info* info) {
    *info = {};
    info->geometry = {pc::screen_width, pc::screen_height, pc::screen_width, pc::screen_height,
                      4.0f / 3.0f};
    info->timing = {frames_per_second, static_cast<double>(sample_rate)};
}

RETRO_API void retro_set_controller_port_device(unsigned, unsigned) {}

RETRO_API bool retro_load_game(const retro_game_info* game) {
    retro_pixel_format format = RETRO_PIXEL_FORMAT_XRGB8888;
    if (!environment(RETRO_ENVIRONMENT_SET_PIXEL_FORMAT, &format)) {
        log(RETRO_LOG_ERROR, "the front end cannot show XRGB8888 pictures\n");
        return false;
    }
    static std::array<retro_input_descriptor, 3> descriptors{{
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_START, "Enter"},
        {0, RETRO_DEVICE_JOYPAD, 0, RETRO_DEVICE_ID_JOYPAD_A, "Enter"},
        {0, 0, 0, 0, nullptr},
    }};
    environment(RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS, descriptors.data());
    retro_keyboard_callback keyboard{keyboard_event};
    environment(RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK, &keyboard);

    close_content();
    if (game != nullptr && game->path != nullptr) {
        const std::string refusal =
            takes_content() ? open_content(game->path)
                            : "cannot load '" + pc::escaped(game->path) + "': it takes no content";
        if (!refusal.empty()) {
            const std::size_t by = takes_content() ? core::content_program : core::default_program;
            const std::string message = std::string(programs[by].name) + ": " + refusal;
            log(RETRO_LOG_ERROR, "%s\n", message.c_str());
            show_message(message);
            return false;
        }
    }
    core_state.data_folder = find_data_folder();
    log(RETRO_LOG_INFO, "data files from %s\n", core_state.data_folder.c_str());
    core_state.frames_shown = 0;
    core_state.start_held = core_state.a_held = false;
    core_state.shutting_down = false;
    core_state.option_program = chosen_program();
    start(core_state.content_name.empty() ? core_state.option_program
                                          : content_runner(core_state.option_program));
    core_state.loaded = true;
    return true;
}

RETRO_API bool retro_load_game_special(unsigned, const retro_game_info*, std::size_t) {
    return false;
}

RETRO_API void retro_unload_game() {
    end_session();
}

RETRO_API void retro_reset() {
    if (!core_state.loaded) return;
    start(core_state.running_program);
    core_state.shutting_down = false;
}

RETRO_API void retro_run() {
    if (!core_state.loaded) return;
    poll_input();
    bool updated = false;
    if (environment(RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE, &updated) && updated &&
        chosen_program() != core_state.option_program) {
        core_state.option_program = chosen_program();
        start(core_state.option_program);
        core_state.shutting_down = false;
    }
    read_gamepad();
    if (!core_state.shutting_down && !pc::hosted::run_retrace()) report_end();
    show_frame(pc::libretro_frame().data(), pc::screen_width, pc::screen_height,
               pc::screen_width * sizeof(std::uint32_t));
    play_silence();
}

// Save states are not offered: a program's state is its stack.
RETRO_API std::size_t retro_serialize_size() {
    return 0;
}
RETRO_API bool retro_serialize(void*, std::size_t) {
    return false;
}
RETRO_API bool retro_unserialize(const void*, std::size_t) {
    return false;
}

RETRO_API void retro_cheat_reset() {}
RETRO_API void retro_cheat_set(unsigned, bool, const char*) {}

RETRO_API unsigned retro_get_region() {
    return RETRO_REGION_NTSC;
}
RETRO_API void* retro_get_memory_data(unsigned) {
    return nullptr;
}
RETRO_API std::size_t retro_get_memory_size(unsigned) {
    return 0;
}

} // extern "C"
