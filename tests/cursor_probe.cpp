// Says whether the X server shows a pointer where it now is: "shown" when
// the current cursor image has a pixel that is not fully transparent,
// "hidden" otherwise (the window tests ask it, as a user would look).
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdio>

int main() {
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "cursor_probe: cannot open the display\n");
        return 2;
    }
    XFixesCursorImage* image = XFixesGetCursorImage(display);
    if (image == nullptr) {
        std::fprintf(stderr, "cursor_probe: no cursor image\n");
        return 2;
    }
    bool shown = false;
    for (unsigned long i = 0; i < static_cast<unsigned long>(image->width) * image->height; ++i)
        shown = shown || (image->pixels[i] >> 24 & 0xFF) != 0;
    std::puts(shown ? "shown" : "hidden");
    XFree(image);
    XCloseDisplay(display);
}
