#include "window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>

namespace pc::window {

namespace {

void (*on_lost)(bool) = nullptr;
::Display* connection = nullptr;
::Window watched = 0;
bool destroyed = false;

// Whether an X server still answers at `name`: it closed our connection
// itself, or it went away. A server shutting down takes no new client.
bool server_answers(const char* name) {
    ::Display* probe = XOpenDisplay(name);
    if (probe == nullptr) return false;
    XCloseDisplay(probe);
    return true;
}

int on_io_error(::Display* display) {
    on_lost(server_answers(DisplayString(display)));
    return 0; // not reached: Xlib would exit(1) after it
}

// A request on our window after another client destroyed it is refused; any
// other refusal SDL would have met as well goes by, as it does for SDL's own.
int on_protocol_error(::Display*, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && watched != 0 &&
        error->resourceid == watched)
        destroyed = true;
    return 0;
}

} // namespace

void watch_x_connection(void (*lost)(bool)) {
    on_lost = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_protocol_error);
}

void watch_x_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    connection = info.info.x11.display;
    watched = info.info.x11.window;
    // The server's own events, among them DestroyNotify, which SDL ignores.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool x_window_destroyed(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == watched) destroyed = true;
    }
    return destroyed;
}

bool x_window_destroyed() {
    return destroyed;
}

void settle_x_requests() {
    if (connection != nullptr) XSync(connection, False);
}

} // namespace pc::window
