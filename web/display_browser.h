// The browser build's display: the page's canvas and its keys.
#pragma once

#include "display.h"

#include <memory>

namespace pc {

std::unique_ptr<Display> open_browser_display();

} // namespace pc
