// The native build: a window, the terminal or nothing, as VGA_DISPLAY asks
// (or a session's window, native_sessions.cpp), and the recording
// VGA_RECORD asks for; the program is the process.
#include "program_host.h"

#include "host.h"
#include "native_display.h"
#include "recorders.h"

namespace pc {

namespace {

Outcome<std::unique_ptr<Recorder>> open_recorder(const Settings& settings) {
    // A capture asked of a format this build cannot record is refused now,
    // not when Ctrl+Shift+F5 is pressed.
    if (settings.capture)
        if (Outcome<> can = can_capture(*settings.capture); !can)
            return Refusal{"VGA_CAPTURE: " + can.reason()};
    return open_recording(settings.record, settings.record_path);
}

// One program a process.
bool switch_program(int) {
    return false;
}

void before_retrace(std::uint32_t, Pace) {}

constexpr Host native_host =
    native::host_of({native::open_display, open_recorder, switch_program, before_retrace});

} // namespace

void use_program_host() {
    set_host(native_host);
}

} // namespace pc
