// The window on Windows: a Win32 window drawn through a DIB section by the
// scaler every window shares, keys from its messages by their PC scan codes
// (key_positions.h), Alt+Enter borderless fullscreen on its monitor, Pause,
// Ctrl+F5, Ctrl+Shift+F5, Ctrl+Pause, notices over the picture, no pointer
// over it. Per-monitor DPI aware: a window of 960x720 pixels is as many of
// the screen's, never a bitmap the system stretches.
#include "display_win32.h"

#include "colour.h"
#include "key_positions.h"
#include "keyboard.h"
#include "machine.h"
#include "notice.h"
#include "screenshot.h"
#include "system.h"
#include "utf16.h"
#include "window_scale.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <string>

namespace pc::windows {

namespace {

constexpr wchar_t class_name[] = L"mode13";
constexpr int default_width = 960, default_height = 720;
constexpr std::uint32_t notice_ink = 0xFFFFFFu, notice_paper = 0x000000u;

// What a key press does, as every window takes it: the front end's keys
// never reach the PC's keyboard buffer.
enum class Action {
    none,
    key,
    ctrl_break,
    pause,
    print_screen,
    fullscreen,
    capture,
    next_program,     // in the reel: the next of the registry's programs
    previous_program, // and the one before
};

// `scan` counts only with Action::key. The default, none with 0, means the press is dropped.
struct Press {
    Action action = Action::none;
    std::uint8_t scan = 0;
};

// GetKeyState answers as of the message being handled, not this instant, so a modifier let go
// while messages waited still counts for its key. The high bit means down.
bool held(int key) {
    return (GetKeyState(key) & 0x8000) != 0;
}

// Windows names a key by the scan code the PC's keyboard sends for it (the
// cursor block's with an extended flag); F11 and F12 by the first
// keyboard's codes, which the PC's table gives as the enhanced keyboard's.
std::uint8_t pc_scan(unsigned scan) {
    // Both codes are translated before the table is searched, because the table lists these keys
    // under 0x85 and 0x86. A scan code it does not list gives 0, which map_key takes as no PC key.
    if (scan == 0x57) return 0x85;
    if (scan == 0x58) return 0x86;
    for (const KeyPosition& k : key_positions)
        if (k.scan == scan) return k.scan;
    return 0;
}

// Sorts one key-down message into an action; the order of the tests matters. Ctrl+Pause must be
// caught before plain Pause, and the front end's combinations before the scan code lookup, or they
// would be typed into the PC.
Press map_key(WPARAM key, LPARAM flags, bool ctrl, bool alt, bool shift) {
    // Bit 30 tells that the key was already down, so this message is auto-repeat. Bits 16 to 23
    // hold the scan code; the extended flag in bit 24 is cut off, so the grey Up arrow and keypad
    // 8 both give 0x48.
    const bool repeat = (flags & (1 << 30)) != 0;
    const unsigned scan = static_cast<unsigned>(flags >> 16) & 0xFF;
    // Ctrl+Pause arrives as Cancel (or as Pause with Ctrl held, from some
    // keyboards' drivers); Ctrl+Scroll Lock did the same on the PC.
    if (key == VK_CANCEL || (ctrl && (key == VK_PAUSE || key == VK_SCROLL)))
        return {Action::ctrl_break};
    // Holding one of these keys acts once; otherwise a held Alt+Enter would flip fullscreen back
    // and forth. The test does not look at modifiers, so plain Enter and F5 do not repeat either.
    if (repeat && key != VK_CANCEL &&
        (key == VK_RETURN || key == VK_SNAPSHOT || key == VK_F5 || key == VK_PAUSE))
        return {};
    if (alt && key == VK_RETURN) return {Action::fullscreen};
    if (key == VK_SNAPSHOT) return {Action::print_screen};
    if (ctrl && !alt && key == VK_F5) return {shift ? Action::capture : Action::print_screen};
    // A repeat gives none here instead of falling through, so holding the keys switches one
    // program only and never types Ctrl+Page Down into the PC.
    if (ctrl && !alt && !shift && (key == VK_NEXT || key == VK_PRIOR))
        return {repeat           ? Action::none
                : key == VK_NEXT ? Action::next_program
                                 : Action::previous_program};
    if (key == VK_PAUSE) return {Action::pause};
    if (const std::uint8_t pc = pc_scan(scan); pc != 0) return {Action::key, pc};
    return {};
}

class Win32Display final : public Display {
  public:
    Outcome<> open(const WindowSettings& settings) {
        // The setting is carried over by its number, so its values must match those of
        // window::Scaling.
        scaling_ = static_cast<window::Scaling>(settings.scaling);
        // Must come before the window is created, since a window takes its DPI awareness at
        // creation.
        SetProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
        const HINSTANCE instance = GetModuleHandleW(nullptr);
        WNDCLASSEXW type{};
        type.cbSize = sizeof type;
        type.lpfnWndProc = on_message;
        type.hInstance = instance;
        type.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
        type.hCursor = nullptr; // no pointer over the picture
        type.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        type.lpszClassName = class_name;
        RegisterClassExW(&type);
        RECT frame{0, 0, default_width, default_height};
        // Grows the wanted inside to the outer size with title bar and borders. Left and top turn
        // negative, hence the differences below rather than right and bottom alone.
        AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        title_ = to_utf16(std::string(system::program_name()) + " - mode13");
        // The last argument, `this`, comes back in WM_NCCREATE, where on_message ties the window
        // to the object. Messages arrive before this call returns, while window_ is still null.
        window_ = CreateWindowExW(0, class_name, title_.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                                  CW_USEDEFAULT, frame.right - frame.left, frame.bottom - frame.top,
                                  nullptr, nullptr, instance, this);
        if (window_ == nullptr)
            return Refusal{"CreateWindowExW failed (error " + std::to_string(GetLastError()) + ")"};
        ShowWindow(window_, SW_SHOWNORMAL);
        if (settings.fullscreen) toggle_fullscreen();
        take_messages();
        return {};
    }

