#include "machine.h"

#include "console.h"
#include "display.h"
#include "escaped.h"
#include "host.h"
#include "keyboard.h"
#include "recorder.h"
#include "reset.h"
#include "retrace_clock.h"
#include "screenshot.h"
#include "system.h"
#include "watchdog.h"

#include <algorithm>
#include <array>
#include <csignal>
#include <memory>
#include <optional>
#include <string>

namespace pc::machine {

namespace {

// Everything the machine holds between calls. A value-initialised
// MachineState is the machine before its start: no settings read, no display,
// no recording, retrace 0.
struct MachineState {
    Settings settings;
    bool started = false;

    std::unique_ptr<Display> display;
    std::unique_ptr<Recorder> recorder;
    Pace pace = Pace::real;

    // A capture (Ctrl+Shift+F5): its file, the first retrace it takes and,
    // once stopped, the last; retraces counted as the recording counts them.
    std::unique_ptr<Recorder> capture;
    std::string capture_path;
    std::uint64_t capture_first = 0;
    std::optional<std::uint64_t> capture_last;
    // Its last picture taken: finished once its encoder is through.
    bool capture_ending = false;
    bool capture_recorded = false;

    std::uint64_t mode_start_ns = 0;
    std::uint32_t retrace = 0;
    // Retraces of the modes 0x13 closed before: a recording's clock runs on.
    std::uint64_t retraces_before = 0;
    std::size_t next_scripted_key = 0;
    // Set when a retrace begins: the picture of that refresh is shown once the
    // program has drawn it, at its next wait, key test or mode switch.
    bool picture_pending = false;
    bool picture_recorded = false;
    bool shutting_down = false;

    // For VGA_STATS: pictures shown, pictures whose showing ended after the
    // next retrace had begun, and retraces missed.
    std::uint64_t pictures_shown = 0, shown_late = 0, retraces_missed = 0;

