// The plainest Win32 window loop, the yardstick the Windows window is
// measured against: sleeps to absolute 70.086 Hz deadlines (a high-
// resolution waitable timer, the first deadline one retrace after the
// start), and each frame hands a 320x200 indexed picture (a still one under
// a palette that turns) to GDI, which stretches it over the window's
// client area (StretchDIBits, nearest neighbour).
//   win32_plain_loop WIDTH HEIGHT FRAMES
// Prints "plain: F frames in T s, L deadlines missed, C s of CPU, WxH".
#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

std::uint64_t now_ns() {
    static const auto frequency = [] {
        LARGE_INTEGER f{};
        QueryPerformanceFrequency(&f);
        return static_cast<std::uint64_t>(f.QuadPart);
    }();
    LARGE_INTEGER now{};
    QueryPerformanceCounter(&now);
    const auto ticks = static_cast<std::uint64_t>(now.QuadPart);
    return ticks / frequency * 1'000'000'000u + ticks % frequency * 1'000'000'000u / frequency;
}

double cpu_seconds() {
    FILETIME created, ended, kernel, user;
    GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user);
    auto seconds = [](FILETIME t) {
        return static_cast<double>(std::uint64_t{t.dwHighDateTime} << 32 | t.dwLowDateTime) / 1e7;
    };
    return seconds(kernel) + seconds(user);
}

LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_DESTROY) PostQuitMessage(0);
    return DefWindowProcW(window, message, w, l);
}

// An 8-bit picture and its 256 colours, as GDI takes them.
struct IndexedBitmap {
    BITMAPINFOHEADER header;
    std::array<RGBQUAD, 256> colours;
};

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: win32_plain_loop WIDTH HEIGHT FRAMES\n");
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    const int frames = std::atoi(argv[3]);
    SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    WNDCLASSW type{};
    type.lpfnWndProc = on_message;
    type.hInstance = instance;
    type.hCursor = LoadCursor(nullptr, IDC_ARROW);
    type.lpszClassName = L"plain loop";
    RegisterClassW(&type);
    RECT outer{0, 0, width, height};
    AdjustWindowRect(&outer, WS_OVERLAPPEDWINDOW, FALSE);
    const HWND window = CreateWindowW(
        L"plain loop", L"plain loop", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
        outer.right - outer.left, outer.bottom - outer.top, nullptr, nullptr, instance, nullptr);
    if (window == nullptr) {
        std::fprintf(stderr, "plain: no window (error %lu)\n", GetLastError());
        return 1;
    }
    ShowWindow(window, SW_SHOW);
    const HDC dc = GetDC(window);
    SetStretchBltMode(dc, COLORONCOLOR);
    // Windows 10's flag (1803 on), which mingw-w64's headers do not name yet.
    constexpr DWORD high_resolution = 0x2;
    HANDLE timer = CreateWaitableTimerExW(nullptr, nullptr, high_resolution, TIMER_ALL_ACCESS);
    if (timer == nullptr) timer = CreateWaitableTimerExW(nullptr, nullptr, 0, TIMER_ALL_ACCESS);

    // A still picture whose palette turns every frame, so that every pixel
    // changes as in a palette rotation; drawing it costs nothing a frame.
    static std::array<std::uint8_t, 64000> picture;
    for (std::size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<std::uint8_t>(i % 320 + i / 320);
    IndexedBitmap bitmap{};
    bitmap.header.biSize = sizeof bitmap.header;
    bitmap.header.biWidth = 320;
    bitmap.header.biHeight = -200; // rows top to bottom
    bitmap.header.biPlanes = 1;
    bitmap.header.biBitCount = 8;
    bitmap.header.biCompression = BI_RGB;
    bitmap.header.biClrUsed = 256;

    const double start_cpu = cpu_seconds();
    const std::uint64_t start = now_ns();
    int missed = 0;
    for (int frame = 1; frame <= frames; ++frame) {
        for (unsigned i = 0; i < 256; ++i) {
            const auto v = static_cast<BYTE>((i + static_cast<unsigned>(frame)) % 256);
            bitmap.colours[i] = {v, v, v, 0};
        }
        StretchDIBits(dc, 0, 0, width, height, 0, 0, 320, 200, picture.data(),
                      reinterpret_cast<const BITMAPINFO*>(&bitmap), DIB_RGB_COLORS, SRCCOPY);
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }

        // Retrace `frame` of 25.175 MHz / (800 * 449): the first one
        // retrace after the start, as the programs' first wait.
        const std::uint64_t deadline =
            start + static_cast<std::uint64_t>(frame) * 359'200'000'000ull / 25'175;
        const std::uint64_t now = now_ns();
        if (now > deadline) {
            ++missed;
            continue;
        }
        LARGE_INTEGER due{};
        due.QuadPart = -static_cast<LONGLONG>((deadline - now + 99) / 100);
        if (timer != nullptr && SetWaitableTimer(timer, &due, 0, nullptr, nullptr, FALSE))
            WaitForSingleObject(timer, INFINITE);
        else
            Sleep(static_cast<DWORD>((deadline - now + 999'999) / 1'000'000));
    }
    const double seconds = static_cast<double>(now_ns() - start) / 1e9;
    RECT client{};
    GetClientRect(window, &client);
    std::printf("plain: %d frames in %.4f s, %d deadlines missed, %.3f s of CPU, %ldx%ld\n", frames,
                seconds, missed, cpu_seconds() - start_cpu, client.right, client.bottom);
    ReleaseDC(window, dc);
    DestroyWindow(window);
    return 0;
}