    ~Win32Display() override {
        // The window goes first: destroying it sends further messages through on_message to this
        // object, whose members must still be there.
        if (window_ != nullptr) DestroyWindow(window_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        if (memory_ != nullptr) DeleteDC(memory_);
    }

    void present(const Picture& picture) override {
        // The picture and its colours are copied, so that a resize, a notice or the pause mark can
        // redraw them at any time without the program presenting again.
        std::copy(picture.pixels.begin(), picture.pixels.end(), pixels_.begin());
        const auto rgb = palette_rgb8(picture.palette);
        for (std::size_t i = 0; i < colours_.size(); ++i)
            colours_[i] = std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
        shown_ = true;
        draw();
    }

    void poll() override { take_messages(); }

    void show_paused(bool paused) override {
        const std::wstring title = paused ? title_ + L" (paused)" : title_;
        SetWindowTextW(window_, title.c_str());
        const bool changed = paused != paused_;
        paused_ = paused;
        if (changed && shown_) draw(); // the mark, or the picture without it
    }

    void show_program(std::string_view name) override {
        title_ = to_utf16(std::string(name) + " - mode13");
        // Sets the new title with or without its paused suffix. As the state does not change,
        // nothing is redrawn.
        show_paused(paused_);
    }

    void show_notice(std::string_view text) override {
        // A new notice replaces the one showing and starts its time afresh. It is taken down in
        // take_messages, so it goes only when the program polls.
        notice_ = text;
        notice_until_ = GetTickCount64() + notice::shown_ms;
        if (shown_) draw();
    }

  private:
    // Windows calls a plain function, so the object is kept in the window's user data. Messages
    // that come before WM_NCCREATE find none there and get the default handling.
    static LRESULT CALLBACK on_message(HWND window, UINT message, WPARAM w, LPARAM l) {
        if (message == WM_NCCREATE)
            SetWindowLongPtrW(
                window, GWLP_USERDATA,
                reinterpret_cast<LONG_PTR>(reinterpret_cast<CREATESTRUCTW*>(l)->lpCreateParams));
        auto* self = reinterpret_cast<Win32Display*>(GetWindowLongPtrW(window, GWLP_USERDATA));
        if (self == nullptr) return DefWindowProcW(window, message, w, l);
        return self->take(window, message, w, l);
    }

    LRESULT take(HWND window, UINT message, WPARAM w, LPARAM l) {
        switch (message) {
        // Answered here because the default handling would destroy the window while the display
        // still uses it.
        case WM_CLOSE: press_close(); return 0;
        case WM_SIZE: resize(LOWORD(l), HIWORD(l)); return 0;
        case WM_PAINT: {
            PAINTSTRUCT paint;
            const HDC dc = BeginPaint(window, &paint);
            blit(dc);
            EndPaint(window, &paint);
            return 0;
        }
        // Claims the background is erased: the bitmap covers the whole inside, and clearing it
        // first would flicker.
        case WM_ERASEBKGND: return 1;
        case WM_SETCURSOR:
            // Hides the pointer over the picture only; the borders keep their resizing arrows
            // through the default handling.
            if (LOWORD(l) == HTCLIENT) {
                SetCursor(nullptr);
                return TRUE;
            }
            break;
        case WM_DPICHANGED: {
            // Windows proposes a rectangle that suits the new monitor's DPI. In fullscreen it is
            // ignored, since the window must go on covering its monitor.
            const RECT* r = reinterpret_cast<const RECT*>(l);
            if (!fullscreen_)
                SetWindowPos(window, nullptr, r->left, r->top, r->right - r->left,
                             r->bottom - r->top, SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        case WM_SYSKEYDOWN:
            // Alt+F4 closes the window, as everywhere.
            if (w == VK_F4) break;
            // Not passing these on keeps Alt and F10 from opening the window's menu, which would
            // take the keyboard away from the PC.
            key_down(w, l);
            return 0;
        case WM_KEYDOWN: key_down(w, l); return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // Print Screen comes only as it is let go.
            if (w == VK_SNAPSHOT) print_screen();
            return 0;
        case WM_SYSCHAR:
        case WM_CHAR: return 0;
        default: break;
        }
        return DefWindowProcW(window, message, w, l);
    }

    void key_down(WPARAM key, LPARAM flags) {
        // Bit 29 is set when Alt is down during the press. For Caps Lock the low bit of the key
        // state counts: whether it is switched on, not whether it is held.
        const bool ctrl = held(VK_CONTROL), alt = (flags & (1 << 29)) != 0, shift = held(VK_SHIFT);
        const bool caps = (GetKeyState(VK_CAPITAL) & 1) != 0;
        const Press press = map_key(key, flags, ctrl, alt, shift);
        switch (press.action) {
        case Action::none: break;
        case Action::key: press_key(press.scan, shift, ctrl, caps); break;
        case Action::ctrl_break: type_ctrl_break(); break;
        case Action::pause: press_pause(); break;
        case Action::print_screen: print_screen(); break;
        case Action::fullscreen: toggle_fullscreen(); break;
        case Action::capture: machine::toggle_capture(); break;
        case Action::next_program: machine::switch_program(1); break;
        case Action::previous_program: machine::switch_program(-1); break;
        }
    }

    void take_messages() {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&message);
        if (!notice_.empty() && GetTickCount64() >= notice_until_) {
            notice_.clear();
            if (shown_) draw();
        }
    }

    // Borderless over the whole of the monitor the window is on, and back.
    void toggle_fullscreen() {
        const LONG_PTR style = GetWindowLongPtrW(window_, GWL_STYLE);
        if (!fullscreen_) {
            MONITORINFO monitor{};
            monitor.cbSize = sizeof monitor;
            // GetWindowPlacement fails unless the length is set. The placement must be read before
            // the style and size change, as it is what the way back restores.
            placement_.length = sizeof placement_;
            GetWindowPlacement(window_, &placement_);
            GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTONEAREST), &monitor);
            SetWindowLongPtrW(window_, GWL_STYLE, style & ~WS_OVERLAPPEDWINDOW);
            const RECT& r = monitor.rcMonitor;
            SetWindowPos(window_, HWND_TOP, r.left, r.top, r.right - r.left, r.bottom - r.top,
                         SWP_NOOWNERZORDER | SWP_FRAMECHANGED);
        } else {
            SetWindowLongPtrW(window_, GWL_STYLE, style | WS_OVERLAPPEDWINDOW);
            SetWindowPlacement(window_, &placement_);
            // Moves and sizes nothing; SWP_FRAMECHANGED makes Windows apply the style set above,
            // so that the borders come back.
            SetWindowPos(window_, nullptr, 0, 0, 0, 0,
                         SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER |
                             SWP_FRAMECHANGED);
        }
        fullscreen_ = !fullscreen_;
    }

