#include "window_scale.h"

#include "window_scale_kernels.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pc::window {

namespace {

constexpr int picture_width = 320, picture_height = 200;

// The largest 4:3 rectangle in the window, centred.
Area four_by_three(int width, int height) {
    Area a{0, 0, width, width * 3 / 4};
    if (a.height > height) a = {0, 0, height * 4 / 3, height};
    a.width = std::max(a.width, 1);
    a.height = std::max(a.height, 1);
    a.x = (width - a.width) / 2;
    a.y = (height - a.height) / 2;
    return a;
}

// `a` towards `b` by t / 256, each 8-bit channel alone.
inline std::uint32_t mix(std::uint32_t a, std::uint32_t b, std::uint32_t t) {
    const std::uint32_t s = 256 - t;
    const std::uint32_t rb = ((a & 0xFF00FFu) * s + (b & 0xFF00FFu) * t) >> 8 & 0xFF00FFu;
    const std::uint32_t ga =
        (((a >> 8) & 0xFF00FFu) * s + ((b >> 8) & 0xFF00FFu) * t) & 0xFF00FF00u;
    return rb | ga;
}

// Picked once, on the first picture, for the processor it runs on.
void mix_rows(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* out, std::size_t bytes,
              unsigned t) {
    static const MixRowsFunction picked = fastest<MixRowsFunction>(mix_rows_variants);
    picked(a, b, out, bytes, t);
}
void mix_columns(const std::uint8_t* a, const std::uint8_t* b, const std::uint8_t* weights,
                 std::uint8_t* out, std::size_t bytes) {
    static const MixColumnsFunction picked = fastest<MixColumnsFunction>(mix_columns_variants);
    picked(a, b, weights, out, bytes);
}

// A row scaled to `shade` / 256 of its brightness, byte by byte, as mix_rows.
void shade_row(const std::uint8_t* __restrict from, std::uint8_t* __restrict out, std::size_t bytes,
               unsigned shade) {
    const auto w = static_cast<std::uint16_t>(shade);
    for (std::size_t i = 0; i < bytes; ++i) out[i] = static_cast<std::uint8_t>((from[i] * w) >> 8);
}
void shade_in_place(std::uint8_t* row, std::size_t bytes, unsigned shade) {
    const auto w = static_cast<std::uint16_t>(shade);
    for (std::size_t i = 0; i < bytes; ++i) row[i] = static_cast<std::uint8_t>((row[i] * w) >> 8);
}

// Every row goes out to the window past the caches: the display server
// reads it next, not us, and a store that first fetches the line the server
// last read costs more than the drawing. Rows are worked out in a small
// buffer that stays in the cache, then stored once. A cache line is stored
// to either past the caches or through them, never both: a line with both
// goes out half-written and is fetched again.
constexpr std::uintptr_t line_bytes = 64;

bool line_aligned(const std::uint8_t* p) {
    return reinterpret_cast<std::uintptr_t>(p) % line_bytes == 0;
}

// A row copied into the window, its whole cache lines past the caches.
void stream_row(std::uint8_t* __restrict out, const std::uint8_t* __restrict from,
                std::size_t bytes) {
#if defined(__SSE2__)
    std::size_t head =
        (line_bytes - reinterpret_cast<std::uintptr_t>(out) % line_bytes) % line_bytes;
    if (head > bytes) head = bytes;
    std::memcpy(out, from, head);
    std::size_t i = head;
    for (; i + line_bytes <= bytes; i += line_bytes)
        for (std::size_t j = 0; j < line_bytes; j += 16)
            _mm_stream_si128(reinterpret_cast<__m128i*>(out + i + j),
                             _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i + j)));
    std::memcpy(out + i, from + i, bytes - i);
#else
    std::memcpy(out, from, bytes);
#endif
}

// Each of a row's colours k times; k known here, so that the stores unroll.
template<int k>
void widen(const std::uint32_t* __restrict row, std::uint32_t* __restrict out) {
    for (int x = 0; x < picture_width; ++x)
        for (int i = 0; i < k; ++i) out[x * k + i] = row[x];
}

