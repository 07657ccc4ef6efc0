#include "terminal_sixel.h"

#include "terminal_bytes.h"

#include <algorithm>
#include <span>

namespace pc::terminal {

namespace {

constexpr char no_bits = '?'; // a sixel that paints nothing
// A colour's columns this far apart or more go in separate stretches, which
// other colours' stretches may then share a pass with. Nearer ones are one
// stretch, its gaps painted over where later passes paint them, else
// skipped: of 4 to 129, 13 gives about the fewest bytes for fire and plasma
// pictures (bench/sixel_size.sh), and wider gaps cost time.
constexpr int stretch_gap = 13;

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
    shown_columns_ = 0;
    for (int x = 0; x < screen_width; ++x)
        if (column_start_[static_cast<std::size_t>(x)] !=
            column_start_[static_cast<std::size_t>(x + 1)])
            shown_[static_cast<std::size_t>(shown_columns_++)] = static_cast<std::uint16_t>(x);
    std::size_t worst = 64 + 256 * 20; // the head and every register
    for (int band = 0; band * 6 < height; ++band) {
        std::size_t entries =
            static_cast<std::size_t>(shown_columns_ * band_groups(source_row_, band));
        // Each entry a stretch of its own at worst: its "#255" and "$" too.
        worst += entries * 17 + 1;
    }
    out_.resize(worst);
    head_.fill(-1);
}

std::string_view SixelEncoder::encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                                      const Palette& palette) {
    if (width_ == 0) set_size(screen_width, screen_height);
    // Each colour's runs in the rows of each band: about how often the
    // picture will select it.
    std::array<std::uint32_t, 256> runs{};
    for (int y = 0; y < height_; ++y) {
        if (y % 6 != 0 && source_row_[static_cast<std::size_t>(y)] ==
                              source_row_[static_cast<std::size_t>(y - 1)])
            continue;
        const std::uint8_t* row =
            pixels.data() + std::size_t{source_row_[static_cast<std::size_t>(y)]} * screen_width;
        int last = -1;
        for (int i = 0; i < shown_columns_; ++i) {
            const std::uint8_t c = row[shown_[static_cast<std::size_t>(i)]];
            runs[c] += c != last;
            last = c;
        }
    }
    // Indices with the same DAC entry are one colour, drawn as the first.
    std::array<std::uint32_t, 256> by_rgb{};
    int count = 0;
    for (unsigned c = 0; c < 256; ++c) {
        colour_of_[c] = static_cast<std::uint8_t>(c);
        if (runs[c] == 0) continue;
        const Rgb6 rgb = palette[c];
        by_rgb[static_cast<std::size_t>(count++)] =
            std::uint32_t{rgb.r} << 24 | std::uint32_t{rgb.g} << 16 | std::uint32_t{rgb.b} << 8 | c;
    }
    const auto colours = std::span(by_rgb).first(static_cast<std::size_t>(count));
    std::sort(colours.begin(), colours.end());
    colours_ = 0;
    selections_.fill(0);
    for (std::size_t i = 0; i < colours.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(colours[i]);
        if (i > 0 && colours[i] >> 8 == colours[i - 1] >> 8)
            colour_of_[c] = colour_of_[static_cast<std::uint8_t>(colours[i - 1])];
        else
            by_selections_[static_cast<std::size_t>(colours_++)] = c;
        selections_[colour_of_[c]] += runs[c];
    }
    number_registers();

    size_ = 0;
    // Pixel aspect 1:1, zero bits leave the screen as it is; then the size.
    append(out_, size_, "\x1BP9;1;0q\"1;1;");
    append_number(out_, size_, static_cast<unsigned>(width_));
    append(out_, size_, ";");
    append_number(out_, size_, static_cast<unsigned>(height_));
    // Every register the picture uses, set before any pixel: terminals give
    // each image registers of their own, and xterm takes a register set
    // after the first pixels for every one.
    for (int i = 0; i < colours_; ++i)
        define_colour(by_selections_[static_cast<std::size_t>(i)], static_cast<unsigned>(i),
                      palette);
    current_colour_ = -1;
    for (int band = 0; band * 6 < height_; ++band) {
        if (band > 0) put_char('-');
        encode_band(pixels.data(), band);
    }
    append(out_, size_, "\x1B\\");
    return {out_.data(), size_};
}

