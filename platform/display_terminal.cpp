#include "platform/display_terminal.h"

#include "platform/display.h"
#include "platform/retrace_clock.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace pc::terminal {

namespace {

// Beyond this a picture pixel would take more than four cells: the picture
// stops growing (and so does the memory for it).
constexpr int largest_width = 4 * screen_width, largest_height = largest_width * 3 / 8;

constexpr std::uint32_t unknown_colour = 0xFFFFFFFF;
constexpr std::uint64_t unknown_cell = ~std::uint64_t{0};

// The longest a cell can take: a cursor move (ESC [ 5 digits ; 5 digits H),
// both colours in one SGR (ESC [ 38;2;r;g;b ; 48;2;r;g;b m) and the
// character, with room to spare; plus the frame's own clear and sync.
constexpr std::size_t most_bytes_per_cell = 64;
constexpr std::size_t most_frame_overhead = 64;

constexpr std::string_view upper_half_block = "\xE2\x96\x80"; // U+2580 in UTF-8
// Synchronised update (mode 2026): terminals that know it show the frame at
// once, the others ignore it.
constexpr std::string_view begin_update = "\x1B[?2026h";
constexpr std::string_view end_update = "\x1B[?2026l";
constexpr std::string_view clear_screen = "\x1B[0m\x1B[2J";

constexpr std::array<std::uint8_t, 6> cube_levels{0, 95, 135, 175, 215, 255};

int nearest_cube_step(std::uint8_t v) {
    if (v < 48) return 0;
    if (v < 115) return 1;
    return (v - 35) / 40;
}

int square(int v) {
    return v * v;
}

} // namespace

Layout fit_picture(int columns, int rows) {
    Layout layout;
    layout.columns = std::max(columns, 1);
    layout.rows = std::max(rows, 1);
    // 4:3 with square cells of two picture rows: width / (2 * height) = 4 / 3.
    int width = std::min(layout.columns, largest_width);
    int height = width * 3 / 8;
    int room = std::min(layout.rows, largest_height);
    if (height > room) {
        height = room;
        width = height * 8 / 3;
    }
    layout.width = std::max(width, 1);
    layout.height = std::max(height, 1);
    layout.left = (layout.columns - layout.width) / 2;
    layout.top = (layout.rows - layout.height) / 2;
    return layout;
}

ColourMode colour_mode_for(const char* colorterm) {
    if (colorterm == nullptr) return ColourMode::xterm256;
    std::string_view value = colorterm;
    return value == "truecolor" || value == "24bit" ? ColourMode::true_colour
                                                    : ColourMode::xterm256;
}

std::uint8_t nearest_xterm256(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    int cr = nearest_cube_step(r), cg = nearest_cube_step(g), cb = nearest_cube_step(b);
    int cube_distance =
        square(cube_levels[cr] - r) + square(cube_levels[cg] - g) + square(cube_levels[cb] - b);
    // Greys 232..255 are 8, 18, ..., 238.
    int average = (r + g + b) / 3;
    int step = std::clamp((average - 3) / 10, 0, 23);
    int grey = 8 + 10 * step;
    int grey_distance = square(grey - r) + square(grey - g) + square(grey - b);
    if (grey_distance < cube_distance) return static_cast<std::uint8_t>(232 + step);
    return static_cast<std::uint8_t>(16 + 36 * cr + 6 * cg + cb);
}

void FrameEncoder::set_layout(const Layout& layout) {
    if (layout == layout_ && !shown_.empty()) return;
    layout_ = layout;
    const auto cells =
        static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.height);
    shown_.assign(cells, unknown_cell);
    source_column_.resize(static_cast<std::size_t>(layout.width));
    for (int x = 0; x < layout.width; ++x)
        source_column_[static_cast<std::size_t>(x)] =
            static_cast<std::uint16_t>((2 * x + 1) * screen_width / (2 * layout.width));
    // Sample each half cell at its middle.
    const int half_rows = 2 * layout.height;
    source_row_.resize(static_cast<std::size_t>(half_rows));
    for (int y = 0; y < half_rows; ++y)
        source_row_[static_cast<std::size_t>(y)] = static_cast<std::uint32_t>(
            (2 * y + 1) * screen_height / (2 * half_rows) * screen_width);
    out_.resize(cells * most_bytes_per_cell + most_frame_overhead);
    clear_ = true;
}

