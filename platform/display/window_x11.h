// The window's X11 connection, kept apart so that Xlib's macros stay in one
// file: when the server goes away, Xlib's default is to print and exit(1)
// from inside whatever call noticed it.
#pragma once

namespace pc::window {

// From now on a lost X connection calls `lost` (which must not return)
// instead of Xlib's default. Harmless where SDL did not pick X11.
void watch_x_connection(void (*lost)());

} // namespace pc::window
