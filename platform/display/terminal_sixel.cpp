#include "terminal_sixel.h"

#include "terminal_bytes.h"

#include <algorithm>
#include <span>

namespace pc::terminal {

namespace {

constexpr char no_bits = '?'; // a sixel that paints nothing
// A colour's columns this far apart or more go in separate stretches, which
// other colours' stretches may then share a pass with. Only short gaps pay
// for their "!N?": the fewest bytes for fire and plasma pictures from 4 down
// (bench/sixel_size.sh).
constexpr int stretch_gap = 4;

// A DAC component as the percentage sixel colour registers take.
unsigned percent(std::uint8_t component) {
    return (dac_to_8bit(component) * 100u + 127u) / 255u;
}

// The count of source rows in each band of six picture rows, at most.
int band_groups(const std::vector<std::uint8_t>& source_row, int band) {
    int groups = 0;
    int last = -1;
    for (int k = 0; k < 6; ++k) {
        std::size_t y = static_cast<std::size_t>(band * 6 + k);
        if (y >= source_row.size()) break;
        if (source_row[y] != last) ++groups;
        last = source_row[y];
    }
    return groups;
}

} // namespace

void SixelEncoder::set_size(int width, int height) {
    width = std::clamp(width, 1, largest_pixel_width);
    height = std::clamp(height, 1, largest_pixel_height);
    if (width == width_ && height == height_) return;
    width_ = width;
    height_ = height;
    // Picture column X shows source column (2X + 1) * 320 / (2 * width): the
    // middle of its share. Source column x so starts at the first such X.
    column_start_.assign(screen_width + 1, static_cast<std::uint16_t>(width));
    for (int x = width - 1; x >= 0; --x)
        column_start_[static_cast<std::size_t>((2 * x + 1) * screen_width / (2 * width))] =
            static_cast<std::uint16_t>(x);
    for (int x = screen_width - 1; x >= 0; --x)
        column_start_[static_cast<std::size_t>(x)] =
            std::min(column_start_[static_cast<std::size_t>(x)],
                     column_start_[static_cast<std::size_t>(x + 1)]);
    source_row_.resize(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y)
        source_row_[static_cast<std::size_t>(y)] =
            static_cast<std::uint8_t>((2 * y + 1) * screen_height / (2 * height));
    // The worst band: every shown column has a colour of its own in each
    // source row; each such entry writes a gap and a run (six bytes each
    // at most: "!2560?"), each colour a "$" and "#255".
    int shown_columns = 0;
    for (int x = 0; x < screen_width; ++x)
        shown_columns += column_start_[static_cast<std::size_t>(x)] !=
                         column_start_[static_cast<std::size_t>(x + 1)];
    std::size_t worst = 64 + 256 * 20; // the head and every register
    for (int band = 0; band * 6 < height; ++band) {
        std::size_t entries =
            static_cast<std::size_t>(shown_columns * band_groups(source_row_, band));
        // Each entry a stretch of its own at worst: its "#255" and "$" too.
        worst += entries * 17 + 1;
    }
    out_.resize(worst);
    head_.fill(-1);
}

std::string_view SixelEncoder::encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                                      const Palette& palette) {
    if (width_ == 0) set_size(screen_width, screen_height);
    size_ = 0;
    // Pixel aspect 1:1, zero bits leave the screen as it is; then the size.
    put("\x1BP9;1;0q\"1;1;");
    put_number(static_cast<unsigned>(width_));
    put_char(';');
    put_number(static_cast<unsigned>(height_));
    // Every register the picture uses, set before any pixel: terminals give
    // each image registers of their own, and xterm takes a register set
    // after the first pixels for every one.
    std::array<bool, 256> used{};
    for (int y = 0; y < height_; ++y) {
        if (y > 0 && source_row_[static_cast<std::size_t>(y)] ==
                         source_row_[static_cast<std::size_t>(y - 1)])
            continue;
        const std::uint8_t* row =
            pixels.data() + std::size_t{source_row_[static_cast<std::size_t>(y)]} * screen_width;
        for (int x = 0; x < screen_width; ++x)
            if (column_start_[static_cast<std::size_t>(x)] !=
                column_start_[static_cast<std::size_t>(x + 1)])
                used[row[x]] = true;
    }
    for (int c = 0; c < 256; ++c)
        if (used[static_cast<std::size_t>(c)]) define_colour(static_cast<std::uint8_t>(c), palette);
    for (int band = 0; band * 6 < height_; ++band) {
        if (band > 0) put_char('-');
        encode_band(pixels.data(), band);
    }
    put("\x1B\\");
    return {out_.data(), size_};
}

