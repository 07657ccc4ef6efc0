// The Win32 window (display_win32.cpp).
#pragma once

#include "display.h"
#include "displays.h"

#include <memory>
#include <string>

namespace pc::windows {

// A window of 960x720 showing the pictures as `settings` ask; nullptr and
// `error` set where none opens.
std::unique_ptr<Display> open_window(const WindowSettings& settings, std::string& error);

} // namespace pc::windows