// The registers numbered by about how often the picture selects each
// colour, the most often first: they then take the fewest digits.
void SixelEncoder::number_registers() {
    const auto colours = std::span(by_selections_).first(static_cast<std::size_t>(colours_));
    std::sort(colours.begin(), colours.end(), [&](std::uint8_t a, std::uint8_t b) {
        return selections_[a] != selections_[b] ? selections_[a] > selections_[b] : a < b;
    });
    for (std::size_t i = 0; i < colours.size(); ++i)
        register_of_[colours[i]] = static_cast<std::uint8_t>(i);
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
        for (int g = 0; g < groups; ++g)
            key = key << 8 | colour_of_[rows[static_cast<std::size_t>(g)][x]];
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
            const std::uint8_t c = colour_of_[rows[static_cast<std::size_t>(g)][x]];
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
    entries_ = entries;
    // Stamps are column numbers: forget them before the next band.
    for (int i = 0; i < used; ++i) column_seen_[used_[static_cast<std::size_t>(i)]] = 0;

    // Each colour's entries cut into stretches where a gap is long enough
    // that another colour's stretch may be written there instead.
    int count = 0;
    std::fill_n(stretch_at_.begin(), entries, std::int16_t{-1});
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
            stretches_[static_cast<std::size_t>(count)] = {
                entry_start_[at], entry_end_[at], e, e, 0, c};
            stretch_at_[at] = static_cast<std::int16_t>(count);
            ++count;
        }
        head_[c] = -1;
    }
    // The stretches by start, as their first entries are (entries go by
    // column); of those that start together, the longest first.
    for (int e = 0, n = 0; e < entries; ++e) {
        const std::int16_t s = stretch_at_[static_cast<std::size_t>(e)];
        if (s < 0) continue;
        const Stretch& stretch = stretches_[static_cast<std::size_t>(s)];
        int at = n++;
        for (; at > 0; --at) {
            const Stretch& before =
                stretches_[static_cast<std::size_t>(order_[static_cast<std::size_t>(at - 1)])];
            if (before.start != stretch.start || before.end >= stretch.end) break;
            order_[static_cast<std::size_t>(at)] = order_[static_cast<std::size_t>(at - 1)];
        }
        order_[static_cast<std::size_t>(at)] = s;
    }
    const auto order = std::span(order_).first(static_cast<std::size_t>(count));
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
    int written = 0;
    for (int left = count, pass = 0; left > 0; ++pass) {
        int cursor = 0;
        for (int at = next_unused(0); at < count; at = next_unused(first_from(at + 1, cursor))) {
            Stretch& stretch =
                stretches_[static_cast<std::size_t>(order[static_cast<std::size_t>(at)])];
            stretch.pass = static_cast<std::uint16_t>(pass);
            for (std::int16_t e = stretch.first;; e = entry_next_[static_cast<std::size_t>(e)]) {
                entry_pass_[static_cast<std::size_t>(e)] = static_cast<std::uint16_t>(pass);
                if (e == stretch.last) break;
            }
            written_[static_cast<std::size_t>(written++)] = order[static_cast<std::size_t>(at)];
            cursor = stretch.end;
            unused_[static_cast<std::size_t>(at)] = static_cast<std::int16_t>(at + 1);
            --left;
        }
    }
    int cursor = 0;
    run_end_ = -1;
    for (int i = 0; i < written; ++i) {
        const Stretch& stretch =
            stretches_[static_cast<std::size_t>(written_[static_cast<std::size_t>(i)])];
        if (i > 0 &&
            stretch.pass !=
                stretches_[static_cast<std::size_t>(written_[static_cast<std::size_t>(i - 1)])]
                    .pass) {
            put_run(cursor);
            put_char('$');
            cursor = 0;
        }
        put_stretch(stretch, cursor);
    }
    put_run(cursor);
}

// The bits of an entry's column that passes after its own paint: its
// colour may paint them too, as they are painted over.
std::uint8_t SixelEncoder::bits_painted_later(int entry) const {
    const auto at = static_cast<std::size_t>(entry);
    std::uint8_t later = 0;
    for (int e = entry - 1; e >= 0 && entry_start_[static_cast<std::size_t>(e)] == entry_start_[at];
         --e)
        if (entry_pass_[static_cast<std::size_t>(e)] > entry_pass_[at])
            later |= entry_bits_[static_cast<std::size_t>(e)];
    for (int e = entry + 1;
         e < entries_ && entry_start_[static_cast<std::size_t>(e)] == entry_start_[at]; ++e)
        if (entry_pass_[static_cast<std::size_t>(e)] > entry_pass_[at])
            later |= entry_bits_[static_cast<std::size_t>(e)];
    return later;
}