void SixelEncoder::encode_band(const std::uint8_t* pixels, int band) {
    // The band's rows as distinct source rows, each with the bits it covers.
    std::array<const std::uint8_t*, 6> rows{};
    std::array<std::uint8_t, 6> masks{};
    int groups = 0;
    for (int k = 0; k < 6 && band * 6 + k < height_; ++k) {
        const std::uint8_t* row =
            pixels +
            std::size_t{source_row_[static_cast<std::size_t>(band * 6 + k)]} * screen_width;
        if (groups > 0 && rows[static_cast<std::size_t>(groups - 1)] == row) {
            masks[static_cast<std::size_t>(groups - 1)] |= static_cast<std::uint8_t>(1 << k);
        } else {
            rows[static_cast<std::size_t>(groups)] = row;
            masks[static_cast<std::size_t>(groups)] = static_cast<std::uint8_t>(1 << k);
            ++groups;
        }
    }

    int used = 0, entries = 0;
    // A column like the one before (pictures of wide cells have many) only
    // widens that one's entries.
    std::uint64_t previous_key = ~std::uint64_t{0};
    std::array<std::int16_t, 6> previous{};
    int previous_count = 0, previous_end = -1;
    for (int x = 0; x < screen_width; ++x) {
        const int start = column_start_[static_cast<std::size_t>(x)],
                  end = column_start_[static_cast<std::size_t>(x + 1)];
        if (start == end) continue; // too narrow to show at this size
        std::uint64_t key = 0;
        for (int g = 0; g < groups; ++g) key = key << 8 | rows[static_cast<std::size_t>(g)][x];
        if (key == previous_key && start == previous_end) {
            for (int i = 0; i < previous_count; ++i)
                entry_end_[static_cast<std::size_t>(previous[static_cast<std::size_t>(i)])] =
                    static_cast<std::uint16_t>(end);
            previous_end = end;
            continue;
        }
        const auto stamp = static_cast<std::uint16_t>(x + 1);
        std::array<std::uint8_t, 6> here{};
        int count = 0;
        for (int g = 0; g < groups; ++g) {
            const std::uint8_t c = rows[static_cast<std::size_t>(g)][x];
            if (column_seen_[c] != stamp) {
                column_seen_[c] = stamp;
                column_bits_[c] = masks[static_cast<std::size_t>(g)];
                here[static_cast<std::size_t>(count++)] = c;
            } else {
                column_bits_[c] |= masks[static_cast<std::size_t>(g)];
            }
        }
        for (int i = 0; i < count; ++i) {
            const std::uint8_t c = here[static_cast<std::size_t>(i)];
            const auto e = static_cast<std::int16_t>(entries++);
            entry_start_[static_cast<std::size_t>(e)] = static_cast<std::uint16_t>(start);
            entry_end_[static_cast<std::size_t>(e)] = static_cast<std::uint16_t>(end);
            entry_bits_[static_cast<std::size_t>(e)] = column_bits_[c];
            entry_next_[static_cast<std::size_t>(e)] = -1;
            if (head_[c] < 0) {
                head_[c] = e;
                used_[static_cast<std::size_t>(used++)] = c;
            } else {
                entry_next_[static_cast<std::size_t>(tail_[c])] = e;
            }
            tail_[c] = e;
            previous[static_cast<std::size_t>(i)] = e;
        }
        previous_key = key;
        previous_count = count;
        previous_end = end;
    }
    // Stamps are column numbers: forget them before the next band.
    for (int i = 0; i < used; ++i) column_seen_[used_[static_cast<std::size_t>(i)]] = 0;

    // Each colour's entries cut into stretches where a gap is long enough
    // that another colour's stretch may be written there instead.
    int count = 0;
    for (int i = 0; i < used; ++i) {
        const std::uint8_t c = used_[static_cast<std::size_t>(i)];
        for (std::int16_t e = head_[c]; e >= 0; e = entry_next_[static_cast<std::size_t>(e)]) {
            const auto at = static_cast<std::size_t>(e);
            Stretch* open = count > 0 ? &stretches_[static_cast<std::size_t>(count - 1)] : nullptr;
            if (open != nullptr && open->colour == c &&
                entry_start_[at] - open->end < stretch_gap) {
                open->end = entry_end_[at];
                open->last = e;
                continue;
            }
            stretches_[static_cast<std::size_t>(count)] = {entry_start_[at], entry_end_[at], e, e,
                                                           c};
            order_[static_cast<std::size_t>(count)] = static_cast<std::int16_t>(count);
            ++count;
        }
        head_[c] = -1;
    }
    const auto order = std::span(order_).first(static_cast<std::size_t>(count));
    // In place (a stable sort would allocate); ties in the order made.
    std::sort(order.begin(), order.end(), [&](std::int16_t a, std::int16_t b) {
        const int start_a = stretches_[static_cast<std::size_t>(a)].start,
                  start_b = stretches_[static_cast<std::size_t>(b)].start;
        return start_a != start_b ? start_a < start_b : a < b;
    });
    for (int i = 0; i <= count; ++i)
        unused_[static_cast<std::size_t>(i)] = static_cast<std::int16_t>(i);
    // The first position at or after `at` whose stretch is not written yet.
    const auto next_unused = [&](int at) {
        while (unused_[static_cast<std::size_t>(at)] != at) {
            const std::int16_t next =
                unused_[static_cast<std::size_t>(unused_[static_cast<std::size_t>(at)])];
            unused_[static_cast<std::size_t>(at)] = next;
            at = next;
        }
        return at;
    };
    // The first position from `from` on whose stretch starts at `column` or after.
    const auto first_from = [&](int from, int column) {
        const auto tail = order.subspan(static_cast<std::size_t>(from));
        return from +
               static_cast<int>(
                   std::partition_point(tail.begin(), tail.end(),
                                        [&](std::int16_t s) {
                                            return stretches_[static_cast<std::size_t>(s)].start <
                                                   column;
                                        }) -
                   tail.begin());
    };
    // Passes: each from the left, the first stretch not written yet, then
    // always the next that starts after the last one ends.
    current_colour_ = -1;
    for (int left = count, pass = 0; left > 0; ++pass) {
        if (pass > 0) put_char('$');
        int cursor = 0;
        for (int at = next_unused(0); at < count; at = next_unused(first_from(at + 1, cursor))) {
            put_stretch(stretches_[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])],
                        cursor);
            unused_[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(at + 1);
            --left;
        }
    }
}