#if defined(__SSE2__)
// Which of four colours each of the four pixels of store m shows, as the
// immediate of a 32-bit shuffle: pixel 4m + i of the widened row shows
// colour (4m + i) / k.
template<int k, int m>
constexpr int widen_shuffle = [] {
    int imm = 0;
    for (int i = 0; i < 4; ++i) imm |= (4 * m + i) / k % 4 << 2 * i;
    return imm;
}();

// widen<k> stored past the caches, `out` at the start of a cache line (the
// row, 1280 k bytes, ends at the end of one): each four colours are k
// stores, each a shuffle of the four.
template<int k>
void widen_streamed(const std::uint32_t* __restrict row, std::uint8_t* __restrict out) {
    auto* to = reinterpret_cast<__m128i*>(out);
    for (int x = 0; x < picture_width; x += 4, to += k) {
        const __m128i four = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + x));
        [&]<int... m>(std::integer_sequence<int, m...>) {
            (_mm_stream_si128(to + m, _mm_shuffle_epi32(four, (widen_shuffle<k, m>))), ...);
        }
        (std::make_integer_sequence<int, k>{});
    }
}
#endif

// Up to this many screen columns a picture column, a row is widened as it
// is stored, each time it is stored (where it starts a cache line); wider,
// the stores outrun the shuffles, and a row is widened once into a buffer
// and copied from there as often as it repeats.
constexpr int widened_as_stored = 4;

} // namespace

Area fit_area(Scaling scaling, int width, int height) {
    if (scaling == Scaling::integer) {
        // Rows n screen rows tall; the width 4/3 of the height, rounded.
        for (int n = height / picture_height; n >= 1; --n) {
            int w = (4 * picture_height * n + 1) / 3;
            if (w <= width)
                return {(width - w) / 2, (height - picture_height * n) / 2, w, picture_height * n};
        }
    }
    return four_by_three(width, height);
}

void map_axis(Scaling scaling, int picture, int screen, std::span<Tap> taps) {
    assert(taps.size() >= static_cast<std::size_t>(screen));
    auto tap = [](int source, int weight) {
        return Tap{static_cast<std::uint16_t>(source), static_cast<std::uint8_t>(weight)};
    };
    const int k = screen / picture;
    if (scaling == Scaling::nearest || k == 0) {
        for (int i = 0; i < screen; ++i) taps[i] = tap(i * picture / screen, 0);
        return;
    }
    // Screen row i's centre in the k-times picture: p = (i + 1/2) P / screen - 1/2,
    // with P = k * picture, kept as the fraction num / (2 * screen).
    const int scaled = k * picture;
    const long long denominator = 2LL * screen;
    for (int i = 0; i < screen; ++i) {
        long long num = (2LL * i + 1) * scaled - screen;
        if (num <= 0) {
            taps[i] = tap(0, 0);
            continue;
        }
        int q = static_cast<int>(num / denominator);
        int weight = static_cast<int>(num % denominator * 256 / denominator);
        // Only where q and q + 1 belong to different picture rows is there
        // anything to mix.
        bool edge = (q + 1) % k == 0 && q + 1 < scaled;
        taps[i] = tap(q / k, edge ? weight : 0);
    }
}

void map_shades(int picture, int screen, std::span<std::uint16_t> shades) {
    assert(shades.size() >= static_cast<std::size_t>(screen));
    const int k = screen / picture;
    std::fill_n(shades.begin(), screen, std::uint16_t{256});
    if (k < 2) return;
    // Each screen row belongs to the picture row its centre falls in; the
    // last `dark` rows of each picture row are its scanline, the same
    // height for every picture row even where they are 3 and 4 rows tall.
    const int dark = (k + 1) / 3;
    auto picture_row = [&](int i) {
        return static_cast<int>((2LL * i + 1) * picture / (2LL * screen));
    };
    for (int i = 0; i < screen; ++i)
        if (i + dark >= screen || picture_row(i + dark) != picture_row(i))
            shades[static_cast<std::size_t>(i)] = dark_shade;
}

