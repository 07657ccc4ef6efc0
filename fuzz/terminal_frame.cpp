// The terminal's frame encoder against a plain terminal model: for any
// terminal size, palette and pictures, the bytes sent for each frame must
// leave every cell showing its two picture pixels (the upper half block in
// two colours, or a blank in one), nothing outside the picture, and only
// sequences a terminal draws with. The 256-colour choice must be one of the
// nearest of the 240 colours.
#include "fuzz.h"

#include "display_terminal.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace fuzz {

namespace {

using pc::terminal::ColourMode;

constexpr std::uint32_t unset = 0xFFFFFFFF;

// The numbers of one sequence; the encoder sends at most ten.
struct Params {
    std::array<unsigned, 12> values{};
    std::size_t count = 0;
    void push(unsigned v) {
        check(count < values.size(), "a sequence with too many numbers");
        values[count++] = v;
    }
    std::size_t size() const { return count; }
    bool empty() const { return count == 0; }
    unsigned& back() { return values[count - 1]; }
    unsigned operator[](std::size_t k) const { return values[k]; }
};

struct Cell {
    bool block = false; // else a blank
    std::uint32_t foreground = unset, background = unset;
};

// What a terminal does with the encoder's bytes: cursor moves (absolute and
// forward), clear, SGR reset and colours, synchronised-update marks, blanks
// and the upper half block. Anything else is a finding.
struct Terminal {
    int columns, rows;
    std::vector<Cell> cells;
    int row = 0, column = 0;
    std::uint32_t foreground = unset, background = unset;

    Terminal(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}

    void put(bool block) {
        check(row >= 0 && row < rows && column >= 0 && column < columns,
              "a character outside the terminal");
        Cell& cell = cells[static_cast<std::size_t>(row * columns + column)];
        cell = {block, block ? foreground : unset, background};
        ++column;
    }

    void sgr(const Params& p) {
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (p[k] == 0) {
                foreground = background = unset;
                continue;
            }
            check((p[k] == 38 || p[k] == 48) && k + 1 < p.size(), "an SGR the encoder never sends");
            std::uint32_t& target = p[k] == 38 ? foreground : background;
            if (p[k + 1] == 5) {
                check(k + 2 < p.size() && p[k + 2] >= 16 && p[k + 2] <= 255,
                      "a bad 256-colour SGR");
                target = p[k + 2];
                k += 2;
            } else {
                check(p[k + 1] == 2 && k + 4 < p.size(), "a bad 24-bit SGR");
                check(p[k + 2] < 256 && p[k + 3] < 256 && p[k + 4] < 256, "a component past 255");
                target = p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4];
                k += 4;
            }
        }
    }

    void apply(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes.substr(i, 3) == "\xE2\x96\x80") {
                put(true);
                i += 3;
                continue;
            }
            if (bytes[i] == ' ') {
                put(false);
                ++i;
                continue;
            }
            check(bytes[i] == '\x1B' && i + 1 < bytes.size() && bytes[i + 1] == '[',
                  "a byte that is neither a cell nor a sequence");
            std::size_t j = i + 2;
            const bool private_mode = j < bytes.size() && bytes[j] == '?';
            if (private_mode) ++j;
            Params p;
            bool number = false;
            for (; j < bytes.size() && ((bytes[j] >= '0' && bytes[j] <= '9') || bytes[j] == ';');
                 ++j) {
                if (!number) p.push(0), number = true;
                if (bytes[j] == ';') {
                    p.push(0);
                } else {
                    check(p.back() < 100000, "a number too long");
                    p.back() = p.back() * 10 + static_cast<unsigned>(bytes[j] - '0');
                }
            }
            check(j < bytes.size(), "a sequence cut off");
            const char final_byte = bytes[j];
            i = j + 1;
            if (private_mode) {
                check(p.size() == 1 && p[0] == 2026 && (final_byte == 'h' || final_byte == 'l'),
                      "a private mode other than the synchronised update");
                continue;
            }
            const auto param = [&](std::size_t k) { return k < p.size() && p[k] != 0 ? p[k] : 1u; };
            switch (final_byte) {
            case 'H':
                row = static_cast<int>(param(0)) - 1;
                column = static_cast<int>(param(1)) - 1;
                break;
            case 'C': column += static_cast<int>(param(0)); break;
            case 'J':
                check(p.size() == 1 && p[0] == 2, "a clear other than the whole screen");
                for (Cell& c : cells) c = {false, unset, background};
                break;
            case 'm':
                if (p.size() == 0) p.push(0);
                sgr(p);
                break;
            default: check(false, "a control the encoder never sends");
            }
        }
    }
};

int squared(int v) {
    return v * v;
}

