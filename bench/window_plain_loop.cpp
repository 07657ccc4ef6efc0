// The plainest honest window loop, the yardstick the window back end is
// measured against: sleeps to absolute 70.086 Hz deadlines, the first one
// retrace after the start, and each frame turns a 320x200 indexed picture
// (a still one under a palette that turns) into pixels, nearest neighbour through
// column and row maps made once (no division a pixel), straight into a
// streaming XRGB8888 texture of the window's size, with SDL's software
// renderer (the cheapest SDL renderer without a GPU, drawing into the
// window's own surface rather than through software GL).
//   window_plain_loop WIDTH HEIGHT FRAMES [fullscreen]
// `fullscreen` takes the desktop (as VGA_FULLSCREEN=1 does) and draws at the
// size the window gets. Prints "plain: F frames in T s, L deadlines missed,
// C s of CPU, WxH".
#include <SDL.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/resource.h>
#include <vector>

namespace {

std::uint64_t now_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1'000'000'000u +
           static_cast<std::uint64_t>(t.tv_nsec);
}

double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// Waits up to a second for a fullscreen window to get the desktop's size.
void wait_for_desktop_size(SDL_Window* window) {
    SDL_Rect bounds{};
    SDL_GetDisplayBounds(0, &bounds);
    for (int tries = 0; tries < 100; ++tries) {
        SDL_PumpEvents();
        int w = 0, h = 0;
        SDL_GetWindowSize(window, &w, &h);
        if (w == bounds.w && h == bounds.h) return;
        SDL_Delay(10);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4 && !(argc == 5 && std::strcmp(argv[4], "fullscreen") == 0)) {
        std::fprintf(stderr, "usage: window_plain_loop WIDTH HEIGHT FRAMES [fullscreen]\n");
        return 2;
    }
    int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int frames = std::atoi(argv[3]);
    const bool fullscreen = argc == 5;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "plain: %s\n", SDL_GetError());
        return 1;
    }
    SDL_Window* window =
        SDL_CreateWindow("plain loop", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                         height, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
    if (window != nullptr && fullscreen) wait_for_desktop_size(window);
    SDL_Renderer* renderer =
        window != nullptr ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
    if (renderer != nullptr) SDL_GetRendererOutputSize(renderer, &width, &height);
    SDL_Texture* texture = renderer != nullptr
                               ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_XRGB8888,
                                                   SDL_TEXTUREACCESS_STREAMING, width, height)
                               : nullptr;
    if (texture == nullptr) {
        std::fprintf(stderr, "plain: %s\n", SDL_GetError());
        return 1;
    }
    // A still picture whose palette turns every frame, so that every pixel
    // changes as in a palette rotation; drawing it costs nothing a frame.
    static std::array<std::uint8_t, 64000> picture;
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i % 320 + i / 320);
    std::array<std::uint32_t, 256> colours{};
    // Which picture column and row each window column and row shows.
    std::vector<std::uint32_t> column_of(static_cast<std::size_t>(width)),
        row_of(static_cast<std::size_t>(height));
    for (int x = 0; x < width; ++x)
        column_of[static_cast<std::size_t>(x)] = static_cast<std::uint32_t>(x * 320 / width);
    for (int y = 0; y < height; ++y)
        row_of[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(y * 200 / height * 320);
    const double start_cpu = cpu_seconds();
    const std::uint64_t start = now_ns();
    int missed = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        for (std::uint32_t i = 0; i < 256; ++i)
            colours[i] = (i + static_cast<std::uint32_t>(frame)) % 256 * 0x010101u;

        void* pixels = nullptr;
        int pitch = 0;
        SDL_LockTexture(texture, nullptr, &pixels, &pitch);
        auto* row_start = static_cast<std::uint8_t*>(pixels);
        for (const std::uint32_t first : row_of) {
            auto* row = reinterpret_cast<std::uint32_t*>(row_start);
            const std::uint8_t* source = picture.data() + first;
            for (std::size_t x = 0; x < column_of.size(); ++x)
                row[x] = colours[source[column_of[x]]];
            row_start += pitch;
        }
        SDL_UnlockTexture(texture);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
        SDL_Event event;
        while (SDL_PollEvent(&event) != 0) {
        }

        // Retrace `frame` of 25.175 MHz / (800 * 449): the first one
        // retrace after the start, as the programs' first wait.
        const std::uint64_t deadline =
            start + static_cast<std::uint64_t>(frame) * 359'200'000'000ull / 25'175;
        if (now_ns() > deadline) ++missed;
        timespec t{static_cast<time_t>(deadline / 1'000'000'000u),
                   static_cast<long>(deadline % 1'000'000'000u)};
        while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) != 0) {
        }
    }
    const double seconds = static_cast<double>(now_ns() - start) / 1e9;
    std::printf("plain: %d frames in %.4f s, %d deadlines missed, %.3f s of CPU, %dx%d\n", frames,
                seconds, missed, cpu_seconds() - start_cpu, width, height);
    SDL_Quit();
    return 0;
}
