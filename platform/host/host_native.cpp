// The native build: a window, the terminal or nothing, as VGA_DISPLAY asks,
// and the recording VGA_RECORD asks for; the program is the process.
#include "host.h"
#include "native_display.h"
#include "recorders.h"

namespace pc::host {

std::unique_ptr<Display> open_display(const Settings& settings, std::string& refusal) {
    return native::open_display(settings, refusal);
}

std::unique_ptr<Recorder> open_recorder(const Settings& settings, std::string& refusal) {
    return open_recording(settings.record, settings.record_path, refusal);
}

// One program a process.
bool switch_program(int) {
    return false;
}

void before_retrace(std::uint32_t, Pace) {}

} // namespace pc::host