// The colour code of palette entry `index` as the frame must show it.
std::uint32_t shown_colour(const pc::Palette& palette, std::uint8_t index, ColourMode mode) {
    const auto widen = [](std::uint8_t v) { return static_cast<std::uint8_t>(v << 2 | v >> 4); };
    const std::uint8_t r = widen(palette[index].r), g = widen(palette[index].g),
                       b = widen(palette[index].b);
    if (mode == ColourMode::true_colour) return std::uint32_t{r} << 16 | std::uint32_t{g} << 8 | b;
    const std::uint8_t chosen = pc::terminal::nearest_xterm256(r, g, b);
    // The 240 fixed colours: a 6x6x6 cube and 24 greys.
    const auto rgb_of = [](int code) -> std::array<int, 3> {
        if (code >= 232) {
            const int v = 8 + 10 * (code - 232);
            return {v, v, v};
        }
        constexpr std::array<int, 6> levels{0, 95, 135, 175, 215, 255};
        const int c = code - 16;
        return {levels[static_cast<std::size_t>(c / 36)],
                levels[static_cast<std::size_t>(c / 6 % 6)],
                levels[static_cast<std::size_t>(c % 6)]};
    };
    const auto distance = [&](int code) {
        const auto [cr, cg, cb] = rgb_of(code);
        return squared(cr - r) + squared(cg - g) + squared(cb - b);
    };
    check(chosen >= 16, "a theme colour chosen");
    int best = distance(16);
    for (int code = 17; code < 256; ++code) best = std::min(best, distance(code));
    check(distance(chosen) == best, "not a nearest 256-colour entry");
    return chosen;
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    std::vector<std::vector<std::uint8_t>> out;
    for (const std::uint8_t mode : {std::uint8_t{0}, std::uint8_t{1}}) {
        for (auto [columns, rows] :
             {std::pair{80, 24}, std::pair{200, 60}, std::pair{1, 1}, std::pair{7, 40}}) {
            std::vector<std::uint8_t> seed{mode,
                                           0x40,
                                           0x01,
                                           0xC8,
                                           0x00,
                                           static_cast<std::uint8_t>(columns),
                                           static_cast<std::uint8_t>(rows),
                                           3};
            for (int i = 0; i < 96; ++i) seed.push_back(static_cast<std::uint8_t>(i * 37));
            out.push_back(seed);
        }
    }
    return out;
}

} // namespace fuzz

// Input: mode, a terminal size for the layout alone (16 bits each), the
// columns and rows frames are drawn in, the frames, then bytes that fill
// the palettes and pictures (repeated as needed).
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Input in({data, size});
    const ColourMode mode = in.byte() & 1 ? ColourMode::true_colour : ColourMode::xterm256;
    // Any terminal size for the layout; frames drawn in one of up to 100 x 40.
    const int any_columns = in.u16(), any_rows = in.u16();
    const pc::terminal::Layout any = pc::terminal::fit_picture(any_columns, any_rows);
    check(any.width >= 1 && any.height >= 1 && any.width <= 1280 && any.height <= 480 &&
              any.left >= 0 && any.top >= 0 && any.left + any.width <= std::max(any_columns, 1) &&
              any.top + any.height <= std::max(any_rows, 1),
          "a layout that does not fit its terminal");
    const int columns = 1 + in.byte() % 100, rows = 1 + in.byte() % 40;
    const int frames = 1 + in.byte() % 3;
    const auto fill = in.rest();
    std::size_t next = 0;
    const auto draw = [&] { return fill.empty() ? std::uint8_t{0} : fill[next++ % fill.size()]; };

    pc::terminal::FrameEncoder encoder(mode);
    const pc::terminal::Layout layout = pc::terminal::fit_picture(columns, rows);
    check(layout.width >= 1 && layout.height >= 1 && layout.left >= 0 && layout.top >= 0 &&
              layout.left + layout.width <= columns && layout.top + layout.height <= rows,
          "the picture does not fit the terminal");
    encoder.set_layout(layout);
    Terminal terminal(columns, rows);
    static std::array<std::uint8_t, pc::framebuffer_size> pixels;
    pc::Palette palette{};
    for (int f = 0; f < frames; ++f) {
        for (auto& entry : palette)
            entry = {static_cast<std::uint8_t>(draw() & 63), static_cast<std::uint8_t>(draw() & 63),
                     static_cast<std::uint8_t>(draw() & 63)};
        // A few colours, a tile of them repeated over the picture: cells
        // repeat from frame to frame and within one.
        const std::uint8_t colours = static_cast<std::uint8_t>(1 + draw() % 8);
        std::array<std::uint8_t, 331> tile{}; // a prime, so rows do not line up
        for (auto& p : tile) p = static_cast<std::uint8_t>(draw() % colours);
        for (std::size_t i = 0; i < pixels.size(); i += tile.size())
            std::copy_n(tile.begin(), std::min(tile.size(), pixels.size() - i),
                        pixels.begin() + static_cast<std::ptrdiff_t>(i));
        if (draw() % 5 == 0) encoder.redraw_all();
        std::array<std::uint32_t, 256> codes{};
        for (std::size_t i = 0; i < colours; ++i)
            codes[i] = shown_colour(palette, static_cast<std::uint8_t>(i), mode);
        const std::string_view bytes = encoder.encode(pixels, palette);
        check(bytes.size() <= static_cast<std::size_t>(layout.width * layout.height) * 64 + 64,
              "more bytes than the worst frame needs");
        terminal.apply(bytes);
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x) {
                const Cell& cell = terminal.cells[static_cast<std::size_t>(y * columns + x)];
                const int cx = x - layout.left, cy = y - layout.top;
                if (cx < 0 || cy < 0 || cx >= layout.width || cy >= layout.height) {
                    check(!cell.block && cell.background == unset, "drawn outside the picture");
                    continue;
                }
                // Each cell samples the middle of its column and of its two half rows.
                const int column = (2 * cx + 1) * 320 / (2 * layout.width);
                const int half_rows = 2 * layout.height;
                const int upper = (2 * (2 * cy) + 1) * 200 / (2 * half_rows);
                const int lower = (2 * (2 * cy + 1) + 1) * 200 / (2 * half_rows);
                const std::uint32_t top =
                    codes[pixels[static_cast<std::size_t>(upper * 320 + column)]];
                const std::uint32_t bottom =
                    codes[pixels[static_cast<std::size_t>(lower * 320 + column)]];
                if (top == bottom) {
                    check(cell.background == bottom && (!cell.block || cell.foreground == top),
                          "a one-colour cell shows another colour");
                } else {
                    check(cell.block && cell.foreground == top && cell.background == bottom,
                          "a two-colour cell is not its upper and lower pixel");
                }
            }
    }
    return 0;
}
