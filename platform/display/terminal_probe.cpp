#include "terminal_probe.h"

#include "terminal_sixel.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace pc::terminal {

namespace {

constexpr int largest_parameter = 99999;

struct Csi {
    std::array<int, 16> params{};
    int count = 0;
    bool private_marker = false; // '?' first
    bool other_marker = false;   // any other intermediate or marker byte
    char intermediate = 0;       // the last of 0x20..0x2F
    char final_byte = 0;
    std::size_t length = 0; // bytes from the ESC on; 0: not ended
};

// The control sequence at the start of `s` (which begins ESC [).
Csi read_csi(std::string_view s) {
    Csi c;
    std::size_t i = 2;
    if (i < s.size() && s[i] == '?') {
        c.private_marker = true;
        ++i;
    }
    for (; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b >= '0' && b <= '9') {
            if (c.count == 0) c.count = 1;
            int& p = c.params[static_cast<std::size_t>(c.count - 1)];
            p = std::min(p * 10 + (b - '0'), largest_parameter);
        } else if (b == ';') {
            if (c.count == 0) c.count = 1;
            c.count = std::min(c.count + 1, static_cast<int>(c.params.size()));
        } else if (b >= 0x20 && b <= 0x2F) {
            c.intermediate = static_cast<char>(b);
        } else if (b >= 0x3A && b <= 0x3F) {
            c.other_marker = true;
        } else if (b >= 0x40 && b <= 0x7E) {
            c.final_byte = static_cast<char>(b);
            c.length = i + 1;
            return c;
        } else {
            // A control byte breaks it off: what came so far is no answer.
            c.length = i;
            return c;
        }
    }
    return c; // not ended yet
}

} // namespace

ProbeAnswers read_answers(std::string_view bytes, std::string* keys) {
    ProbeAnswers a;
    auto pass = [&](std::string_view key_bytes) {
        if (keys != nullptr) keys->append(key_bytes);
    };
    std::size_t i = 0;
    while (i < bytes.size()) {
        std::string_view s = bytes.substr(i);
        if (s[0] != '\x1B') {
            std::size_t next = s.find('\x1B');
            pass(s.substr(0, next));
            if (next == std::string_view::npos) break;
            i += next;
            continue;
        }
        if (s.size() < 2) {
            pass(s); // a lone Esc at the end: a key, or the start of something cut off
            break;
        }
        if (s[1] == '_' || s[1] == 'P') {
            // A string (APC, DCS) up to ST: the kitty answer is "Gi=31;OK".
            std::size_t end = s.find("\x1B\\", 2);
            std::string_view body = s.substr(2, end == std::string_view::npos ? s.npos : end - 2);
            if (s[1] == '_' && body.starts_with("Gi=31") && body.find(";OK") != s.npos &&
                end != std::string_view::npos)
                a.kitty = true;
            if (end == std::string_view::npos) {
                // Cut off by the timeout: the key decoder sees the rest come
                // and swallows it there.
                pass(s);
                break;
            }
            i += end + 2;
            continue;
        }
        if (s[1] != '[') {
            pass(s.substr(0, 1)); // Esc and whatever follows are keys
            ++i;
            continue;
        }
        Csi c = read_csi(s);
        if (c.length == 0) {
            pass(s); // unfinished: as above
            break;
        }
        if (c.private_marker && !c.other_marker && c.intermediate == '$' && c.final_byte == 'y' &&
            c.count == 2 && c.params[0] == 80) {
            a.sixel_display_mode = c.params[1];
        } else if (c.private_marker && !c.other_marker && c.intermediate == 0 &&
                   c.final_byte == 'c') {
            a.done = true;
            for (int k = 1; k < c.count; ++k)
                a.sixel = a.sixel || c.params[static_cast<std::size_t>(k)] == 4;
        } else if (!c.private_marker && !c.other_marker && c.intermediate == 0 &&
                   c.final_byte == 't' && c.count == 3 && (c.params[0] == 4 || c.params[0] == 6)) {
            const int height = c.params[1], width = c.params[2];
            if (width > 0 && height > 0) {
                (c.params[0] == 4 ? a.text_width : a.cell_width) = width;
                (c.params[0] == 4 ? a.text_height : a.cell_height) = height;
            }
        } else {
            pass(s.substr(0, c.length)); // a key's sequence
        }
        i += c.length;
    }
    return a;
}

bool inside_multiplexer(const char* tmux, const char* sty, const char* term) {
    const auto set = [](const char* v) { return v != nullptr && *v != '\0'; };
    const std::string_view t = term != nullptr ? term : "";
    return set(tmux) || set(sty) || t == "screen" || t.starts_with("screen.") ||
           t.starts_with("screen-") || t == "tmux" || t.starts_with("tmux-");
}

Graphics choose_graphics(const ProbeAnswers& answers, bool pixel_size_known) {
    if (answers.kitty) return Graphics::kitty;
    if (answers.sixel && pixel_size_known) return Graphics::sixel;
    return Graphics::blocks;
}

CellSize cell_size(int columns, int rows, int x_pixels, int y_pixels, const ProbeAnswers& answers) {
    if (columns <= 0 || rows <= 0) return {};
    if (x_pixels >= columns && y_pixels >= rows) return {x_pixels / columns, y_pixels / rows};
    if (answers.text_width >= columns && answers.text_height >= rows)
        return {answers.text_width / columns, answers.text_height / rows};
    if (answers.cell_width > 0 && answers.cell_height > 0)
        return {answers.cell_width, answers.cell_height};
    return {};
}

namespace {

// The largest 4:3 picture within width x height pixels. The room is counted
// in 64 bits: a terminal may claim cells of up to 99999 pixels.
void fit_4_3(std::int64_t room_width, std::int64_t room_height, int& width, int& height) {
    width = static_cast<int>(
        std::min({room_width, room_height * 4 / 3, std::int64_t{largest_pixel_width}}));
    height = width * 3 / 4;
    width = std::max(width, 1);
    height = std::max(height, 1);
}

} // namespace

PixelLayout fit_sixel(int columns, int rows, CellSize cell) {
    PixelLayout l;
    l.columns = std::max(columns, 1);
    l.rows = std::max(rows, 1);
    const int cw = std::max(cell.width, 1), ch = std::max(cell.height, 1);
    const int room_rows = std::max(l.rows - 1, 1);
    fit_4_3(std::int64_t{l.columns} * cw, std::int64_t{room_rows} * ch, l.width, l.height);
    l.cell_columns = (l.width + cw - 1) / cw;
    l.cell_rows = (l.height + ch - 1) / ch;
    l.left = (l.columns - l.cell_columns) / 2;
    l.top = (room_rows - l.cell_rows) / 2;
    return l;
}

PixelLayout fit_kitty(int columns, int rows, CellSize cell) {
    PixelLayout l;
    l.columns = std::max(columns, 1);
    l.rows = std::max(rows, 1);
    const int cw = std::max(cell.width, 1), ch = std::max(cell.height, 1);
    int width = 0, height = 0;
    fit_4_3(std::int64_t{l.columns} * cw, std::int64_t{l.rows} * ch, width, height);
    // Whole cells, rounded to the nearest, within the terminal.
    l.cell_columns = std::clamp((width + cw / 2) / cw, 1, l.columns);
    l.cell_rows = std::clamp((height + ch / 2) / ch, 1, l.rows);
    l.width = l.cell_columns * cw;
    l.height = l.cell_rows * ch;
    l.left = (l.columns - l.cell_columns) / 2;
    l.top = (l.rows - l.cell_rows) / 2;
    return l;
}

} // namespace pc::terminal
