// VGA_DISPLAY=terminal in a Windows console with virtual-terminal processing
// (Windows Terminal, and conhost since Windows 10): the terminal display's
// own picture, key and sixel code (platform/display/terminal_*), through the
// console's calls: its modes for raw keys and escape sequences, its size,
// writing and reading with a timeout. Where standard input is a pipe, keys
// come from it as a terminal would send them.
#include "display_console.h"

#include "display_terminal.h"
#include "terminal_bytes.h"
#include "terminal_probe.h"
#include "terminal_sixel.h"

#include "keyboard.h"
#include "retrace_clock.h"
#include "settings.h"

#include <windows.h>

#include <array>
#include <memory>
#include <string>
#include <string_view>

namespace pc::windows {

namespace {

using namespace terminal;

// Alternate screen, cursor hidden, no wrap at the right edge; given back:
// a synchronised update ended, attributes reset, wrap on, cursor shown,
// alternate screen left. The same sequences as on any terminal.
constexpr std::string_view take_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l";
constexpr std::string_view give_back_screen = "\x1B[?2026l\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";
// Sixel: pictures where the cursor is, 256 colour registers; given back.
constexpr std::string_view take_sixel = "\x1B[?80l\x1B[?1;3;256S";
constexpr std::string_view give_back_sixel = "\x1B[?1;2S";
constexpr std::string_view begin_update = "\x1B[?2026h";
constexpr std::string_view end_update = "\x1B[?2026l";
// An Esc followed by nothing for this long is the Esc key.
constexpr std::uint64_t lone_escape_ns = 25'000'000;
// Where a terminal that draws pixels tells no size: a common cell.
constexpr CellSize assumed_cell{10, 20};

// The console's calls, and nothing else of it.
struct Console {
    HANDLE out = INVALID_HANDLE_VALUE, in = INVALID_HANDLE_VALUE;
    DWORD saved_out = 0, saved_in = 0;
    UINT saved_code_page = 0;
    bool in_is_console = false;

    bool write(std::string_view bytes) const {
        while (!bytes.empty()) {
            DWORD n = 0;
            if (!WriteFile(out, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr) ||
                n == 0)
                return false;
            bytes.remove_prefix(n);
        }
        return true;
    }

    // The window's size in cells; 80 x 24 where the console does not tell.
    void size(int& columns, int& rows) const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        columns = 80;
        rows = 24;
        if (!GetConsoleScreenBufferInfo(out, &info)) return;
        columns = info.srWindow.Right - info.srWindow.Left + 1;
        rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    }

    // What the keyboard sent, waiting up to `ms` for the first of it: the
    // console's key-down characters as the bytes a terminal sends (its
    // virtual-terminal input gives the sequences), or a pipe's bytes.
    std::size_t read(std::span<char> into, DWORD ms) const {
        if (!in_is_console) {
            DWORD ready = 0;
            for (const std::uint64_t end = monotonic_ns() + std::uint64_t{ms} * 1'000'000;;) {
                if (!PeekNamedPipe(in, nullptr, 0, nullptr, &ready, nullptr)) return 0;
                if (ready > 0 || monotonic_ns() >= end) break;
                Sleep(1);
            }
            DWORD n = 0;
            if (ready == 0 ||
                !ReadFile(in, into.data(),
                          static_cast<DWORD>(std::min<std::size_t>(into.size(), ready)), &n,
                          nullptr))
                return 0;
            return n;
        }
        if (WaitForSingleObject(in, ms) != WAIT_OBJECT_0) return 0;
        std::array<INPUT_RECORD, 64> records{};
        DWORD n = 0;
        if (!ReadConsoleInputW(in, records.data(), static_cast<DWORD>(records.size()), &n))
            return 0;
        std::size_t size = 0;
        for (DWORD i = 0; i < n; ++i) {
            const INPUT_RECORD& r = records[i];
            if (r.EventType != KEY_EVENT || !r.Event.KeyEvent.bKeyDown) continue;
            const wchar_t c = r.Event.KeyEvent.uChar.UnicodeChar;
            if (c == 0) continue;
            std::array<char, 4> utf8{};
            const int k = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8.data(), 4, nullptr, nullptr);
            for (int j = 0; j < k && size < into.size(); ++j) into[size++] = utf8[j];
        }
        return size;
    }
};

class ConsoleDisplay final : public Display {
  public:
    ConsoleDisplay(ColourMode mode, TerminalKind kind) : encoder_(mode), kind_(kind) {}