// The open run painted on up to `column` instead of a skip, where passes
// after its own paint over all it would paint there.
void SixelEncoder::widen_run_to(int column) {
    if (run_end_ < 0 || column <= run_end_) return;
    // The entries go by column: the gap's follow the run's last one's column.
    int e = run_last_ + 1;
    while (e < entries_ && entry_start_[static_cast<std::size_t>(e)] < run_end_) ++e;
    std::uint8_t may = run_may_;
    while (e < entries_ && entry_start_[static_cast<std::size_t>(e)] < column) {
        // One column's entries: the bits of those painted after the run.
        const int start = entry_start_[static_cast<std::size_t>(e)];
        std::uint8_t later = 0;
        for (; e < entries_ && entry_start_[static_cast<std::size_t>(e)] == start; ++e)
            if (entry_pass_[static_cast<std::size_t>(e)] > run_pass_)
                later |= entry_bits_[static_cast<std::size_t>(e)];
        may &= later;
        if ((run_needs_ & ~may) != 0) return;
    }
    run_may_ = may;
    run_end_ = column;
}

void SixelEncoder::put_run(int& cursor) {
    if (run_end_ < 0) return;
    put_repeat(no_bits, run_start_ - cursor);
    put_repeat(static_cast<char>(63 + run_may_), run_end_ - run_start_);
    cursor = run_end_;
    run_end_ = -1;
}

// A stretch as runs of one sixel each: an entry joins the run before it
// where one sixel paints both its bits and the run's and nothing that a
// later pass does not paint over. The last run stays open for what follows.
void SixelEncoder::put_stretch(const Stretch& stretch, int& cursor) {
    widen_run_to(stretch.start);
    put_run(cursor);
    select_colour(stretch.colour);
    run_pass_ = stretch.pass;
    for (std::int16_t e = stretch.first;; e = entry_next_[static_cast<std::size_t>(e)]) {
        const auto at = static_cast<std::size_t>(e);
        const int start = entry_start_[at], end = entry_end_[at];
        const std::uint8_t needs = entry_bits_[at];
        const auto may = static_cast<std::uint8_t>(needs | bits_painted_later(e));
        widen_run_to(start);
        const std::uint8_t both_need = run_needs_ | needs, both_may = run_may_ & may;
        if (start == run_end_ && (both_need & ~both_may) == 0) {
            run_needs_ = both_need;
            run_may_ = both_may;
            run_end_ = end;
            run_last_ = e;
        } else {
            put_run(cursor);
            run_needs_ = needs;
            run_may_ = may;
            run_start_ = start;
            run_end_ = end;
            run_last_ = e;
        }
        if (e == stretch.last) break;
    }
}

void SixelEncoder::select_colour(std::uint8_t colour) {
    if (colour == current_colour_) return;
    put_char('#');
    append_number(out_, size_, register_of_[colour]);
    current_colour_ = colour;
}

void SixelEncoder::define_colour(std::uint8_t index, unsigned number, const Palette& palette) {
    const Rgb6 rgb = palette[index];
    if (register_length_[index] == 0 || !(register_rgb_[index] == rgb)) {
        // ";2;r;g;b": after "#n", register n in RGB percentages.
        auto& text = register_text_[index];
        std::size_t n = 0;
        append(text, n, ";2");
        for (std::uint8_t component : {rgb.r, rgb.g, rgb.b}) {
            append(text, n, ";");
            append_number(text, n, percent(component));
        }
        register_length_[index] = static_cast<std::uint8_t>(n);
        register_rgb_[index] = rgb;
    }
    append(out_, size_, "#");
    append_number(out_, size_, number);
    append(out_, size_, {register_text_[index].data(), register_length_[index]});
}

void SixelEncoder::put_repeat(char sixel, int count) {
    if (count <= 0) return;
    if (count <= 3) {
        for (int i = 0; i < count; ++i) put_char(sixel);
        return;
    }
    put_char('!');
    append_number(out_, size_, static_cast<unsigned>(count));
    put_char(sixel);
}

void SixelEncoder::put_char(char c) {
    if (size_ < out_.size()) out_[size_++] = c;
}

} // namespace pc::terminal