void FrameEncoder::redraw_all() {
    std::fill(shown_.begin(), shown_.end(), unknown_cell);
    clear_ = true;
}

std::string_view FrameEncoder::encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                                      const Palette& palette) {
    if (shown_.empty()) set_layout(fit_picture(80, 24));
    size_ = 0;
    for (std::size_t i = 0; i < colour_.size(); ++i) {
        std::uint8_t r = dac_to_8bit(palette[i].r), g = dac_to_8bit(palette[i].g),
                     b = dac_to_8bit(palette[i].b);
        colour_[i] = mode_ == ColourMode::true_colour
                         ? std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b
                         : nearest_xterm256(r, g, b);
    }
    put(begin_update);
    const std::size_t empty_size = size_;
    if (clear_) {
        put(clear_screen);
        clear_ = false;
        cursor_row_ = cursor_column_ = -1;
        foreground_ = background_ = unknown_colour;
    }
    std::uint64_t* shown = shown_.data();
    for (int y = 0; y < layout_.height; ++y) {
        const std::uint8_t* upper = pixels.data() + source_row_[static_cast<std::size_t>(2 * y)];
        const std::uint8_t* lower =
            pixels.data() + source_row_[static_cast<std::size_t>(2 * y + 1)];
        for (int x = 0; x < layout_.width; ++x, ++shown) {
            const std::uint16_t column = source_column_[static_cast<std::size_t>(x)];
            const std::uint32_t top = colour_[upper[column]], bottom = colour_[lower[column]];
            const std::uint64_t cell = std::uint64_t{top} << 32 | bottom;
            if (*shown == cell) continue;
            *shown = cell;
            move_to(layout_.top + y, layout_.left + x);
            if (top == bottom) {
                // One colour: a blank in it needs only the background.
                if (background_ != bottom) set_colours(foreground_, bottom);
                put(" ");
            } else {
                set_colours(top, bottom);
                put(upper_half_block);
            }
            // After the last column the cursor waits to wrap: treat it as lost.
            if (++cursor_column_ >= layout_.columns) cursor_row_ = cursor_column_ = -1;
        }
    }
    if (size_ == empty_size) return {};
    put(end_update);
    return {out_.data(), size_};
}

void FrameEncoder::move_to(int row, int column) {
    if (row == cursor_row_ && column == cursor_column_) return;
    put("\x1B[");
    if (row == cursor_row_ && column > cursor_column_) {
        // Forward on the same row: shorter than an absolute move.
        if (column - cursor_column_ > 1) put_number(static_cast<unsigned>(column - cursor_column_));
        put("C");
    } else {
        put_number(static_cast<unsigned>(row + 1));
        put(";");
        put_number(static_cast<unsigned>(column + 1));
        put("H");
    }
    cursor_row_ = row;
    cursor_column_ = column;
}

void FrameEncoder::set_colours(std::uint32_t foreground, std::uint32_t background) {
    bool set_foreground = foreground != foreground_ && foreground != unknown_colour;
    bool set_background = background != background_;
    if (!set_foreground && !set_background) return;
    put("\x1B[");
    if (set_foreground) put_colour(true, foreground);
    if (set_foreground && set_background) put(";");
    if (set_background) put_colour(false, background);
    put("m");
    if (set_foreground) foreground_ = foreground;
    background_ = background;
}

void FrameEncoder::put_colour(bool foreground, std::uint32_t colour) {
    put(foreground ? "38;" : "48;");
    if (mode_ == ColourMode::xterm256) {
        put("5;");
        put_number(colour);
        return;
    }
    put("2;");
    put_number(colour >> 16);
    put(";");
    put_number(colour >> 8 & 0xFF);
    put(";");
    put_number(colour & 0xFF);
}

