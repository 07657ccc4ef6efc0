// VGA_DISPLAY=terminal in a Windows console with virtual-terminal processing
// (Windows Terminal, and conhost since Windows 10): the terminal display's
// own picture, key and sixel code (platform/display/terminal_*), through the
// console's calls: its modes for raw keys and escape sequences, its size,
// writing and reading with a timeout. Where standard input is a pipe, keys
// come from it as a terminal would send them.
#include "display_console.h"

#include "terminal_screen.h"

#include "retrace_clock.h"
#include "settings.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace pc::windows {

namespace {

using namespace terminal;

// Alternate screen, cursor hidden, no wrap at the right edge; given back:
// a synchronised update ended, attributes reset, wrap on, cursor shown,
// alternate screen left. The same sequences as on any terminal.
constexpr std::string_view take_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l";
constexpr std::string_view give_back_screen = "\x1B[?2026l\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

// Keys from a pipe on standard input: a thread of their own waits in the
// reads (a pipe cannot be asked what it holds everywhere: wine's cannot),
// and the display takes what came, waiting as long as it may. Never freed:
// the thread may still wait in a read as the process ends.
struct PipeKeys {
    std::mutex lock;
    std::condition_variable came;
    std::array<char, 4096> bytes{};
    std::size_t size = 0;
    bool ended = false;

    static PipeKeys& from(HANDLE in) {
        static PipeKeys* keys = [in] {
            auto* started = new PipeKeys;
            std::thread([started, in] { started->read_all(in); }).detach();
            return started;
        }();
        return *keys;
    }

    void read_all(HANDLE in) {
        std::array<char, 256> chunk{};
        for (DWORD n = 0;
             ReadFile(in, chunk.data(), static_cast<DWORD>(chunk.size()), &n, nullptr) && n > 0;) {
            std::unique_lock held(lock);
            // A display that has stopped reading loses what does not fit.
            const std::size_t kept = std::min<std::size_t>(n, bytes.size() - size);
            std::copy_n(chunk.begin(), kept, bytes.begin() + static_cast<long>(size));
            size += kept;
            came.notify_all();
        }
        std::unique_lock held(lock);
        ended = true;
        came.notify_all();
    }

    std::size_t take(std::span<char> into, DWORD ms) {
        std::unique_lock held(lock);
        came.wait_for(held, std::chrono::milliseconds(ms), [&] { return size > 0 || ended; });
        const std::size_t n = std::min(size, into.size());
        std::copy_n(bytes.begin(), n, into.begin());
        std::copy(bytes.begin() + static_cast<long>(n), bytes.begin() + static_cast<long>(size),
                  bytes.begin());
        size -= n;
        return n;
    }
};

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
    TerminalSize size() const {
        CONSOLE_SCREEN_BUFFER_INFO info{};
        if (!GetConsoleScreenBufferInfo(out, &info)) return {};
        return {info.srWindow.Right - info.srWindow.Left + 1,
                info.srWindow.Bottom - info.srWindow.Top + 1};
    }

    // What the keyboard sent, waiting up to `ms` for the first of it: the
    // console's key-down characters as the bytes a terminal sends (its
    // virtual-terminal input gives the sequences), or a pipe's bytes.
    std::size_t read(std::span<char> into, DWORD ms) const {
        if (!in_is_console) return PipeKeys::from(in).take(into, ms);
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
    ConsoleDisplay(ColourMode mode, TerminalKind kind) : screen_(mode, kind) {}

    Outcome<> open() {
        console_.out = GetStdHandle(STD_OUTPUT_HANDLE);
        console_.in = GetStdHandle(STD_INPUT_HANDLE);
        if (!GetConsoleMode(console_.out, &console_.saved_out))
            return Refusal{"standard output is not a console"};
        console_.in_is_console = GetConsoleMode(console_.in, &console_.saved_in) != 0;
        if (!console_.in_is_console && GetFileType(console_.in) != FILE_TYPE_PIPE)
            return Refusal{"standard input is not a console"};
        if (!SetConsoleMode(console_.out, console_.saved_out | ENABLE_PROCESSED_OUTPUT |
                                              ENABLE_VIRTUAL_TERMINAL_PROCESSING |
                                              DISABLE_NEWLINE_AUTO_RETURN))
            return Refusal{
                "the console has no virtual-terminal processing (Windows 10 and later have)"};
        // Every key as it comes, Ctrl+C included, as the terminal's sequences.
        if (console_.in_is_console &&
            !SetConsoleMode(
                console_.in,
                (console_.saved_in | ENABLE_VIRTUAL_TERMINAL_INPUT | ENABLE_EXTENDED_FLAGS) &
                    ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                        ENABLE_PROCESSED_INPUT | ENABLE_QUICK_EDIT_MODE))) {
            SetConsoleMode(console_.out, console_.saved_out);
            return Refusal{"the console takes no virtual-terminal input (Windows 10 and later do)"};
        }
        // The half blocks are UTF-8, which the console takes as its code page says.
        console_.saved_code_page = GetConsoleOutputCP();
        SetConsoleOutputCP(CP_UTF8);
        taken_ = true;
        console_.write(take_screen);
        choose_drawing();
        return {};
    }

    ~ConsoleDisplay() override {
        if (!taken_) return;
        console_.write(screen_.give_back());
        console_.write(give_back_screen);
        SetConsoleMode(console_.out, console_.saved_out);
        if (console_.in_is_console) SetConsoleMode(console_.in, console_.saved_in);
        if (console_.saved_code_page != 0) SetConsoleOutputCP(console_.saved_code_page);
    }

    void present(const Picture& picture) override {
        const Screen::Frame frame = screen_.draw(picture, console_.size(), false);
        for (const std::string_view piece : frame.pieces) console_.write(piece);
    }

    void poll() override {
        std::array<std::uint8_t, 256> bytes{};
        bool any = false;
        for (int reads = 0; reads < 16; ++reads) {
            const std::size_t n =
                console_.read({reinterpret_cast<char*>(bytes.data()), bytes.size()}, 0);
            if (n == 0) break;
            any = true;
            screen_.read(std::span(bytes).first(n), monotonic_ns());
        }
        if (!any) screen_.nothing_read(monotonic_ns());
    }

    bool owns_terminal() const override { return true; }

  private:
    // Blocks, or sixel as told or where the terminal answers that it draws
    // them (the same question as on any terminal, without kitty's: there
    // are no kitty pictures here).
    void choose_drawing() {
        if (!screen_.asks()) return;
        std::string keys;
        const ProbeAnswers answers = ask(keys);
        const TerminalSize size = console_.size();
        screen_.choose(answers, cell_size(size.columns, size.rows, 0, 0, answers).width > 0,
                       std::move(keys));
        console_.write(screen_.take());
    }

    // Up to probe_timeout_ms for the answers; what else came is kept as keys.
    ProbeAnswers ask(std::string& keys) {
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
        return read_answers({bytes.data(), size}, &keys);
    }

    Console console_;
    bool taken_ = false;
    Screen screen_;
};

} // namespace

OpenedDisplay open_console(TerminalKind kind) {
    if (kind == TerminalKind::kitty)
        return Refusal{"the console draws no kitty pictures; use sixel or blocks"};
    auto display =
        std::make_unique<ConsoleDisplay>(colour_mode_for(surroundings().colorterm), kind);
    if (Outcome<> opened = display->open(); !opened) return Refusal{opened.reason()};
    return display;
}

} // namespace pc::windows
