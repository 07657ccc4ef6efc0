// Watches a window's pixels for a colour it has not shown, for
// dev_reload.sh: the moment a new build's first picture reaches the screen.
//   window_change WINDOW_ID
// Reads commands a line at a time on standard input:
//   learn   takes the colours the window shows now (a few pictures over
//           50 ms), answers "ready", then reads the window again and again
//           (XGetImage) until a pixel has a colour not among them, and
//           answers the wall-clock time (CLOCK_REALTIME, seconds) that read
//           ended, with the time one read takes: "changed T READ_S", or
//           "unchanged" after 60 s.
// Ends at the end of its standard input.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

double seconds(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// One bit for each 24-bit colour.
struct ColourSet {
    std::vector<std::uint64_t> bits = std::vector<std::uint64_t>((1u << 24) / 64);
    void add(std::uint32_t c) { bits[c >> 6] |= std::uint64_t{1} << (c & 63); }
    bool has(std::uint32_t c) const { return (bits[c >> 6] >> (c & 63) & 1) != 0; }
};

// Calls `each` with every pixel's colour of the window as it is now; false
// when the window cannot be read.
template<typename Each>
bool read_window(Display* display, Window window, Each each) {
    XWindowAttributes attributes{};
    if (XGetWindowAttributes(display, window, &attributes) == 0) return false;
    XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(attributes.width),
                              static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    bool going = true;
    for (int y = 0; y < image->height && going; ++y) {
        const auto* row = reinterpret_cast<const std::uint32_t*>(
            image->data + static_cast<std::ptrdiff_t>(y) * image->bytes_per_line);
        for (int x = 0; x < image->width && going; ++x)
            going = each((image->bits_per_pixel == 32
                              ? row[x]
                              : static_cast<std::uint32_t>(XGetPixel(image, x, y))) &
                         0xFFFFFFu);
    }
    XDestroyImage(image);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: window_change WINDOW_ID\n");
        return 2;
    }
    const Window window = std::strtoul(argv[1], nullptr, 0);
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "window_change: cannot open the display\n");
        return 1;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
        if (std::strcmp(line, "learn\n") != 0) {
            std::fprintf(stderr, "window_change: unknown command %s", line);
            return 2;
        }
        ColourSet shown;
        const double learn_end = seconds(CLOCK_MONOTONIC) + 0.05;
        do {
            if (!read_window(display, window, [&](std::uint32_t c) {
                    shown.add(c);
                    return true;
                })) {
                std::fprintf(stderr, "window_change: cannot read window %s\n", argv[1]);
                return 1;
            }
        } while (seconds(CLOCK_MONOTONIC) < learn_end);
        std::printf("ready\n");
        const double give_up = seconds(CLOCK_MONOTONIC) + 60;
        bool changed = false;
        double read_time = 0;
        while (!changed && seconds(CLOCK_MONOTONIC) < give_up) {
            const double before = seconds(CLOCK_MONOTONIC);
            if (!read_window(display, window, [&](std::uint32_t c) {
                    changed = !shown.has(c);
                    return !changed;
                })) {
                std::fprintf(stderr, "window_change: cannot read window %s\n", argv[1]);
                return 1;
            }
            read_time = seconds(CLOCK_MONOTONIC) - before;
        }
        if (changed) {
            std::printf("changed %.6f %.6f\n", seconds(CLOCK_REALTIME), read_time);
        } else {
            std::printf("unchanged\n");
        }
    }
    XCloseDisplay(display);
    return 0;
}
