// The native build: a window, the terminal or nothing, as VGA_DISPLAY asks,
// and the recording VGA_RECORD asks for; the program is the process.
#include "host.h"
#include "native_display.h"
#include "recorders.h"

namespace pc::host {

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    return native::open_display(settings);
}

Outcome<std::unique_ptr<Recorder>> open_recorder(const Settings& settings) {
    return open_recording(settings.record, settings.record_path);
}

// One program a process.
bool switch_program(int) {
    return false;
}

void before_retrace(std::uint32_t, Pace) {}

} // namespace pc::host