void FrameEncoder::put(std::string_view bytes) {
    if (bytes.size() > out_.size() - size_) return; // cannot happen: sized for the worst frame
    std::memcpy(out_.data() + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
}

void FrameEncoder::put_number(unsigned n) {
    std::array<char, 10> digits;
    std::size_t count = 0;
    do {
        digits[digits.size() - ++count] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    put({digits.data() + digits.size() - count, count});
}

namespace {

TypedKeys none() {
    return {};
}

TypedKeys one(TypedKey key) {
    TypedKeys keys;
    keys.keys[0] = key;
    keys.count = 1;
    return keys;
}

TypedKeys plus(TypedKeys keys, TypedKeys more) {
    for (int i = 0; i < more.count && keys.count < 2; ++i) keys.keys[keys.count++] = more.keys[i];
    return keys;
}

TypedKeys named(std::string_view name) {
    auto key = key_by_name(name);
    return key ? one({*key}) : none();
}

constexpr Key esc_key{0x01, 0x1B};

// A byte outside any sequence.
TypedKeys plain_byte(std::uint8_t byte) {
    switch (byte) {
    case 0x03: return one({{}, true});
    case 0x0D:
    case 0x0A: return named("Enter");
    case 0x7F:
    case 0x08: return named("Backspace");
    case 0x09: return named("Tab");
    case 0x1B: return one({esc_key});
    // Ctrl with the keys that type these codes on a PC.
    case 0x00: return one({{0x03, 0x00}}); // Ctrl+2
    case 0x1C: return one({{0x2B, 0x1C}}); // Ctrl+Backslash
    case 0x1D: return one({{0x1B, 0x1D}}); // Ctrl+]
    case 0x1E: return one({{0x07, 0x1E}}); // Ctrl+6
    case 0x1F: return one({{0x0C, 0x1F}}); // Ctrl+Minus
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // Ctrl+letter: the letter's key, the control code.
        auto letter = key_for_char(static_cast<char>('a' + byte - 1));
        return letter ? one({{letter->scan, byte}}) : none();
    }
    if (byte >= 0x20 && byte < 0x7F) {
        auto key = key_for_char(static_cast<char>(byte));
        return key ? one({*key}) : none();
    }
    return none(); // stray bytes of broken UTF-8
}

// ESC [ n ~ by n.
TypedKeys tilde_key(unsigned n) {
    switch (n) {
    case 1:
    case 7: return named("Home");
    case 4:
    case 8: return named("End");
    case 2: return named("Ins");
    case 3: return named("Del");
    case 5: return named("PgUp");
    case 6: return named("PgDn");
    case 11: return named("F1");
    case 12: return named("F2");
    case 13: return named("F3");
    case 14: return named("F4");
    case 15: return named("F5");
    case 17: return named("F6");
    case 18: return named("F7");
    case 19: return named("F8");
    case 20: return named("F9");
    case 21: return named("F10");
    case 23: return named("F11");
    case 24: return named("F12");
    default: return none();
    }
}

// The letter that ends ESC [ ... or ESC O ...
TypedKeys letter_key(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A': return named("Up");
    case 'B': return named("Down");
    case 'C': return named("Right");
    case 'D': return named("Left");
    case 'H': return named("Home");
    case 'F': return named("End");
    case 'P': return named("F1");
    case 'Q': return named("F2");
    case 'R': return named("F3");
    case 'S': return named("F4");
    default: return none();
    }
}

bool is_final_byte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Alt with the key that types c: as the BIOS has it, the key's scan code and
// no character; Alt with the digit row has scan codes of its own.
TypedKeys alt_key(std::uint8_t c) {
    auto key = key_for_char(static_cast<char>(c));
    if (!key) return none();
    if (key->scan == 0x39) return one({*key}); // Alt+Space types a space
    if (key->scan >= 0x02 && key->scan <= 0x0D)
        return one({{static_cast<std::uint8_t>(0x78 + key->scan - 0x02), 0x00}});
    return one({{key->scan, 0x00}});
}

// Code page 437 from 0x80 on: the characters a PC types beyond ASCII.
constexpr std::array<char16_t, 128> code_page_437{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A character beyond ASCII, typed as a PC types it with Alt and the keypad:
// scan code 0 and its code page 437 code; one the PC has not, not at all.
TypedKeys wide_character(char32_t c) {
    for (std::size_t i = 0; i < code_page_437.size(); ++i)
        if (code_page_437[i] == c) return one({{0x00, static_cast<std::uint8_t>(0x80 + i)}});
    return none();
}

} // namespace

TypedKeys KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
    case State::ground:
        if (byte == 0x1B) {
            state_ = State::escape;
            return none();
        }
        if (byte >= 0xC2 && byte <= 0xF4) {
            // The first byte of a UTF-8 character: how many follow.
            utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            code_point_ = byte & (0x3Fu >> utf8_left_);
            state_ = State::utf8;
            return none();
        }
        return plain_byte(byte);
    case State::utf8:
        if ((byte & 0xC0) != 0x80) {
            state_ = State::ground; // broken off: the byte counts alone
            return feed(byte);
        }
        code_point_ = code_point_ << 6 | (byte & 0x3Fu);
        if (--utf8_left_ > 0) return none();
        state_ = State::ground;
        return wide_character(code_point_);
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
            params_ = {};
            param_count_ = 0;
            private_marker_ = false;
            return none();
        }
        if (byte == 'O') {
            state_ = State::ss3;
            ss3_started_ = false;
            return none();
        }
        state_ = State::ground;
        // Terminals send Alt with a key as Esc before it.
        if (byte > 0x20 && byte < 0x7F) return alt_key(byte);
        // Else the Esc was a key of its own.
        return plus(one({esc_key}), feed(byte));
    case State::csi:
        if (byte >= '0' && byte <= '9') {
            if (param_count_ == 0) param_count_ = 1;
            unsigned& p = params_[static_cast<std::size_t>(param_count_ - 1)];
            p = std::min(p * 10 + (byte - '0'), 9999u);
            return none();
        }
        if (byte == ';') {
            param_count_ =
                std::min(std::max(param_count_, 1) + 1, 4); // extra ones pile into the last
            return none();
        }
        if (byte == '[' && param_count_ == 0 && !private_marker_) {
            state_ = State::linux_function; // the Linux console's ESC [ [ A..E
            return none();
        }
        if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F) || byte == ':') {
            private_marker_ = true; // a form no key here uses: swallowed at its end
            return none();
        }
        if (is_final_byte(byte)) {
            state_ = State::ground;
            return finish_csi(byte);
        }
        // A control byte or other stray byte breaks the sequence off and counts alone.
        state_ = State::ground;
        return feed(byte);
    case State::ss3:
        ss3_started_ = true;
        if ((byte >= '0' && byte <= '9') || byte == ';') return none(); // modifiers
        if (is_final_byte(byte)) {
            state_ = State::ground;
            if (byte == 'M') return named("Enter"); // keypad Enter
            return letter_key(byte);
        }
        state_ = State::ground;
        return feed(byte);
    case State::linux_function:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E') {
            constexpr std::array<std::string_view, 5> keys{"F1", "F2", "F3", "F4", "F5"};
            return named(keys[byte - 'A']);
        }
        if (is_final_byte(byte)) return none();
        return feed(byte);
    }
    return none();
}