bool Scaler::resize(Scaling scaling, int width, int height) {
    if (width <= 0 || height <= 0) return false;
    if (scaling == scaling_ && width == width_ && height == height_) return true;
    scaling_ = scaling;
    width_ = width;
    height_ = height;
    area_ = fit_area(scaling, width, height);
    columns_.resize(static_cast<std::size_t>(area_.width));
    rows_.resize(static_cast<std::size_t>(area_.height));
    map_axis(scaling, picture_width, area_.width, columns_);
    map_axis(scaling, picture_height, area_.height, rows_);
    shades_.clear();
    if (scaling == Scaling::crt) {
        shades_.resize(rows_.size());
        map_shades(picture_height, area_.height, shades_);
    }
    whole_columns_ = area_.width % picture_width == 0 ? area_.width / picture_width : 0;
    // Rows are worked out at the picture's width where each picture column
    // is whole screen columns (they are widened on their way out), else at
    // the area's.
    const std::size_t worked = whole_columns_ > 0 ? picture_width + 1 : columns_.size();
    held_.assign(2 * worked, 0);
    worked_.assign(worked, 0);
    widened_.assign(whole_columns_ > 0 ? columns_.size() : 0, 0);
    gathered_.assign(whole_columns_ > 0 ? 0 : 2 * columns_.size(), 0);
    column_weights_.resize(whole_columns_ > 0 ? 0 : 4 * columns_.size());
    for (std::size_t i = 0; i < column_weights_.size() / 4; ++i)
        std::fill_n(column_weights_.begin() + static_cast<std::ptrdiff_t>(4 * i), 4,
                    columns_[i].weight);
    return true;
}

void Scaler::expand_row(const std::uint8_t* source, const std::array<std::uint32_t, 256>& colours,
                        std::uint32_t* out) const {
    if (whole_columns_ > 0) {
        // The row's colours once; one past the end as the last column's neighbour.
        for (int x = 0; x < picture_width; ++x) out[x] = colours[source[x]];
        out[picture_width] = out[picture_width - 1];
        return;
    }
    std::array<std::uint32_t, picture_width + 1> row;
    for (int x = 0; x < picture_width; ++x) row[static_cast<std::size_t>(x)] = colours[source[x]];
    row[picture_width] = row[picture_width - 1];
    // Both colours of each column side by side, then mixed all at once;
    // mixing by weight 0 gives the colour itself: no branch a column.
    std::uint32_t* left = gathered_.data();
    std::uint32_t* right = left + columns_.size();
    for (std::size_t i = 0; i < columns_.size(); ++i) {
        left[i] = row[columns_[i].source];
        right[i] = row[columns_[i].source + 1u];
    }
    mix_columns(reinterpret_cast<const std::uint8_t*>(left),
                reinterpret_cast<const std::uint8_t*>(right), column_weights_.data(),
                reinterpret_cast<std::uint8_t*>(out), columns_.size() * 4);
}

void Scaler::store_row(const std::uint32_t* row, std::uint8_t* out, bool& widened) const {
    const int k = whole_columns_;
    const auto bytes = static_cast<std::size_t>(area_.width) * 4;
    if (k == 0) {
        stream_row(out, reinterpret_cast<const std::uint8_t*>(row), bytes);
        return;
    }
#if defined(__SSE2__)
    if (line_aligned(out) && k <= widened_as_stored) {
        [&]<int... n>(std::integer_sequence<int, n...>) {
            ((k == n + 1 ? widen_streamed<n + 1>(row, out) : void()), ...);
        }
        (std::make_integer_sequence<int, widened_as_stored>{});
        return;
    }
#endif
    std::uint32_t* to = widened_.data();
    if (!widened) {
        switch (k) {
        case 1: std::memcpy(to, row, bytes); break;
        case 2: widen<2>(row, to); break;
        case 3: widen<3>(row, to); break;
        case 4: widen<4>(row, to); break;
        default:
            for (int x = 0; x < picture_width; ++x)
                std::fill_n(to + static_cast<std::ptrdiff_t>(x) * k, k, row[x]);
            break;
        }
        widened = true;
    }
    stream_row(out, reinterpret_cast<const std::uint8_t*>(to), bytes);
}

