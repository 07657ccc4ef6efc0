// What a terminal answers the start-up probe, any bytes with any terminal
// size (16 bits each, as the terminal driver reports it): the answers come
// out, every other byte goes on as typed keys in its order, and the picture
// placed from them fits the terminal.
#include "fuzz.h"

#include "terminal_probe.h"

#include <string>
#include <string_view>

namespace fuzz {

namespace {

// `part` is `whole` with some bytes left out, the rest in their order.
bool subsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (const char c : whole)
        if (at < part.size() && part[at] == c) ++at;
    return at == part.size();
}

void check_layout(const pc::terminal::PixelLayout& l, int columns, int rows) {
    check(l.width >= 1 && l.height >= 1 && l.cell_columns >= 1 && l.cell_rows >= 1,
          "an empty picture");
    check(l.left >= 0 && l.top >= 0 && l.left + l.cell_columns <= std::max(columns, 1) &&
              l.top + l.cell_rows <= std::max(rows, 1),
          "a picture that leaves the terminal");
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    const std::string_view answers[] = {
        "\x1b_Gi=31;OK\x1b\\\x1b[4;600;800t\x1b[6;16;8t\x1b[?80;2$y\x1b[?62;4;22c",
        "\x1b[?1;2c",
        "ab\x1b[?64;4c\x1b[Acd",
        "\x1b[6;99999;99999t\x1b[?65;4c",
        "\x1b_Gi=31;ENOTSUPPORTED\x1b\\\x1b[?6c",
    };
    std::vector<std::vector<std::uint8_t>> out;
    for (std::string_view a : answers) {
        std::vector<std::uint8_t> seed{0x50, 0x00, 0x18, 0x00, 0x00, 0x00, 0x00, 0x00};
        seed.insert(seed.end(), a.begin(), a.end());
        out.push_back(seed);
    }
    return out;
}

} // namespace fuzz

// Input: columns, rows, x and y pixels (16 bits each), then the answers.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Input in({data, size});
    const int columns = in.u16(), rows = in.u16(), x_pixels = in.u16(), y_pixels = in.u16();
    const auto rest = in.rest();
    const std::string_view bytes(reinterpret_cast<const char*>(rest.data()), rest.size());

    std::string keys;
    const pc::terminal::ProbeAnswers answers = pc::terminal::read_answers(bytes, &keys);
    check(subsequence(keys, bytes), "keys that were not typed, or out of order");
    if (bytes.find('\x1b') == std::string_view::npos)
        check(keys == bytes && !answers.done && !answers.sixel && !answers.kitty,
              "an answer found in bytes without one");
    check(answers.text_width >= 0 && answers.text_height >= 0 && answers.cell_width >= 0 &&
              answers.cell_height >= 0,
          "a negative size");

    const pc::terminal::CellSize cell =
        pc::terminal::cell_size(columns, rows, x_pixels, y_pixels, answers);
    check(cell.width >= 0 && cell.height >= 0, "a negative cell");
    check_layout(pc::terminal::fit_sixel(columns, rows, cell), columns, rows);
    check_layout(pc::terminal::fit_kitty(columns, rows, cell), columns, rows);
    pc::terminal::choose_graphics(answers, cell.width > 0);
    return 0;
}
