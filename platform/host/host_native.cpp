// The native build: a window, the terminal or nothing, as VGA_DISPLAY asks
// (or a dev session's window), and the recording VGA_RECORD asks for; the
// program is the process.
#include "program_host.h"

#include "dev_display.h"
#include "host.h"
#include "native_display.h"
#include "recorders.h"

namespace pc {

namespace {

std::unique_ptr<Recorder> open_recorder(const Settings& settings, std::string& refusal) {
    return open_recording(settings.record, settings.record_path, refusal);
}

// One program a process.
bool switch_program(int) {
    return false;
}

void before_retrace(std::uint32_t, Pace) {}

// The sessions a program may run in, one line each.
constexpr native::Session sessions[]{
    {dev::open_session_display, dev::session_folder},
};

constexpr Host native_host =
    native::host_of({native::open_display, open_recorder, switch_program, before_retrace});

} // namespace

void use_program_host() {
    native::know_sessions(sessions);
    set_host(native_host);
}

} // namespace pc