TypedKeys KeyDecoder::finish_csi(std::uint8_t final_byte) {
    if (private_marker_) return none();
    if (final_byte == '~') return param_count_ == 0 ? none() : tilde_key(params_[0]);
    if (final_byte == 'Z') return one({{0x0F, 0x00}}); // Shift+Tab
    return letter_key(final_byte);
}

TypedKeys KeyDecoder::timeout() {
    State was = state_;
    state_ = State::ground;
    if (was == State::escape) return one({esc_key});
    // Esc [ or Esc O and nothing more: Alt with that key.
    if (was == State::csi && param_count_ == 0 && !private_marker_) return alt_key('[');
    if (was == State::ss3 && !ss3_started_) return alt_key('O');
    return none();
}

} // namespace pc::terminal

namespace pc {

namespace {

using namespace terminal;

// Alternate screen, cursor hidden, no wrap at the right edge.
constexpr std::string_view take_screen = "\x1B[?1049h\x1B[?25l\x1B[?7l";
// Attributes reset, wrap back on, cursor shown, alternate screen left.
constexpr std::string_view give_back_screen = "\x1B[0m\x1B[?7h\x1B[?25h\x1B[?1049l";

// A terminal sends a key's sequence in one piece: an Esc followed by nothing
// for this long is the Esc key.
constexpr std::uint64_t lone_escape_ns = 25'000'000;

// The terminal as the signal handlers see it: plain static data only.
termios saved_termios{}, raw_termios{};
volatile std::sig_atomic_t screen_taken = 0;  // raw mode and our screen are on
volatile std::sig_atomic_t redraw_wanted = 0; // the screen was given back meanwhile

// False when the terminal has gone (hung up, closed).
bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = write(fd, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<std::size_t>(n));
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && errno == EAGAIN) {
            pollfd ready{fd, POLLOUT, 0};
            ::poll(&ready, 1, 100);
        } else {
            return false;
        }
    }
    return true;
}

