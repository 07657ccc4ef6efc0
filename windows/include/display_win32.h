// The Win32 window (display_win32.cpp).
#pragma once

#include "display.h"
#include "displays.h"

#include <memory>

namespace pc::windows {

// A window of 960x720 showing the pictures as `settings` ask; refused where
// none opens.
OpenedDisplay open_window(const WindowSettings& settings);

} // namespace pc::windows
