// The libretro core: the front end shows the pictures, paces the retraces
// and calls once a frame; the program runs on its own stack and hands control
// back as each retrace after its first is due. Its end returns to the core,
// which keeps what it wrote for the front end's message and log.
//
// A session runs from the first start to stop(): every program started in it
// after the first records under a numbered name of its own, so that a reset
// never replaces or mixes into the recording of the run before it.
#include "hosted_program.h"

#include "command_line.h"
#include "display_libretro.h"
#include "displays.h"
#include "host.h"
#include "program_context.h"
#include "recorders.h"
#include "reset.h"
#include "system.h"

#include <algorithm>
#include <array>
#include <filesystem>

namespace pc {

namespace {

// The session and the program running in it.
struct LibretroHostState {
    // Folders as descriptors: the program's, where its relative paths
    // resolve, and the front end's, which is current whenever the front end runs.
    int program_folder = -1;
    int front_end_folder = -1;
    std::string front_end_path;
    // Recordings made in this session: the next one's number.
    unsigned next_recording = 1;
    bool retrace_seen = false; // since the program started
    int exit_code = 0;
    // What the program wrote, for the front end's message and log.
    std::array<char, 2048> words{};
    std::size_t words_size = 0;
};

LibretroHostState session;

void keep_words(std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), session.words.size() - session.words_size);
    std::copy_n(bytes.data(), n, session.words.data() + session.words_size);
    session.words_size += n;
}

void close_folder(int& fd) {
    system::close_folder(fd);
    fd = -1;
}

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    if (settings.display == DisplayKind::terminal)
        return Refusal{"VGA_DISPLAY: a core has no terminal"};
    if (settings.display == DisplayKind::none) return open_headless_display();
    return open_libretro_display();
}

// A relative path names a place in the folder the front end was started
// from, not in the program's data folder. The session's first recording
// takes the name as given; each later one the first numbered name from the
// next number on that names nothing yet.
Outcome<std::unique_ptr<Recorder>> open_recorder(const Settings& settings) {
    if (settings.record == RecordKind::off) return nullptr;
    std::string path = settings.record_path;
    if (!path.empty() && std::filesystem::path(path).is_relative() &&
        !session.front_end_path.empty())
        path = session.front_end_path + "/" + path;
    if (session.next_recording > 1) {
        std::error_code error;
        std::string numbered;
        do
            numbered = hosted::numbered_recording(path, settings.record == RecordKind::png_folder,
                                                  session.next_recording++);
        while (std::filesystem::exists(std::filesystem::symlink_status(numbered, error)));
        path = numbered;
    } else {
        ++session.next_recording;
    }
    return open_recording(settings.record, path);
}

// The front end takes its own screenshots (its hotkey); the core's keys
// never ask for one.
Outcome<std::string> keep_screenshot(const Picture&, const std::string&, const Settings&) {
    return Refusal{"the front end saves its picture itself"};
}

// The front end calls once a retrace; the machine never waits for one.
Pace pace(const Settings&) {
    return Pace::none;
}

Outcome<Capture> open_capture(RecordKind, const std::string&, const Settings&) {
    return Refusal{"the front end records itself"};
}

bool switch_program(int) {
    return false;
}

bool wait_for_signal() {
    return false;
}

// The retrace that began in this frame's call was the last of it.
void before_retrace(std::uint32_t, Pace) {
    if (session.retrace_seen) context::yield_to_host();
    session.retrace_seen = true;
}

// The front end's signals are its own.
bool catches_signals() {
    return false;
}

void write_text(std::string_view bytes) {
    keep_words(bytes);
}

void write_error(std::string_view line) {
    keep_words(line);
    keep_words("\n");
}

void end(int code) {
    session.exit_code = code;
    context::finish_program();
}

constexpr Host libretro_host{
    .open_display = open_display,
    .open_recorder = open_recorder,
    .keep_screenshot = keep_screenshot,
    .open_capture = open_capture,
    .switch_program = switch_program,
    .pace = pace,
    .wait_for_signal = wait_for_signal,
    .before_retrace = before_retrace,
    .catches_signals = catches_signals,
    .write_text = write_text,
    .write_error = write_error,
    .end = end,
};

} // namespace

namespace hosted {

std::string numbered_recording(const std::string& path, bool folder, unsigned n) {
    const std::string suffix = "-" + std::to_string(n);
    if (folder) {
        // "/" alone has no name: the folder is made in it.
        const std::size_t end =
            std::max<std::size_t>(path.find_last_not_of('/') + 1, path.starts_with('/'));
        return path.substr(0, end) + suffix + path.substr(end);
    }
    const std::size_t name = path.find_last_of('/') + 1; // 0 without a slash
    const std::size_t dot = path.find_last_of('.');
    if (dot == std::string::npos || dot <= name) return path + suffix;
    return path.substr(0, dot) + suffix + path.substr(dot);
}

namespace {

// The last program's state gone, the PC at power-on; the front end's frame
// blank. A program forgotten at a retrace holds nothing on its stack that
// needs freeing.
void power_on_everything() {
    if (context::program_suspended()) context::forget_program();
    reset_machine();
    clear_libretro_frame();
}

} // namespace

void start(Entry entry, int argc, char** argv, const std::string& folder) {
    set_host(libretro_host);
    power_on_everything();
    set_command_line(argc, argv);
    session.retrace_seen = false;
    session.exit_code = 0;
    session.words_size = 0;
    close_folder(session.program_folder);
    close_folder(session.front_end_folder);
    // The process has one current folder: the program's while it runs, the
    // front end's otherwise. One that cannot be entered leaves the current
    // one, where a program reports its files missing as anywhere else.
    session.program_folder = system::open_folder(folder.c_str());
    session.front_end_folder = system::open_folder(".");
    std::error_code error;
    const std::u8string here = std::filesystem::current_path(error).generic_u8string();
    session.front_end_path.assign(here.begin(), here.end());
    context::start_program(entry);
}

bool run_retrace() {
    if (!context::program_suspended()) return false;
    system::enter_folder(session.program_folder);
    const bool yielded = context::resume_program();
    system::enter_folder(session.front_end_folder);
    return yielded;
}

void stop() {
    if (context::program_suspended()) power_on_everything();
    session.next_recording = 1;
}

bool running() {
    return context::program_suspended();
}

int exit_code() {
    return session.exit_code;
}

std::string_view last_words() {
    return {session.words.data(), session.words_size};
}

} // namespace hosted

} // namespace pc
