// The display the native build opens, as VGA_DISPLAY asks: shared by the
// hosts of the native products (one program a process, or the reel).
#pragma once

#include "display.h"
#include "outcome.h"
#include "settings.h"

#include <memory>

namespace pc::native {

// A window, the terminal or nothing; never null when done.
Outcome<std::unique_ptr<Display>> open_display(const Settings& settings);

} // namespace pc::native