    // Text for the text screen written while the display had the terminal.
    std::array<char, 4096> held_text{};
    std::size_t held_text_size = 0;
};

MachineState state;

// The signals, kept apart from the machine's state: a reset never touches
// them, so that one that came and was not yet taken is the next program's,
// however late in the reset it came.
struct Signals {
    // Written by the signal handlers.
    volatile std::sig_atomic_t interrupts = 0;
    volatile std::sig_atomic_t termination_signal = 0;
    std::sig_atomic_t interrupts_taken = 0;
    // The last one taken typed a Ctrl-Break, which the program may not
    // have read yet.
    bool break_typed = false;
};

Signals signals;

extern "C" void on_interrupt(int) {
    signals.interrupts = signals.interrupts + 1;
}
extern "C" void on_termination(int signal) {
    signals.termination_signal = signal;
    watchdog::wake(signal);
}

void flush_held_text() {
    host().write_text({state.held_text.data(), state.held_text_size});
    state.held_text_size = 0;
}

[[noreturn]] void refuse(const std::string& line) {
    host().write_error(escaped(line));
    end_through_host(exit_bad_setting);
}

void type_scripted(const ScriptedKey& k) {
    switch (k.kind) {
    case ScriptedKey::Kind::key: type_key(k.key); break;
    case ScriptedKey::Kind::ctrl_break: type_ctrl_break(); break;
    case ScriptedKey::Kind::pause: press_pause(); break;
    }
}

void start() {
    state.started = true;
    if (const Outcome<> read = read_settings(state.settings); !read) refuse(read.reason());
    // Before the recording's file is made: from then on a signal ends the
    // run with the file finished.
    if (host().catches_signals()) system::catch_signals(on_interrupt, on_termination);
    auto recorder = host().open_recorder(state.settings);
    if (!recorder) refuse(recorder.reason());
    state.recorder = std::move(*recorder);
    if (state.recorder) {
        const Recorder::PartialFile partial = state.recorder->partial_file();
        watchdog::set_unrecorded_file(watchdog::Unrecorded::recording, partial.folder,
                                      partial.name);
    }
    state.mode_start_ns = monotonic_ns();
    while (state.next_scripted_key < state.settings.keys.size() &&
           state.settings.keys[state.next_scripted_key].retrace == 0)
        type_scripted(state.settings.keys[state.next_scripted_key++]);
}

void type_scripted_keys() {
    const auto& keys = settings().keys;
    while (state.next_scripted_key < keys.size() &&
           keys[state.next_scripted_key].retrace <= state.retrace)
        type_scripted(keys[state.next_scripted_key++]);
}

void take_signals() {
    if (signals.interrupts != signals.interrupts_taken) {
        signals.interrupts_taken = signals.interrupts;
        signals.break_typed = true;
        type_ctrl_break();
    }
    if (signals.termination_signal != 0) end_program(128 + signals.termination_signal);
}

// The retrace now, counted from the recording's first mode switch.
std::uint64_t recording_retrace() {
    return state.retraces_before + state.retrace;
}

void finish_capture() {
    if (!state.capture) return;
    watchdog::set_unrecorded_file(watchdog::Unrecorded::capture);
    const Outcome<> saved = state.capture->finish();
    const std::string behind =
        fell_behind_line(state.capture->waits(), state.pace == Pace::real, "capture");
    // The name it took: another if its own was taken meanwhile.
    if (saved && !state.capture->saved_file().empty())
        state.capture_path = state.capture->saved_file();
    state.capture.reset();
    state.capture_last.reset();
    state.capture_ending = false;
    host().write_error("capture: " + (saved ? "saved " + escaped(state.capture_path)
                                            : "not saved: " + escaped(saved.reason())));
    if (!behind.empty()) host().write_error(behind);
    show_notice(saved ? "capture saved" : "capture not saved");
}

// The capture has its last picture: the encoder finishes on its own thread,
// the retraces going on, and the file is closed at a retrace once it is
// through (or at the end of the run).
void end_capture() {
    state.capture->end_soon();
    state.capture_ending = true;
}

// A capture takes the pictures of its retraces; one that fails is dropped,
// said so, and the program goes on.
void write_capture(const Picture& picture, std::uint64_t retrace) {
    if (!state.capture || state.capture_ending || retrace < state.capture_first) return;
    if (const Outcome<> written = state.capture->write(picture, retrace - state.capture_first);
        !written) {
        watchdog::set_unrecorded_file(watchdog::Unrecorded::capture);
        state.capture.reset();
        state.capture_last.reset();
        host().write_error("capture: not saved: " + escaped(written.reason()));
        show_notice("capture failed");
        return;
    }
    if (!state.capture_recorded) {
        state.capture_recorded = true;
        watchdog::set_unrecorded_file(watchdog::Unrecorded::capture);
    }
    if (state.capture_last && retrace >= *state.capture_last) end_capture();
}

// A stopped capture whose last retrace has passed without a picture
// (paused), or whose encoder is through.
void finish_capture_passed() {
    if (state.capture && state.capture_last && recording_retrace() > *state.capture_last)
        end_capture();
    if (!state.capture_ending) return;
    state.capture->end_soon(); // again: a module still loading then had no encoder
    if (state.capture->ended()) finish_capture();
}

// A recording that fails ends the program, unless `may_end` is false: the
// run is being ended for a reset, with no program left to end.
void show_pending_picture(bool may_end = true) {
    if (!state.picture_pending) return;
    state.picture_pending = false;
    Picture picture{framebuffer, dac_palette()};
    if (state.display) {
        state.display->present(picture);
        ++state.pictures_shown;
        if (state.pace == Pace::real && monotonic_ns() - state.mode_start_ns >=
                                            retrace_start_ns(std::uint64_t{state.retrace} + 1))
            ++state.shown_late;
    }
    if (state.recorder) {
        if (const Outcome<> written =
                state.recorder->write(picture, state.retraces_before + state.retrace);
            !written) {
            state.recorder.reset();
            watchdog::set_unrecorded_file(watchdog::Unrecorded::recording);
            host().write_error("VGA_RECORD: " + escaped(written.reason()));
            if (may_end) end_program(exit_bad_setting);
        } else if (!state.picture_recorded) {
            state.picture_recorded = true;
            watchdog::set_unrecorded_file(watchdog::Unrecorded::recording);
        }
    }
    if (state.display) write_capture(picture, recording_retrace());
}

// Lets one retrace pass: at its time with real pace, at once otherwise.
void pass_retrace() {
    host().before_retrace(state.retrace, state.pace);
    if (state.pace == Pace::real) {
        std::uint64_t now = monotonic_ns() - state.mode_start_ns;
        std::uint64_t k = retrace_at_ns(now) + 1;
        std::uint64_t target = state.mode_start_ns + retrace_start_ns(k);
        while (monotonic_ns() < target && signals.termination_signal == 0) sleep_until_ns(target);
        if (k > std::uint64_t{state.retrace} + 1) state.retraces_missed += k - state.retrace - 1;
        state.retrace = static_cast<std::uint32_t>(k);
    } else {
        ++state.retrace;
    }
    type_scripted_keys();
    if (state.display) state.display->poll();
    finish_capture_passed();
    take_signals();
}

bool signal_untaken() {
    return signals.interrupts != signals.interrupts_taken || signals.termination_signal != 0;
}

// Nothing but a signal can type a key any more: waits for one where the
// build may block, and says whether it did. The signals are held from the
// look at what came to the wait, which lets them go: one that came in
// between would otherwise be waited for in vain.
bool waited_for_signal() {
    bool script_left = state.next_scripted_key < state.settings.keys.size();
    // Where the program is not the process, its signals are not the PC's.
    if (state.pace != Pace::none || script_left ||
        (state.display && state.settings.display != DisplayKind::none) || !host().catches_signals())
        return false;
    system::hold_signals(true);
    const bool waited = signal_untaken() || host().wait_for_signal();
    system::hold_signals(false);
    if (waited) take_signals();
    return waited;
}

// Pause holds the PC where it is, as the PC's keyboard handler did: the
// retraces go on, the program draws nothing, until a key ends the pause.
void hold_while_paused() {
    if (!paused()) return;
    if (state.display) state.display->show_paused(true);
    show_notice("paused");
    while (paused())
        if (!waited_for_signal()) pass_retrace();
    if (state.display) state.display->show_paused(false);
}

void next_retrace() {
    pass_retrace();
    hold_while_paused();
}

} // namespace

void ensure_started() {
    if (!state.started) start();
}

const Settings& settings() {
    ensure_started();
    return state.settings;
}

void before_mode_change() {
    ensure_started();
    show_pending_picture();
}

void open_display() {
    const Settings& s = settings();
    auto display = host().open_display(s);
    if (!display) refuse(display.reason());
    state.display = std::move(*display);
    state.pace = host().pace(s);
    state.mode_start_ns = monotonic_ns();
    state.retrace = 0;
    state.picture_pending = false;
}

void close_display() {
    state.retraces_before += state.retrace;
    state.retrace = 0;
    state.display.reset();
    flush_held_text();
}

void wait_retrace() {
    ensure_started();
    show_pending_picture();
    take_signals();
    next_retrace();
    state.picture_pending = state.display != nullptr;
}

std::uint32_t retrace_count() {
    return state.retrace;
}

void poll() {
    ensure_started();
    show_pending_picture();
    if (state.display) state.display->poll();
    take_signals();
    hold_while_paused();
}

void idle() {
    ensure_started();
    show_pending_picture();
    if (!waited_for_signal()) next_retrace();
}

std::uint64_t picture_number() {
    return state.pictures_shown;
}

void show_notice(std::string_view text) {
    if (state.display) state.display->show_notice(text);
}

void toggle_capture() {
    ensure_started();
    // One stopped and still finishing: done now, and a new one begins.
    if (state.capture_ending) finish_capture();
    if (state.capture) {
        if (!state.capture_last) state.capture_last = recording_retrace();
        return;
    }
    const RecordKind kind = asked_capture(state.settings);
    const std::string name =
        capture_name(system::program_name(), system::local_time(), capture_ending(kind));
    auto capture = host().open_capture(kind, name, state.settings);
    if (!capture) {
        host().write_error("capture: not started: " + escaped(capture.reason()));
        show_notice("capture not started");
        return;
    }
    state.capture = std::move(capture->recorder);
    state.capture_path =
        state.capture->saved_file().empty() ? capture->path : state.capture->saved_file();
    state.capture_first = recording_retrace() + 1;
    state.capture_last.reset();
    state.capture_recorded = false;
    const Recorder::PartialFile partial = state.capture->partial_file();
    watchdog::set_unrecorded_file(watchdog::Unrecorded::capture, partial.folder, partial.name);
    host().write_error("capture: started " + escaped(state.capture_path));
    show_notice("capture started");
}

void switch_program(int step) {
    if (!host().switch_program(step)) show_notice("one program in this window");
}

TimeOfDay time_of_day() {
    if (settings().clock) return *state.settings.clock;
    int hundredths = 0;
    const std::tm local = system::local_time(&hundredths);
    return {local.tm_hour, local.tm_min, local.tm_sec, hundredths};
}

namespace {

// Last picture, recording finished, display closed, held text written; once.
// False when the recording could not be finished (the reason written).
bool finish_run(bool may_end) {
    if (state.shutting_down) return true;
    state.shutting_down = true;
    show_pending_picture(may_end);
    bool recorded = true;
    if (state.settings.stats)
        host().write_error("stats: " + std::to_string(state.retraces_before + state.retrace) +
                           " retraces, " + std::to_string(state.pictures_shown) +
                           " pictures shown, " + std::to_string(state.shown_late) +
                           " not shown in time, " + std::to_string(state.retraces_missed) +
                           " late retraces");
    finish_capture();
    if (state.recorder) {
        const Outcome<> finished = state.recorder->finish();
        recorded = bool(finished);
        if (!finished) host().write_error("VGA_RECORD: " + escaped(finished.reason()));
        if (std::string line = fell_behind_line(state.recorder->waits(), state.pace == Pace::real);
            !line.empty())
            host().write_error(line);
        state.recorder.reset();
        watchdog::set_unrecorded_file(watchdog::Unrecorded::recording);
    }
    state.display.reset();
    flush_held_text();
    return recorded;
}

} // namespace

bool shut_down() {
    return finish_run(true);
}

int termination_signal() {
    return signals.termination_signal;
}

bool text_screen_hidden() {
    return state.display && state.display->owns_terminal();
}

void hold_text(std::string_view bytes) {
    std::size_t n = std::min(bytes.size(), state.held_text.size() - state.held_text_size);
    std::copy_n(bytes.data(), n, state.held_text.data() + state.held_text_size);
    state.held_text_size += n;
}

void end_run() {
    finish_run(false);
}

void reset() {
    end_run();
    // A SIGINT whose Ctrl-Break the program has not read yet is taken again
    // by the next program (the keyboard forgets it now).
    if (signals.break_typed && ctrl_break_waiting()) --signals.interrupts_taken;
    signals.break_typed = false;
    state = {};
}

} // namespace pc::machine