void Scaler::draw(std::span<const std::uint8_t, 64000> picture,
                  const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels,
                  int pitch) const {
    draw_rows(picture, colours, pixels, pitch, 0, height_);
}

std::pair<int, int> Scaler::rows_showing(int top, int bottom) const {
    // The taps go down the picture as the rows go down the window.
    auto last_row = [](const Tap& t) { return t.source + (t.weight != 0 ? 1 : 0); };
    int first = 0, end = area_.height;
    while (first < end && last_row(rows_[static_cast<std::size_t>(first)]) < top) ++first;
    while (end > first && rows_[static_cast<std::size_t>(end - 1)].source > bottom) --end;
    return {area_.y + first, area_.y + end};
}

void Scaler::draw_rows(std::span<const std::uint8_t, 64000> picture,
                       const std::array<std::uint32_t, 256>& colours, std::uint8_t* pixels,
                       int pitch, int first, int end) const {
    first = std::max(first, 0);
    end = std::min(end, height_);
    auto line = [&](int y) { return pixels + static_cast<std::ptrdiff_t>(y) * pitch; };
    for (int y = first; y < std::min(end, area_.y); ++y)
        std::memset(line(y), 0, static_cast<std::size_t>(width_) * 4);
    for (int y = std::max(first, area_.y + area_.height); y < end; ++y)
        std::memset(line(y), 0, static_cast<std::size_t>(width_) * 4);

    // Two picture rows' colours, reused while the rows go down; the one
    // other than `keep` makes room for a new one.
    const std::size_t worked = worked_.size();
    std::uint32_t* held[2] = {held_.data(), held_.data() + worked};
    int held_row[2] = {-1, -1};
    auto colours_of = [&](int row, const std::uint32_t* keep) {
        for (int s = 0; s < 2; ++s)
            if (held_row[s] == row) return held[s];
        const int s = held[0] == keep ? 1 : 0;
        held_row[s] = row;
        expand_row(picture.data() + row * picture_width, colours, held[s]);
        return held[s];
    };

    const std::size_t worked_bytes = worked * 4;
    const std::uint32_t* row = nullptr;
    bool widened = false; // `row` is in widened_ at the area's width
    Tap previous_tap{0xFFFF, 0};
    unsigned previous_shade = 256;
    for (int y = std::max(first - area_.y, 0); y < std::min(end - area_.y, area_.height); ++y) {
        std::uint8_t* out = line(area_.y + y);
        if (area_.x > 0) std::memset(out, 0, static_cast<std::size_t>(area_.x) * 4);
        const int right = width_ - area_.x - area_.width;
        if (right > 0)
            std::memset(out + static_cast<std::size_t>(area_.x + area_.width) * 4, 0,
                        static_cast<std::size_t>(right) * 4);
        const Tap& t = rows_[static_cast<std::size_t>(y)];
        const unsigned shade = shades_.empty() ? 256 : shades_[static_cast<std::size_t>(y)];
        // A row like the one above is stored again from the same colours.
        if (row == nullptr || t != previous_tap || shade != previous_shade) {
            widened = false;
            auto* worked_out = reinterpret_cast<std::uint8_t*>(worked_.data());
            if (t.weight == 0) {
                row = colours_of(t.source, nullptr);
                if (shade != 256) {
                    shade_row(reinterpret_cast<const std::uint8_t*>(row), worked_out, worked_bytes,
                              shade);
                    row = worked_.data();
                }
            } else {
                const std::uint32_t* a = colours_of(t.source, nullptr);
                const std::uint32_t* b = colours_of(t.source + 1, a);
                mix_rows(reinterpret_cast<const std::uint8_t*>(a),
                         reinterpret_cast<const std::uint8_t*>(b), worked_out, worked_bytes,
                         t.weight);
                if (shade != 256) shade_in_place(worked_out, worked_bytes, shade);
                row = worked_.data();
            }
            previous_tap = t;
            previous_shade = shade;
        }
        store_row(row, out + static_cast<std::size_t>(area_.x) * 4, widened);
    }
#if defined(__SSE2__)
    _mm_sfence(); // the streamed rows are out before the server is told
#endif
}

} // namespace pc::window