// write() to the end, from a signal handler too.
void write_raw(std::string_view bytes) {
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        ssize_t n = write(STDOUT_FILENO, p, left);
        if (n > 0) {
            p += n;
            left -= static_cast<std::size_t>(n);
        } else if (n < 0 && errno != EINTR) {
            return;
        }
    }
}

// Both async-signal-safe. CAN first ends any sequence cut off half-written.
void give_back_now() {
    if (screen_taken == 0) return;
    screen_taken = 0;
    write_raw("\x18");
    write_raw(give_back_screen);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved_termios);
}

void take_now() {
    if (screen_taken != 0) return;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
    write_raw(take_screen);
    screen_taken = 1;
    redraw_wanted = 1;
}

void set_handler(int signal, void (*handler)(int), unsigned flags, struct sigaction* previous) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_handler = handler;
    action.sa_flags = static_cast<int>(flags);
    sigaction(signal, &action, previous);
}

// Gives the terminal back and lets the signal do what it would have done.
extern "C" void on_crash(int signal) {
    give_back_now();
    // The handler was installed reset-on-entry: this raise takes the default.
    raise(signal);
}

// Also after a stop we could not see (SIGSTOP): whatever the shell did to
// the terminal meanwhile, raw mode again and a whole new picture.
extern "C" void on_continue(int) {
    int saved_errno = errno;
    if (screen_taken != 0) {
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_termios);
        redraw_wanted = 1;
    }
    take_now();
    errno = saved_errno;
}

// Stopped (kill -TSTP): the shell gets its terminal back while we wait; we
// take it again on continuing, or at once where the stop does not happen.
extern "C" void on_stop(int) {
    int saved_errno = errno;
    give_back_now();
    set_handler(SIGTSTP, SIG_DFL, 0, nullptr);
    raise(SIGTSTP);
    set_handler(SIGTSTP, on_stop, SA_NODEFER, nullptr);
    take_now();
    errno = saved_errno;
}

struct HandledSignal {
    int signal;
    void (*handler)(int);
    unsigned flags;
};
constexpr std::array<HandledSignal, 6> handled_signals{{
    {SIGSEGV, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGABRT, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGBUS, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGFPE, on_crash, SA_RESETHAND | SA_NODEFER},
    {SIGTSTP, on_stop, SA_NODEFER},
    {SIGCONT, on_continue, SA_RESTART},
}};
std::array<struct sigaction, handled_signals.size()> previous_actions{};

class TerminalDisplay final : public Display {
  public:
    explicit TerminalDisplay(ColourMode mode) : encoder_(mode) {}

