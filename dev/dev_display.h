// A program's side of `mode13 dev`: where the run is one of a dev session's
// (the session hands it the shared screen's descriptor), its pictures go to
// the session's window, which outlives the run, and its screenshots to the
// project's folder. The native hosts list it among their displays.
#pragma once

#include "display.h"
#include "outcome.h"

#include <memory>
#include <string>

namespace pc::dev {

// The session's screen: done with nullptr where the run is in no session,
// refused with the line to print where the screen cannot be mapped.
Outcome<std::unique_ptr<Display>> open_session_display();
// The project's folder, where screenshots and captures go unless
// VGA_SCREENSHOT_DIR names another: nullptr where the run is in no session.
const char* session_folder();

} // namespace pc::dev
