// The libretro core: the front end shows the pictures, paces the retraces
// and calls once a frame; the program runs on its own stack and hands control
// back as each retrace after its first is due. Its end returns to the core,
// which keeps what it wrote for the front end's message and log.
//
// A session runs from the first start to stop(): every program started in it
// after the first records under a numbered name of its own, so that a reset
// never replaces or mixes into the recording of the run before it.
#include "host.h"
#include "hosted_program.h"

#include "command_line.h"
#include "display_libretro.h"
#include "displays.h"
#include "program_context.h"
#include "recorders.h"
#include "reset.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <filesystem>
#include <unistd.h>

namespace pc {

namespace {

// Folders as descriptors: the program's, where its relative paths resolve,
// and the front end's, which is current whenever the front end runs.
int program_folder = -1;
int front_end_folder = -1;
std::string front_end_path;

// Recordings made in this session: the next one's number.
unsigned next_recording = 1;

bool retrace_seen = false; // since the program started
int the_exit_code = 0;
std::array<char, 2048> words{};
std::size_t words_size = 0;

void keep_words(std::string_view bytes) {
    const std::size_t n = std::min(bytes.size(), words.size() - words_size);
    std::copy_n(bytes.data(), n, words.data() + words_size);
    words_size += n;
}

void close_folder(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

int open_folder(const char* path) {
    return ::open(path, O_PATH | O_DIRECTORY | O_CLOEXEC);
}

// The process has one current folder: the program's while it runs, the
// front end's otherwise. One that cannot be entered leaves the current one,
// where a program reports its files missing as anywhere else.
bool enter_folder(int fd) {
    return fd >= 0 && ::fchdir(fd) == 0;
}

} // namespace

namespace host {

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
    if (!path.empty() && path.front() != '/' && !front_end_path.empty())
        path = front_end_path + "/" + path;
    if (next_recording > 1) {
        std::error_code error;
        std::string numbered;
        do
            numbered = hosted::numbered_recording(path, settings.record == RecordKind::png_folder,
                                                  next_recording++);
        while (std::filesystem::exists(std::filesystem::symlink_status(numbered, error)));
        path = numbered;
    } else {
        ++next_recording;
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
    if (retrace_seen) yield_to_host();
    retrace_seen = true;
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
    the_exit_code = code;
    finish_program();
}

} // namespace host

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
    if (host::program_suspended()) host::forget_program();
    reset_machine();
    clear_libretro_frame();
}

} // namespace

void start(Entry entry, int argc, char** argv, const std::string& folder) {
    power_on_everything();
    set_command_line(argc, argv);
    retrace_seen = false;
    the_exit_code = 0;
    words_size = 0;
    close_folder(program_folder);
    close_folder(front_end_folder);
    program_folder = open_folder(folder.c_str());
    front_end_folder = open_folder(".");
    std::array<char, 4096> here{};
    front_end_path = ::getcwd(here.data(), here.size()) != nullptr ? here.data() : "";
    host::start_program(entry);
}

bool run_retrace() {
    if (!host::program_suspended()) return false;
    enter_folder(program_folder);
    const bool yielded = host::resume_program();
    enter_folder(front_end_folder);
    return yielded;
}

void stop() {
    if (host::program_suspended()) power_on_everything();
    next_recording = 1;
}

bool running() {
    return host::program_suspended();
}

int exit_code() {
    return the_exit_code;
}

std::string_view last_words() {
    return {words.data(), words_size};
}

} // namespace hosted

} // namespace pc
