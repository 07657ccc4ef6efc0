// A model of a terminal that knows only what the terminal display sends:
// absolute and forward cursor moves, clear, SGR colours (24-bit and 256),
// private modes, the upper half block and the blank. Tests feed it the
// display's output and read back the cells.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// Colours are 0xRRGGBB or a 256-colour index; a blank keeps no foreground.
struct Screen {
    // Lies outside both colour forms, since 24-bit values end at 0xFFFFFF and indices at 255, so a
    // set colour never equals it.
    static constexpr std::uint32_t default_colour = 0xFFFFFFFF;
    struct Cell {
        std::string ch = " ";
        std::uint32_t foreground = default_colour, background = default_colour;
        // Compares character and both colours, so whole cell vectors can be compared with ==.
        friend bool operator==(const Cell&, const Cell&) = default;
    };
    int columns, rows;
    std::vector<Cell> cells;
    // Zero-based, while the cursor moves in the byte stream count from 1.
    int row = 0, column = 0;
    std::uint32_t foreground = default_colour, background = default_colour;
    // Running totals that nothing here resets; a test wanting the cost of one picture takes the
    // difference.
    int clears = 0, absolute_moves = 0, colour_changes = 0, characters = 0;

    Screen(int c, int r) : columns(c), rows(r), cells(static_cast<std::size_t>(c * r)) {}
    const Cell& at(int x, int y) const { return cells[static_cast<std::size_t>(y * columns + x)]; }

    // Cursor, colours and cells carry over from call to call, but a half-received sequence does
    // not: each call must end on a whole sequence or character.
    void apply(std::string_view bytes) {
        std::size_t i = 0;
        while (i < bytes.size()) {
            if (bytes[i] == '\x1B') {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t j = i + 2;
                bool private_mode = j < bytes.size() && bytes[j] == '?';
                if (private_mode) ++j;
                // Digits build up in the last entry and ';' opens a new one, so "5;12" gives {5,
                // 12} and "5;" gives {5, 0}.
                std::vector<int> params{0};
                bool any = false;
                for (; j < bytes.size() && (std::isdigit(bytes[j]) || bytes[j] == ';'); ++j) {
                    if (bytes[j] == ';')
                        params.push_back(0);
                    else
                        params.back() = params.back() * 10 + (bytes[j] - '0');
                    any = true;
                }
                ASSERT_LT(j, bytes.size());
                // Without digits or ';' the list goes out empty, not as a single 0.
                control(bytes[j], private_mode, any ? params : std::vector<int>{});
                i = j + 1;
            } else if (bytes.substr(i, 3) == "\xE2\x96\x80") {
                put("\xE2\x96\x80");
                i += 3;
            } else {
                ASSERT_EQ(bytes[i], ' ') << "unexpected byte " << int(bytes[i]);
                put(" ");
                ++i;
            }
        }
    }

    void control(char final_byte, bool private_mode, const std::vector<int>& p) {
        if (private_mode) {
            ASSERT_TRUE(final_byte == 'h' || final_byte == 'l');
            return;
        }
        // A missing parameter and an explicit 0 both take the fallback, so a bare "H" goes to row
        // 0, column 0, and "5;12H" to row 4, column 11.
        auto param = [&](std::size_t k, int fallback) {
            return k < p.size() && p[k] != 0 ? p[k] : fallback;
        };
        switch (final_byte) {
        case 'H':
            row = param(0, 1) - 1;
            column = param(1, 1) - 1;
            ++absolute_moves;
            break;
        case 'C': column += param(0, 1); break;
        case 'J':
            ASSERT_EQ(param(0, 0), 2);
            // Cleared cells take the current background, not the default one; the cursor stays
            // where it is.
            for (auto& c : cells) c = Cell{" ", default_colour, background};
            ++clears;
            break;
        case 'm': sgr(p); break;
        default: FAIL() << "unexpected control " << final_byte;
        }
    }

    void sgr(const std::vector<int>& p) {
        ++colour_changes;
        for (std::size_t k = 0; k < p.size(); ++k) {
            if (p[k] == 0) {
                foreground = background = default_colour;
            } else if ((p[k] == 38 || p[k] == 48) && k + 1 < p.size()) {
                // Codes 38 and 48 share one parser: "38;2;255;128;0" stores 0xFF8000 as the
                // foreground. The skip covers the arguments, and the loop's own step then reaches
                // the next code.
                std::uint32_t& target = p[k] == 38 ? foreground : background;
                if (p[k + 1] == 5) {
                    target = static_cast<std::uint32_t>(p[k + 2]);
                    k += 2;
                } else {
                    ASSERT_EQ(p[k + 1], 2);
                    target = static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
                    k += 4;
                }
            } else {
                FAIL() << "unexpected SGR " << p[k];
            }
        }
    }

    void put(std::string_view ch) {
        ASSERT_GE(row, 0);
        ASSERT_LT(row, rows);
        ASSERT_GE(column, 0);
        // The cursor may rest just past the last column after a full row; there is no wrapping, so
        // another character there fails unless a move comes first.
        ASSERT_LT(column, columns) << "written past the right edge";
        auto& cell = cells[static_cast<std::size_t>(row * columns + column)];
        // A blank shows no foreground, so dropping it keeps blanks equal whatever colour was last
        // selected.
        cell = {std::string(ch), ch == " " ? default_colour : foreground, background};
        ++column;
        ++characters;
    }
};

} // namespace test
