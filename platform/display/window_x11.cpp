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
};

// The X connection of the window open now and what was made on it: set as
// a window opens (watch_x_connection, watch_x_window), its shared images
// freed as it closes (close_shared_images), which a reset's closing of the
// display does; the connection itself is SDL's.
struct X11State {
    void (*on_lost)(bool) = nullptr;
    ::Display* connection = nullptr;
    ::Window watched = 0;
    bool destroyed = false; // by another client
    SharedImages shared;
};
X11State x11;

// Whether an X server still answers at `name`: it closed our connection
// itself, or it went away. A server shutting down takes no new client.
bool server_answers(const char* name) {
    ::Display* probe = XOpenDisplay(name);
    if (probe == nullptr) return false;
    XCloseDisplay(probe);
    return true;
}

int on_io_error(::Display* display) {
    x11.on_lost(server_answers(DisplayString(display)));
    return 0; // not reached: Xlib would exit(1) after it
}

// A request on our window after another client destroyed it is refused; any
// other refusal SDL would have met as well goes by, as it does for SDL's own.
int on_protocol_error(::Display*, XErrorEvent* error) {
    if ((error->error_code == BadWindow || error->error_code == BadDrawable) && x11.watched != 0 &&
        error->resourceid == x11.watched)
        x11.destroyed = true;
    return 0;
}

} // namespace

void watch_x_connection(void (*lost)(bool)) {
    x11.on_lost = lost;
    XSetIOErrorHandler(on_io_error);
    XSetErrorHandler(on_protocol_error);
}

void watch_x_window(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11) return;
    x11.connection = info.info.x11.display;
    x11.watched = info.info.x11.window;
    // The server's own events, among them DestroyNotify, which SDL ignores.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}

bool x_window_destroyed(const SDL_Event& event) {
    if (event.type == SDL_SYSWMEVENT && event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == DestroyNotify && x.xdestroywindow.window == x11.watched) x11.destroyed = true;
    }
    return x11.destroyed;
}

bool x_window_destroyed() {
    return x11.destroyed;
}

void settle_x_requests() {
    if (x11.connection != nullptr) XSync(x11.connection, False);
}

namespace {

void free_image(Shared& s) {
    if (s.image == nullptr) return;
    XShmDetach(x11.connection, &s.segment);
    XDestroyImage(s.image); // its data is the segment, not malloc's
    shmdt(s.segment.shmaddr);
    s = Shared{};
}

void free_images() {
    if (x11.connection == nullptr) return;
    // The server may still read them.
    XSync(x11.connection, False);
    for (Shared& s : x11.shared.images) free_image(s);
    x11.shared.width = x11.shared.height = 0;
}

// A segment's pages are the kernel's to give at their first write, some 25 ms
// for a 3840x2880 image: taken now, they stay out of the first pictures.
void touch_pages(char* data, std::size_t size) {
    if (madvise(data, size, MADV_POPULATE_WRITE) != 0) std::memset(data, 0, size);
}

bool make_image(Shared& s, int width, int height) {
    s.image = XShmCreateImage(x11.connection, x11.shared.visual,
                              static_cast<unsigned>(x11.shared.depth), ZPixmap, nullptr, &s.segment,
                              static_cast<unsigned>(width), static_cast<unsigned>(height));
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
    bool attached = s.segment.shmaddr != reinterpret_cast<char*>(-1) &&
                    XShmAttach(x11.connection, &s.segment) != 0;
    if (attached) XSync(x11.connection, False);
    shmctl(s.segment.shmid, IPC_RMID, nullptr);
    if (!attached || x11.destroyed) {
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
    return serial == 0 || LastKnownRequestProcessed(x11.connection) >= serial;
}

} // namespace

bool open_shared_images() {
    if (x11.connection == nullptr || x11.watched == 0 ||
        XShmQueryExtension(x11.connection) == False)
        return false;
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(x11.connection, x11.watched, &attributes) == 0) return false;
    const Visual* v = attributes.visual;
    // SDL picks DirectColor where there is one (for gamma ramps), its ramps
    // straight: the pixels are then as TrueColor's.
    if (v == nullptr || (v->c_class != TrueColor && v->c_class != DirectColor) ||
        attributes.depth < 24)
        return false;
    for (unsigned long mask : {v->red_mask, v->green_mask, v->blue_mask})
        if (std::popcount(mask) != 8 || std::countr_zero(mask) % 8 != 0) return false;
    x11.shared.visual = attributes.visual;
    x11.shared.depth = attributes.depth;
    x11.shared.gc = XCreateGC(x11.connection, x11.watched, 0, nullptr);
    x11.shared.open = x11.shared.gc != nullptr;
    return x11.shared.open;
}

bool next_shared_image(int width, int height, SharedImage& out) {
    if (!x11.shared.open || x11.destroyed || width <= 0 || height <= 0) return false;
    bool whole = false;
    if (width != x11.shared.width || height != x11.shared.height) {
        free_images();
        for (Shared& s : x11.shared.images)
            if (!make_image(s, width, height)) {
                free_images();
                return false;
            }
        if (x11.shared.images[0].image->bits_per_pixel != 32) {
            free_images();
            return false;
        }
        x11.shared.width = width;
        x11.shared.height = height;
        whole = true;
    }
    Shared& s = x11.shared.images[static_cast<std::size_t>(x11.shared.next)];
    // The one wait: for the server to have copied this image the last time.
    if (!done(s.put_serial)) XSync(x11.connection, False);
    s.put_serial = 0;
    x11.shared.shown = x11.shared.next;
    x11.shared.next ^= 1;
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
    if (x11.shared.shown < 0 || end <= first) return;
    Shared& s = x11.shared.images[static_cast<std::size_t>(x11.shared.shown)];
    x11.shared.shown = -1;
    s.put_serial = NextRequest(x11.connection);
    // A completion event for each copy: reading it tells that the copy is
    // done without asking the server.
    XShmPutImage(x11.connection, x11.watched, x11.shared.gc, s.image, 0, first, 0, first,
                 static_cast<unsigned>(x11.shared.width), static_cast<unsigned>(end - first), True);
    XFlush(x11.connection);
}

void close_shared_images() {
    if (!x11.shared.open) return;
    free_images();
    XFreeGC(x11.connection, x11.shared.gc);
    x11.shared = SharedImages{};
}

} // namespace pc::window
