// The window's X11 connection, kept apart so that Xlib's macros stay in one
// file: when the server goes away, or refuses a request, Xlib's default is to
// print and exit(1) from inside whatever call noticed it.
#pragma once

#include <SDL.h>

#include <cstdint>

namespace pc::window {

// From now on a lost X connection calls `lost` (which must not return)
// instead of Xlib's default; `server_runs` tells a server that closed our
// connection (a client killed it) from one that went away. Protocol errors
// are kept quiet. Harmless where SDL did not pick X11.
void watch_x_connection(void (*lost)(bool server_runs));

// Watches `window` for being destroyed by another client.
void watch_x_window(SDL_Window* window);

// Whether the watched window was destroyed under us, by what `event` says
// or by a request on it that the server refused.
bool x_window_destroyed(const SDL_Event& event);
bool x_window_destroyed();

// Waits for the server's answers to the requests made so far, while our
// handler still takes its refusals (SDL puts Xlib's default back on quitting).
void settle_x_requests();

} // namespace pc::window

namespace pc::window {

// A picture drawn into shared memory, for the server to copy into the window.
struct SharedImage {
    std::uint8_t* pixels;
    int pitch;
    int red_shift, green_shift, blue_shift;
    bool whole; // new: nothing of it was drawn before
};

// Two shared-memory images of the window's size on the watched window: one
// is drawn while the server still copies the other, and drawing waits only
// for the server to be done with the image it reuses. False where the server
// has no shared memory or the window's pixels are not 32-bit colour: SDL's window
// surface then.
bool open_shared_images();
// The image to draw into next, width x height; false when none can be made.
bool next_shared_image(int width, int height, SharedImage& image);
// Rows [first, end) of that image into the window.
void show_shared_image(int first, int end);
void close_shared_images();

} // namespace pc::window
