// What the machine asks of the kind of build it runs in: which display and
// recorder the settings give, and how the build lets time pass. One file a
// kind of build implements it (host_native.cpp, host_browser.cpp); CMake
// compiles the one that fits.
#pragma once

#include "display.h"
#include "recorder.h"
#include "settings.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pc::host {

// The display a switch to mode 0x13 opens, as the settings ask: never null
// when `refusal` stays empty. A refusal is the line to print, naming the
// variable; the program then ends with exit code 78.
std::unique_ptr<Display> open_display(const Settings& settings, std::string& refusal);

// The recorder the settings ask for, nullptr for none; a refusal as above.
std::unique_ptr<Recorder> open_recorder(const Settings& settings, std::string& refusal);

// Keeps a Print Screen picture under `name` as the build can; `where` names
// the place, or says why it failed.
bool keep_screenshot(const Picture& picture, const std::string& name, const Settings& settings,
                     std::string& where);

// Nothing but a signal can type a key any more: blocks until one comes and
// returns true, or returns false at once where the build must not block.
bool wait_for_signal();

// Without a pace, control goes back to the build's event loop (yield) every
// this many retraces; 0: never.
std::uint32_t retraces_between_yields();
void yield();

} // namespace pc::host
