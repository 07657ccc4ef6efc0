// What the hosts of the native products (one program a process, or the
// reel) share: the display VGA_DISPLAY asks for, screenshots and captures
// beside each other, and the process's own pace and signals.
#pragma once

#include "display.h"
#include "host.h"
#include "host_process.h"
#include "outcome.h"
#include "recorder.h"
#include "settings.h"

#include <memory>
#include <span>
#include <string>

namespace pc::native {

// A session that outlives each run it starts (the dev session's one window
// while the program is rebuilt and restarted under it), which the run's
// surroundings say it is in. The host lists the ones it knows.
struct Session {
    // Its display, in place of VGA_DISPLAY's: done with nullptr where the
    // run is not in the session, or refused with the line to print.
    Outcome<std::unique_ptr<Display>> (*open_display)();
    // Where pictures go unless VGA_SCREENSHOT_DIR names a folder: nullptr
    // where the run is not in the session.
    const char* (*screenshot_folder)();
};

// The sessions a run may be in, looked at in order: this build's list, one
// line each (native_sessions.cpp).
std::span<const Session> sessions();

// A session's display, else a window, the terminal or nothing; never null
// when done.
Outcome<std::unique_ptr<Display>> open_display(const Settings& settings);

// The rest of the native hosts' answers, as host.h asks them.
Outcome<std::string> keep_screenshot(const Picture& picture, const std::string& name,
                                     const Settings& settings);
Outcome<Capture> open_capture(RecordKind kind, const std::string& name, const Settings& settings);
Pace pace(const Settings& settings);
bool wait_for_signal();
bool catches_signals();

// What a native product answers in its own way.
struct ProductAnswers {
    decltype(Host::open_display) open_display;
    decltype(Host::open_recorder) open_recorder;
    decltype(Host::switch_program) switch_program;
    decltype(Host::before_retrace) before_retrace;
};

// The host of a native product: its own answers, the services' and the
// process's for the rest.
constexpr Host host_of(const ProductAnswers& own) {
    return {
        .open_display = own.open_display,
        .open_recorder = own.open_recorder,
        .keep_screenshot = keep_screenshot,
        .open_capture = open_capture,
        .switch_program = own.switch_program,
        .pace = pace,
        .wait_for_signal = wait_for_signal,
        .before_retrace = own.before_retrace,
        .catches_signals = catches_signals,
        .write_text = process::write_text,
        .write_error = process::write_error,
        .end = process::end,
    };
}

} // namespace pc::native