    // A DIB section the size of the window's inside, top row first.
    void resize(int width, int height) {
        // A minimised window reports 0 by 0; the old bitmap is then kept, and restoring to the
        // same size needs no new one.
        if (width <= 0 || height <= 0 || (width == width_ && height == height_)) return;
        if (memory_ == nullptr) memory_ = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        // A negative height makes the rows run from the top down, as the scaler and the notices
        // write them.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        const HBITMAP bitmap = CreateDIBSection(memory_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
        // On failure the old bitmap, its bits and its size all stay in use together.
        if (bitmap == nullptr) return;
        // Selecting the new bitmap releases the old one from the DC; GDI does not delete a bitmap
        // that is still selected.
        SelectObject(memory_, bitmap);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        bitmap_ = bitmap;
        bits_ = static_cast<std::uint8_t*>(bits);
        width_ = width;
        height_ = height;
        drawable_ = scaler_.resize(scaling_, width, height);
        // Where the scaler cannot draw at this size, the window is left black, and draw only
        // copies that.
        if (!drawable_) std::fill_n(bits_, std::size_t(width) * height * 4, std::uint8_t{0});
        if (shown_) draw();
    }

    void draw() {
        // There is nothing to draw into until the first WM_SIZE has made a bitmap.
        if (bits_ == nullptr) return;
        if (drawable_) {
            // The picture is drawn afresh before any text, so a notice or mark that has ended
            // needs only another draw. Rows are width_ * 4 bytes with no padding: 3840 at a width
            // of 960.
            scaler_.draw(pixels_, colours_, bits_, width_ * 4);
            // The notice over the picture, else the mark that the PC is paused.
            const std::string_view text = !notice_.empty() ? std::string_view(notice_)
                                          : paused_        ? notice::paused_mark
                                                           : std::string_view{};
            if (!text.empty()) {
                const window::Area& a = scaler_.area();
                const notice::Place p = notice::place(a.x, a.y, a.width, a.height);
                notice::draw(text, {bits_, width_ * 4, width_, height_}, p.x, p.y, p.kx, p.ky,
                             notice_ink, notice_paper);
            }
        }
        const HDC dc = GetDC(window_);
        blit(dc);
        ReleaseDC(window_, dc);
    }

