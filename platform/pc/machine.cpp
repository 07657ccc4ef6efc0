#include "machine.h"

#include "command_line.h"
#include "console.h"
#include "display.h"
#include "host.h"
#include "keyboard.h"
#include "random.h"
#include "recorder.h"
#include "retrace_clock.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <ctime>
#include <memory>

namespace pc::machine {

namespace {

Settings the_settings;
bool started = false;

std::unique_ptr<Display> display;
std::unique_ptr<Recorder> recorder;
Pace pace = Pace::real;

std::uint64_t mode_start_ns = 0;
std::uint32_t retrace = 0;
std::size_t next_scripted_key = 0;
// Set when a retrace begins: the picture of that refresh is shown once the
// program has drawn it, at its next wait, key test or mode switch.
bool picture_pending = false;
bool shutting_down = false;

volatile std::sig_atomic_t interrupts = 0;
volatile std::sig_atomic_t termination_signal = 0;
std::sig_atomic_t interrupts_taken = 0;

extern "C" void on_interrupt(int) {
    interrupts = interrupts + 1;
}
extern "C" void on_termination(int signal) {
    termination_signal = signal;
}

// Text for the text screen written while the display had the terminal.
std::array<char, 4096> held_text;
std::size_t held_text_size = 0;

void flush_held_text() {
    host::write_text({held_text.data(), held_text_size});
    held_text_size = 0;
}

[[noreturn]] void refuse(const std::string& line) {
    host::write_error(line);
    host::end(exit_bad_setting);
}

void install_signal_handlers() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = on_interrupt;
    sigaction(SIGINT, &action, nullptr);
    action.sa_handler = on_termination;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGHUP, &action, nullptr);
}

void start() {
    started = true;
    if (std::string error = read_settings(the_settings); !error.empty()) refuse(error);
    std::string refusal;
    recorder = host::open_recorder(the_settings, refusal);
    if (!refusal.empty()) refuse(refusal);
    if (host::catches_signals()) install_signal_handlers();
    mode_start_ns = monotonic_ns();
    while (next_scripted_key < the_settings.keys.size() &&
           the_settings.keys[next_scripted_key].retrace == 0) {
        const ScriptedKey& k = the_settings.keys[next_scripted_key++];
        k.ctrl_break ? type_ctrl_break() : type_key(k.key);
    }
}

void type_scripted_keys() {
    const auto& keys = settings().keys;
    while (next_scripted_key < keys.size() && keys[next_scripted_key].retrace <= retrace) {
        const ScriptedKey& k = keys[next_scripted_key++];
        k.ctrl_break ? type_ctrl_break() : type_key(k.key);
    }
}

void take_signals() {
    if (interrupts != interrupts_taken) {
        interrupts_taken = interrupts;
        type_ctrl_break();
    }
    if (termination_signal != 0) end_program(128 + termination_signal);
}

void show_pending_picture() {
    if (!picture_pending) return;
    picture_pending = false;
    Picture picture{framebuffer, dac_palette()};
    if (display) display->present(picture);
    if (recorder) {
        std::string error;
        if (!recorder->write(picture, error)) {
            recorder.reset();
            host::write_error("VGA_RECORD: " + error);
            end_program(exit_bad_setting);
        }
    }
}

// Lets one retrace pass: at its time with real pace, at once otherwise.
void next_retrace() {
    host::before_retrace(retrace, pace);
    if (pace == Pace::real) {
        std::uint64_t now = monotonic_ns() - mode_start_ns;
        std::uint64_t k = retrace_at_ns(now) + 1;
        std::uint64_t target = mode_start_ns + retrace_start_ns(k);
        while (monotonic_ns() < target && termination_signal == 0) sleep_until_ns(target);
        retrace = static_cast<std::uint32_t>(k);
    } else {
        ++retrace;
    }
    type_scripted_keys();
    if (display) display->poll();
    take_signals();
}

} // namespace

const Settings& settings() {
    if (!started) start();
    return the_settings;
}

void before_mode_change() {
    settings();
    show_pending_picture();
}

void open_display() {
    const Settings& s = settings();
    std::string refusal;
    display = host::open_display(s, refusal);
    if (!refusal.empty()) refuse(refusal);
    pace = host::pace(s);
    mode_start_ns = monotonic_ns();
    retrace = 0;
    picture_pending = false;
}

void close_display() {
    display.reset();
    flush_held_text();
}

void wait_retrace() {
    settings();
    show_pending_picture();
    take_signals();
    next_retrace();
    picture_pending = display != nullptr;
}

std::uint32_t retrace_count() {
    return retrace;
}

void poll() {
    settings();
    show_pending_picture();
    if (display) display->poll();
    take_signals();
}

void idle() {
    settings();
    show_pending_picture();
    bool script_left = next_scripted_key < the_settings.keys.size();
    // Nothing can type a key any more but a signal: wait for one, where the
    // build may block.
    if (pace == Pace::none && !script_left &&
        (!display || the_settings.display == DisplayKind::none) && host::wait_for_signal()) {
        take_signals();
        return;
    }
    next_retrace();
}

TimeOfDay time_of_day() {
    if (settings().clock) return *the_settings.clock;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    std::tm local{};
    localtime_r(&now.tv_sec, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(now.tv_nsec / 10'000'000)};
}

void shut_down() {
    if (shutting_down) return;
    shutting_down = true;
    show_pending_picture();
    if (recorder) {
        std::string error;
        if (!recorder->finish(error)) host::write_error("VGA_RECORD: " + error);
        recorder.reset();
    }
    display.reset();
    flush_held_text();
}

void power_on() {
    if (started) shut_down();
    the_settings = Settings{};
    started = false;
    display.reset();
    recorder.reset();
    pace = Pace::real;
    mode_start_ns = 0;
    retrace = 0;
    next_scripted_key = 0;
    picture_pending = false;
    shutting_down = false;
    interrupts_taken = interrupts;
    held_text_size = 0;
    reset_vga();
    clear_keyboard();
    set_random_seed(0);
    set_command_line(0, nullptr);
}

bool text_screen_hidden() {
    return display && display->owns_terminal();
}

void hold_text(std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), held_text.size() - held_text_size);
    std::copy_n(bytes.data(), n, held_text.data() + held_text_size);
    held_text_size += n;
}

} // namespace pc::machine