void SixelEncoder::put_stretch(const Stretch& stretch, int& cursor) {
    if (stretch.colour != current_colour_) {
        put_char('#');
        put_number(stretch.colour);
        current_colour_ = stretch.colour;
    }
    char run = 0;
    int run_start = 0, run_end = 0;
    for (std::int16_t e = stretch.first;; e = entry_next_[static_cast<std::size_t>(e)]) {
        const auto at = static_cast<std::size_t>(e);
        const int start = entry_start_[at], end = entry_end_[at];
        const char sixel = static_cast<char>(63 + entry_bits_[at]);
        if (sixel == run && start == run_end) {
            run_end = end;
        } else {
            if (run != 0) {
                put_repeat(no_bits, run_start - cursor);
                put_repeat(run, run_end - run_start);
                cursor = run_end;
            }
            run = sixel;
            run_start = start;
            run_end = end;
        }
        if (e == stretch.last) break;
    }
    put_repeat(no_bits, run_start - cursor);
    put_repeat(run, run_end - run_start);
    cursor = run_end;
}

void SixelEncoder::define_colour(std::uint8_t index, const Palette& palette) {
    const Rgb6 rgb = palette[index];
    if (register_length_[index] == 0 || !(register_rgb_[index] == rgb)) {
        // "#n;2;r;g;b": register n in RGB percentages, rebuilt on a change.
        auto& text = register_text_[index];
        std::size_t n = 0;
        append(text, n, "#");
        append_number(text, n, index);
        append(text, n, ";2");
        for (std::uint8_t component : {rgb.r, rgb.g, rgb.b}) {
            append(text, n, ";");
            append_number(text, n, percent(component));
        }
        register_length_[index] = static_cast<std::uint8_t>(n);
        register_rgb_[index] = rgb;
    }
    put({register_text_[index].data(), register_length_[index]});
}

void SixelEncoder::put_repeat(char sixel, int count) {
    if (count <= 0) return;
    if (count <= 3) {
        for (int i = 0; i < count; ++i) put_char(sixel);
        return;
    }
    put_char('!');
    put_number(static_cast<unsigned>(count));
    put_char(sixel);
}

void SixelEncoder::put(std::string_view bytes) {
    append(out_, size_, bytes);
}

void SixelEncoder::put_char(char c) {
    if (size_ < out_.size()) out_[size_++] = c;
}

void SixelEncoder::put_number(unsigned n) {
    append_number(out_, size_, n);
}

} // namespace pc::terminal