    bool open(std::string& error) {
        console_.out = GetStdHandle(STD_OUTPUT_HANDLE);
        console_.in = GetStdHandle(STD_INPUT_HANDLE);
        if (!GetConsoleMode(console_.out, &console_.saved_out)) {
            error = "standard output is not a console";
            return false;
        }
        console_.in_is_console = GetConsoleMode(console_.in, &console_.saved_in) != 0;
        if (!console_.in_is_console && GetFileType(console_.in) != FILE_TYPE_PIPE) {
            error = "standard input is not a console";
            return false;
        }
        if (!SetConsoleMode(console_.out, console_.saved_out | ENABLE_PROCESSED_OUTPUT |
                                              ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                              DISABLE_NEWLINE_AUTO_RETURN)) {
            error = "the console has no virtual-terminal processing (Windows 10 and later have)";
            return false;
        }
        // Every key as it comes, Ctrl+C included, as the terminal's sequences.
        if (console_.in_is_console &&
            !SetConsoleMode(
                console_.in,
                (console_.saved_in | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS) &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE))) {
            SetConsoleMode(console_.out, console_.saved_out);
            error = "the console takes no virtual-terminal input (Windows 10 and later do)";
            return false;
        }
        // The half blocks are UTF-8, which the console takes as its code page says.
        console_.saved_code_page = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        taken_ = true;
        console_.write(take_screen);
        choose_drawing();
        return true;
    }

    ~ConsoleDisplay() override {
        if (!taken_) return;
        console_.write(graphics_give_back_);
        console_.write(give_back_screen);
        SetConsoleMode(console_.out, console_.saved_out);
        if (console_.in_is_console) SetConsoleMode(console_.in, console_.saved_in);
        if (console_.saved_code_page != 0) SetConsoleOutputCP(console_.saved_code_page);
    }

    void present(const Picture& picture) override {
        int columns = 0, rows = 0;
        console_.size(columns, rows);
        if (drawing_ == Graphics::blocks) {
            encoder_.set_layout(fit_picture(columns, rows));
            const std::string_view frame = encoder_.encode(picture.pixels, picture.palette);
            if (!frame.empty()) console_.write(frame);
            return;
        }
        CellSize cell = cell_size(columns, rows, 0, 0, answers_);
        if (cell.width == 0) cell = assumed_cell;
        const PixelLayout layout = fit_sixel(columns, rows, cell);
        const bool clear = !(layout == layout_);
        layout_ = layout;
        sixel_->set_size(layout.width, layout.height);
        const std::string_view image = sixel_->encode(picture.pixels, picture.palette);
        std::size_t n = 0;
        append(before_, n, begin_update);
        if (clear) append(before_, n, "\x1B[0m\x1B[2J");
        append(before_, n, "\x1B[");
        append_number(before_, n, static_cast<unsigned>(layout.top + 1));
        append(before_, n, ";");
        append_number(before_, n, static_cast<unsigned>(layout.left + 1));
        append(before_, n, "H");
        console_.write({before_.data(), n});
        console_.write(image);
        console_.write(end_update);
    }

    void poll() override {
        if (!probe_keys_.empty()) {
            // Keys typed while the terminal was being asked.
            for (char c : probe_keys_) type(decoder_.feed(static_cast<std::uint8_t>(c)));
            probe_keys_.clear();
            last_input_ns_ = monotonic_ns();
        }
        std::array<char, 256> bytes{};
        bool any = false;
        for (int reads = 0; reads < 16; ++reads) {
            const std::size_t n = console_.read(bytes, 0);
            if (n == 0) break;
            any = true;
            for (std::size_t i = 0; i < n; ++i)
                type(decoder_.feed(static_cast<std::uint8_t>(bytes[i])));
        }
        const std::uint64_t now = monotonic_ns();
        if (any)
            last_input_ns_ = now;
        else if (decoder_.waiting() && now - last_input_ns_ >= lone_escape_ns)
            type(decoder_.timeout());
    }

    bool owns_terminal() const override { return true; }

  private:
    // Blocks, or sixel as told or where the terminal answers that it draws
    // them (the same question as on any terminal). No kitty pictures here.
    void choose_drawing() {
        drawing_ = Graphics::blocks;
        if (kind_ == TerminalKind::blocks) return;
        answers_ = ask();
        ProbeAnswers without_kitty = answers_;
        without_kitty.kitty = false;
        const bool pixels_known = cell_size(0, 0, 0, 0, answers_).width > 0;
        const bool sixel = kind_ == TerminalKind::sixel ||
                           choose_graphics(without_kitty, pixels_known) == Graphics::sixel;
        if (!sixel) return;
        drawing_ = Graphics::sixel;
        sixel_ = std::make_unique<SixelEncoder>();
        graphics_give_back_ = give_back_sixel;
        console_.write(take_sixel);
    }

    // Up to probe_timeout_ms for the answers; what else came is kept as keys.
    ProbeAnswers ask() {
        std::array<char, 4096> bytes{};
        std::size_t size = 0;
        if (!console_.write(multiplexer_probe_query)) return {};
        const std::uint64_t end = monotonic_ns() + std::uint64_t{probe_timeout_ms} * 1'000'000;
        for (std::uint64_t now = monotonic_ns(); now < end && size < bytes.size();
             now = monotonic_ns()) {
            const auto wait_ms = static_cast<DWORD>((end - now + 999'999) / 1'000'000);
            size += console_.read(std::span(bytes).subspan(size), wait_ms);
            if (read_answers({bytes.data(), size}).done) break;
        }
        return read_answers({bytes.data(), size}, &probe_keys_);
    }

    static void type(const TypedKeys& keys) {
        for (const TypedKey& k : keys) k.ctrl_break ? type_ctrl_break() : type_key(k.key);
    }

    Console console_;
    bool taken_ = false;
    FrameEncoder encoder_;
    KeyDecoder decoder_;
    std::uint64_t last_input_ns_ = 0;
    TerminalKind kind_;
    Graphics drawing_ = Graphics::blocks;
    ProbeAnswers answers_;
    std::string probe_keys_;
    std::unique_ptr<SixelEncoder> sixel_;
    std::string_view graphics_give_back_;
    PixelLayout layout_;
    std::array<char, 64> before_{};
};

} // namespace

std::unique_ptr<Display> open_console(TerminalKind kind, std::string& error) {
    if (kind == TerminalKind::kitty) {
        error = "the console draws no kitty pictures; use sixel or blocks";
        return nullptr;
    }
    auto display =
        std::make_unique<ConsoleDisplay>(colour_mode_for(surroundings().colorterm), kind);
    if (!display->open(error)) return nullptr;
    return display;
}

} // namespace pc::windows