    bool open(std::string& error) {
        if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) {
            error = isatty(STDOUT_FILENO) == 0 ? "standard output is not a terminal"
                                               : "standard input is not a terminal";
            return false;
        }
        if (const char* term = std::getenv("TERM");
            term != nullptr && std::string_view(term) == "dumb") {
            error = "TERM is dumb: no cursor moves or colours";
            return false;
        }
        if (tcgetattr(STDIN_FILENO, &saved_) != 0) {
            error = std::string("cannot read the terminal's settings: ") + std::strerror(errno);
            return false;
        }
        termios raw = saved_;
        // Every key as it comes, Ctrl+C, Ctrl+S, Ctrl+Q and Ctrl+Z included;
        // reads return at once with what is there.
        raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                              ICRNL | IXON);
        raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
        raw.c_cc[VMIN] = 0;
        raw.c_cc[VTIME] = 0;
        if (tcsetattr(STDIN_FILENO, TCSANOW, &raw) != 0) {
            error = std::string("cannot set the terminal's settings: ") + std::strerror(errno);
            return false;
        }
        saved_termios = saved_;
        raw_termios = raw;
        std::fflush(stdout);
        write_all(STDOUT_FILENO, take_screen);
        screen_taken = 1;
        redraw_wanted = 0;
        for (std::size_t i = 0; i < handled_signals.size(); ++i) {
            const auto& h = handled_signals[i];
            set_handler(h.signal, h.handler, h.flags, &previous_actions[i]);
        }
        taken_ = true;
        return true;
    }

    ~TerminalDisplay() override {
        if (!taken_) return;
        for (std::size_t i = 0; i < handled_signals.size(); ++i)
            sigaction(handled_signals[i].signal, &previous_actions[i], nullptr);
        if (screen_taken == 0) return; // given back already, by a stop without continue
        screen_taken = 0;
        if (!gone_) write_all(STDOUT_FILENO, give_back_screen);
        // After the output has gone out, so no key echo lands in the picture.
        while (tcsetattr(STDIN_FILENO, gone_ ? TCSANOW : TCSADRAIN, &saved_) != 0 &&
               errno == EINTR) {
        }
    }

    void present(const Picture& picture) override {
        winsize size{};
        int columns = 80, rows = 24; // where the terminal does not tell
        if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
            columns = size.ws_col;
            rows = size.ws_row;
        }
        encoder_.set_layout(fit_picture(columns, rows));
        if (redraw_wanted != 0) {
            redraw_wanted = 0;
            encoder_.redraw_all();
        }
        if (!write_all(STDOUT_FILENO, encoder_.encode(picture.pixels, picture.palette))) hung_up();
    }

    void poll() override {
        std::array<std::uint8_t, 256> bytes;
        bool any = false;
        for (int reads = 0; reads < 16; ++reads) {
            ssize_t n = read(STDIN_FILENO, bytes.data(), bytes.size());
            if (n < 0 && errno != EAGAIN && errno != EINTR) hung_up();
            if (n <= 0) break;
            any = true;
            for (ssize_t i = 0; i < n; ++i) type(decoder_.feed(bytes[static_cast<std::size_t>(i)]));
            if (static_cast<std::size_t>(n) < bytes.size()) break;
        }
        std::uint64_t now = monotonic_ns();
        if (any)
            last_input_ns_ = now;
        else if (decoder_.waiting() && now - last_input_ns_ >= lone_escape_ns)
            type(decoder_.timeout());
    }

    bool owns_terminal() const override { return true; }

  private:
    // A terminal that has gone ends the program as its hang-up signal does,
    // even where that signal does not come (no controlling terminal).
    void hung_up() {
        if (gone_) return;
        gone_ = true;
        raise(SIGHUP);
    }

    static void type(const TypedKeys& keys) {
        for (const TypedKey& k : keys) k.ctrl_break ? type_ctrl_break() : type_key(k.key);
    }

    termios saved_{};
    bool taken_ = false;
    bool gone_ = false;
    FrameEncoder encoder_;
    KeyDecoder decoder_;
    std::uint64_t last_input_ns_ = 0;
};

} // namespace

std::unique_ptr<Display> open_terminal_display(std::string& error) {
    auto display = std::make_unique<TerminalDisplay>(colour_mode_for(std::getenv("COLORTERM")));
    if (!display->open(error)) return nullptr;
    return display;
}

} // namespace pc