    void blit(HDC dc) {
        if (memory_ != nullptr && bits_ != nullptr)
            BitBlt(dc, 0, 0, width_, height_, memory_, 0, 0, SRCCOPY);
    }

    HWND window_ = nullptr;
    std::wstring title_;
    HDC memory_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    // Points into the memory of bitmap_, which owns it, so the two must be replaced together.
    std::uint8_t* bits_ = nullptr;
    int width_ = 0, height_ = 0;
    bool drawable_ = false, shown_ = false, fullscreen_ = false, paused_ = false;
    // Where the window stood before fullscreen; meaningful only while fullscreen_ is set.
    WINDOWPLACEMENT placement_{};
    window::Scaling scaling_ = window::Scaling::sharp;
    window::Scaler scaler_;
    std::array<std::uint8_t, framebuffer_size> pixels_{};
    std::array<std::uint32_t, 256> colours_{};
    std::string notice_;
    ULONGLONG notice_until_ = 0;
};

} // namespace

OpenedDisplay open_window(const WindowSettings& settings) {
    auto display = std::make_unique<Win32Display>();
    // A failed open destroys the display here; the destructor copes with a window that was never
    // made.
    if (Outcome<> opened = display->open(settings); !opened) return Refusal{opened.reason()};
    return display;
}

} // namespace pc::windows
