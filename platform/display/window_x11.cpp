#include "window_x11.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/mman.h>
#include <sys/shm.h>

#include <array>
#include <bit>
#include <cstring>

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

namespace {

struct Shared {
    XImage* image = nullptr;
    XShmSegmentInfo segment{};
    // The request that last copied it into the window; 0: none pending.
    unsigned long put_serial = 0;
};

struct SharedImages {
    bool open = false;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int width = 0, height = 0;
    std::array<Shared, 2> images;
    int next = 0;
    int shown = -1; // the image handed out by next_shared_image
} shared;

void free_image(Shared& s) {
    if (s.image == nullptr) return;
    XShmDetach(connection, &s.segment);
    XDestroyImage(s.image); // its data is the segment, not malloc's
    shmdt(s.segment.shmaddr);
    s = Shared{};
}

void free_images() {
    if (connection == nullptr) return;
    // The server may still read them.
    XSync(connection, False);
    for (Shared& s : shared.images) free_image(s);
    shared.width = shared.height = 0;
}

// A segment's pages are the kernel's to give at their first write, some 25 ms
// for a 3840x2880 image: taken now, they stay out of the first pictures.
void touch_pages(char* data, std::size_t size) {
    if (madvise(data, size, MADV_POPULATE_WRITE) != 0) std::memset(data, 0, size);
}

bool make_image(Shared& s, int width, int height) {
    s.image = XShmCreateImage(connection, shared.visual, static_cast<unsigned>(shared.depth),
                              ZPixmap, nullptr, &s.segment, static_cast<unsigned>(width),
                              static_cast<unsigned>(height));
    if (s.image == nullptr) return false;
    const std::size_t size =
        static_cast<std::size_t>(s.image->bytes_per_line) * static_cast<std::size_t>(height);
    s.segment.shmid = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
    if (s.segment.shmid < 0) {
        XDestroyImage(s.image);
        s.image = nullptr;
        return false;
    }
    s.segment.shmaddr = s.image->data = static_cast<char*>(shmat(s.segment.shmid, nullptr, 0));
    s.segment.readOnly = True;
    // Gone with the last detach, also if the program is killed.
    bool attached =
        s.segment.shmaddr != reinterpret_cast<char*>(-1) && XShmAttach(connection, &s.segment) != 0;
    if (attached) XSync(connection, False);
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached || destroyed) {
        if (s.segment.shmaddr != reinterpret_cast<char*>(-1)) shmdt(s.segment.shmaddr);
        s.image->data = nullptr;
        XDestroyImage(s.image);
        s = Shared{};
        return false;
    }
    touch_pages(s.segment.shmaddr, size);
    return true;
}

// Whether the server is known to have done the request numbered `serial`,
// from the events and replies read so far.
bool done(unsigned long serial) {
    return serial == 0 || LastKnownRequestProcessed(connection) >= serial;
}

} // namespace

bool open_shared_images() {
    if (connection == nullptr || watched == 0 || XShmQueryExtension(connection) == False)
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(connection, watched, &attributes) == 0) return false;
    const Visual* v = attributes.visual;
    // SDL picks DirectColor where there is one (for gamma ramps), its ramps
    // straight: the pixels are then as TrueColor's.
    if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) ||
        attributes.depth < 24)
        return false;
    for (unsigned long mask : {v->red_mask, v->green_mask, v->blue_mask})
        if (std::popcount(mask) != 8 || std::countr_zero(mask) % 8 != 0) return false;
    shared.visual = attributes.visual;
    shared.depth = attributes.depth;
    shared.gc = XCreateGC(connection, watched, 0, nullptr);
    shared.open = shared.gc != nullptr;
    return shared.open;
}

bool next_shared_image(int width, int height, SharedImage& out) {
    if (!shared.open || destroyed || width <= 0 || height <= 0) return false;
    bool whole = false;
    if (width != shared.width || height != shared.height) {
        free_images();
        for (Shared& s : shared.images)
            if (!make_image(s, width, height)) {
                free_images();
                return false;
            }
        if (shared.images[0].image->bits_per_pixel != 32) {
            free_images();
            return false;
        }
        shared.width = width;
        shared.height = height;
        whole = true;
    }
    Shared& s = shared.images[static_cast<std::size_t>(shared.next)];
    // The one wait: for the server to have copied this image the last time.
    if (!done(s.put_serial)) XSync(connection, False);
    s.put_serial = 0;
    shared.shown = shared.next;
    shared.next ^= 1;
    const XImage* image = s.image;
    out = {reinterpret_cast<std::uint8_t*>(image->data),
           image->bytes_per_line,
           std::countr_zero(image->red_mask),
           std::countr_zero(image->green_mask),
           std::countr_zero(image->blue_mask),
           whole};
    return true;
}

void show_shared_image(int first, int end) {
    if (shared.shown < 0 || end <= first) return;
    Shared& s = shared.images[static_cast<std::size_t>(shared.shown)];
    shared.shown = -1;
    s.put_serial = NextRequest(connection);
    // A completion event for each copy: reading it tells that the copy is
    // done without asking the server.
    XShmPutImage(connection, watched, shared.gc, s.image, 0, first, 0, first,
                 static_cast<unsigned>(shared.width), static_cast<unsigned>(end - first), True);
    XFlush(connection);
}

void close_shared_images() {
    if (!shared.open) return;
    free_images();
    XFreeGC(connection, shared.gc);
    shared = SharedImages{};
}

} // namespace pc::window
