#include "window_x11.h"

#include <X11/Xlib.h>

namespace pc::window {

namespace {

void (*on_lost)() = nullptr;

int on_io_error(::Display*) {
    on_lost();
    return 0; // not reached: Xlib would exit(1) after it
}

} // namespace

void watch_x_connection(void (*lost)()) {
    on_lost = lost;
    XSetIOErrorHandler(on_io_error);
}

} // namespace pc::window
