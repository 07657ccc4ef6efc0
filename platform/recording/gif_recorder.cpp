// The GIF recorder: an animated, looping GIF at the program's speed (see
// gif_timing.h). Each frame holds only what changed since the frame before:
// the smallest rectangle around the changed pixels, unchanged ones
// transparent where that packs smaller, the palette in the global table
// while it stays the first picture's and in a local one when it differs.
// The system's compressor (gif_lzw.h) does the LZW compression, into
// memory; the few fixed bytes of the records around each image are written
// here, so that a frame can be tried
// two ways and the smaller kept. Everything lives in memory fixed at open,
// and the file is written in large chunks, at least once a second, each
// ending with a whole frame: a run killed outright leaves a GIF that shows
// every frame up to its last chunk.
#include "colour.h"
#include "gif_lzw.h"
#include "gif_timing.h"
#include "recorder.h"
#include "recorders.h"
#include "recording_file.h"
#include "write_all.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace pc {

namespace {

constexpr std::size_t pixel_count = framebuffer_size;

// Pixels 1.2 times taller than wide: GIF keeps a pixel's width over its
// height as ratio * 64 - 15, so 64 / 1.2 - 15 = 38.3.
constexpr std::uint8_t pixel_aspect = 38;

// One frame's compressed pixels: at worst 64000 codes of
// 12 bits in blocks of 255 bytes each with its length.
constexpr std::size_t image_capacity = 1 << 17;
// The file is written whenever less than two frames' worth is left here.
constexpr std::size_t file_capacity = 1 << 20;
constexpr std::size_t flush_at = file_capacity - 2 * image_capacity;
// And at least this often, so that a run killed outright loses no more.
constexpr auto flush_every = std::chrono::seconds(1);

template<std::size_t N>
struct Bytes {
    std::array<std::uint8_t, N> data;
    std::size_t size = 0;
    bool overflow = false;

    void put(const std::uint8_t* bytes, std::size_t n) {
        if (size + n > N) {
            overflow = true;
            return;
        }
        std::memcpy(data.data() + size, bytes, n);
        size += n;
    }
    void put(std::initializer_list<std::uint8_t> bytes) { put(std::data(bytes), bytes.size()); }
    void put16(unsigned v) {
        put({static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }
};

struct Rect {
    int x, y, w, h;
};

// A colour as one number, 0x00RRGGBB.
std::uint32_t packed(const Rgb8& c) {
    return std::uint32_t{c.r} << 16 | std::uint32_t{c.g} << 8 | c.b;
}

struct State {
    RecordingFile out;
    std::string failure; // set once writing failed
    bool started = false;
    bool closed = false;
    std::chrono::steady_clock::time_point flushed;

    // The compressor packs each image into one of the two image buffers;
    // the records around the images are a few fixed bytes, written here.
    std::unique_ptr<gif::LzwCompressor> lzw;

    // The pacer holds up to two pictures before they become frames.
    gif::FramePacer pacer;
    struct Held {
        std::uint64_t retrace = 0;
        std::array<std::uint8_t, pixel_count> pixels{};
        Palette palette{};
    };
    std::array<Held, 2> held;
    int newer = 0; // the other one is the older
    bool holding = false;
    std::uint64_t last_retrace = 0;
    Palette global{};

    // The colour of every pixel as the frames so far show it (0xFF000000:
    // nothing shown yet, never a colour).
    std::array<std::uint32_t, pixel_count> shown{};
    std::array<bool, pixel_count> changed{};
    std::array<std::uint8_t, pixel_count> opaque{}, see_through{};
    Bytes<image_capacity> image_opaque, image_see_through;
    Bytes<file_capacity> file;
};

bool write_out(State& s, const std::uint8_t* data, std::size_t size) {
    if (write_all(s.out.fd, std::span(data, size))) return true;
    s.failure = "cannot write '" + s.out.name + "': " + std::strerror(errno);
    return false;
}

bool flush(State& s) {
    bool ok = write_out(s, s.file.data.data(), s.file.size);
    s.file.size = 0;
    s.flushed = std::chrono::steady_clock::now();
    return ok;
}

void put_colour_table(State& s, const Palette& palette) {
    for (const Rgb8& c : palette_rgb8(palette)) s.file.put({c.r, c.g, c.b});
}

// What follows the signature: the screen, its colour table and the loop.
void put_header(State& s) {
    s.file.put16(screen_width);
    s.file.put16(screen_height);
    s.file.put({0xF7, 0, pixel_aspect}); // global table of 256 colours, 8 bits each
    put_colour_table(s, s.global);
    constexpr std::array<std::uint8_t, 19> loop_forever{
        0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    s.file.put(loop_forever.data(), loop_forever.size());
}

// One image's pixels, values up to `max`, compressed into `out`.
bool compress(State& s, Bytes<image_capacity>& out, Rect r, const std::uint8_t* pixels,
              unsigned max) {
    out.size =
        s.lzw->compress({pixels, static_cast<std::size_t>(r.w * r.h)}, r.w, r.h, max, out.data);
    out.overflow = false;
    return out.size > 0;
}

// Writes the held picture of frame `f`.
bool put_frame(State& s, gif::Frame f) {
    const auto newer = static_cast<std::size_t>(s.newer);
    const State::Held& h = s.held[s.held[newer].retrace == f.retrace ? newer : 1 - newer];
    const unsigned delay = f.delay;
    std::array<std::uint32_t, 256> colour;
    const auto rgb = palette_rgb8(h.palette);
    for (std::size_t i = 0; i < 256; ++i) colour[i] = packed(rgb[i]);
    // Entries of the same colour are written as the first of them: fewer
    // values pack better, and often into fewer bits (the fire's palette
    // ends in 160 whites).
    std::array<std::uint8_t, 256> same{};
    for (std::size_t i = 0; i < 256; ++i) {
        std::size_t j = 0;
        while (colour[j] != colour[i]) ++j;
        same[i] = static_cast<std::uint8_t>(j);
    }
    if (!s.started) {
        s.started = true;
        s.global = h.palette;
        s.shown.fill(0xFF000000u);
        put_header(s);
    }

    // The rectangle around the pixels whose colour changes.
    int x0 = screen_width, x1 = -1, y0 = screen_height, y1 = -1;
    for (int y = 0; y < screen_height; ++y) {
        const std::size_t row = static_cast<std::size_t>(y * screen_width);
        int first = -1, last = -1;
        for (int x = 0; x < screen_width; ++x) {
            bool c = colour[h.pixels[row + x]] != s.shown[row + x];
            s.changed[row + x] = c;
            if (c) {
                if (first < 0) first = x;
                last = x;
            }
        }
        if (first < 0) continue;
        x0 = std::min(x0, first);
        x1 = std::max(x1, last);
        y0 = std::min(y0, y);
        y1 = y;
    }
    bool any_change = x1 >= 0;
    // Nothing changed: one transparent pixel carries the delay.
    Rect r = any_change ? Rect{x0, y0, x1 - x0 + 1, y1 - y0 + 1} : Rect{0, 0, 1, 1};

    // Unchanged pixels may be left transparent, through an index that no
    // changed pixel of the rectangle uses.
    std::array<bool, 256> used{};
    unsigned max_opaque = 0, max_changed = 0;
    bool any_unchanged = false;
    std::size_t n = 0;
    for (int y = r.y; y < r.y + r.h; ++y) {
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * screen_width + x);
            std::uint8_t p = same[h.pixels[i]];
            s.opaque[n++] = p;
            max_opaque = std::max<unsigned>(max_opaque, p);
            if (s.changed[i]) {
                used[p] = true;
                max_changed = std::max<unsigned>(max_changed, p);
            } else {
                any_unchanged = true;
            }
        }
    }
    const auto free_index = std::find(used.begin(), used.end(), false);
    bool can_see_through = any_unchanged && free_index != used.end();
    const auto clear = static_cast<std::uint8_t>(can_see_through ? free_index - used.begin() : 0);

    if (!compress(s, s.image_opaque, r, s.opaque.data(), max_opaque)) return false;
    bool see_through = false;
    if (can_see_through) {
        n = 0;
        for (int y = r.y; y < r.y + r.h; ++y)
            for (int x = r.x; x < r.x + r.w; ++x) {
                const std::size_t i = static_cast<std::size_t>(y * screen_width + x);
                s.see_through[n++] = s.changed[i] ? same[h.pixels[i]] : clear;
            }
        if (!compress(s, s.image_see_through, r, s.see_through.data(),
                      std::max<unsigned>(max_changed, clear)))
            return false;
        see_through = s.image_see_through.size < s.image_opaque.size;
    }
    const Bytes<image_capacity>& image = see_through ? s.image_see_through : s.image_opaque;

    for (int y = r.y; y < r.y + r.h; ++y)
        for (int x = r.x; x < r.x + r.w; ++x) {
            const std::size_t i = static_cast<std::size_t>(y * screen_width + x);
            if (s.changed[i]) s.shown[i] = colour[h.pixels[i]];
        }

    // Graphic control: leave the frame in place, the delay, the clear index.
    s.file.put({0x21, 0xF9, 4, static_cast<std::uint8_t>(1 << 2 | (see_through ? 1 : 0))});
    s.file.put16(delay);
    s.file.put({see_through ? clear : std::uint8_t{0}, 0});
    // A frame of nothing but transparent pixels needs no colours.
    bool local = h.palette != s.global && (any_change || !see_through);
    s.file.put({0x2C});
    s.file.put16(static_cast<unsigned>(r.x));
    s.file.put16(static_cast<unsigned>(r.y));
    s.file.put16(static_cast<unsigned>(r.w));
    s.file.put16(static_cast<unsigned>(r.h));
    s.file.put({static_cast<std::uint8_t>(local ? 0x87 : 0x00)});
    if (local) put_colour_table(s, h.palette);
    s.file.put(image.data.data(), image.size);
    return !s.file.overflow;
}

// The frames still held, the trailer, and out with the rest of the file.
void write_ending(State& s) {
    auto ending = s.pacer.finish();
    bool ok = true;
    for (int i = 0; ok && i < ending.count; ++i)
        ok = put_frame(s, ending.frames[static_cast<std::size_t>(i)]);
    if (!s.started) return; // no picture: nothing to keep
    s.file.put({0x3B});
    if (!ok || s.file.overflow)
        s.failure = "cannot encode a frame of '" + s.out.name + "'";
    else
        flush(s);
}

class GifRecorder final : public Recorder {
  public:
    explicit GifRecorder(std::unique_ptr<State> state) : s_(std::move(state)) {}
    ~GifRecorder() override { (void)finish(); }

    PartialFile partial_file() const override { return {s_->out.folder, s_->out.partial_leaf}; }
    std::string_view saved_file() const override { return s_->out.target; }

    Outcome<> write(const Picture& picture, std::uint64_t retrace) override {
        State& s = *s_;
        if (s.failure.empty() && !s.closed) {
            // Pictures come at later retraces; keep time moving if one does not.
            if (s.holding && retrace <= s.last_retrace) retrace = s.last_retrace + 1;
            s.holding = true;
            s.last_retrace = retrace;
            auto step = s.pacer.picture_at(retrace);
            if (step.write && !put_frame(s, *step.write))
                s.failure = "cannot encode a frame of '" + s.out.name + "'";
            else if (s.file.size >= flush_at ||
                     (s.file.size > 0 &&
                      std::chrono::steady_clock::now() - s.flushed >= flush_every))
                flush(s); // the first frame at once: the file shows a picture from then on
            if (step.starts_frame) s.newer = 1 - s.newer;
            State::Held& h = s.held[static_cast<std::size_t>(s.newer)];
            h.retrace = retrace;
            std::copy(picture.pixels.begin(), picture.pixels.end(), h.pixels.begin());
            h.palette = picture.palette;
        }
        if (s.failure.empty()) return {};
        return Refusal{s.failure};
    }

    Outcome<> finish() override {
        State& s = *s_;
        if (!s.closed) {
            s.closed = true;
            if (s.failure.empty()) write_ending(s);
            const bool keep = s.failure.empty() && s.started;
            const Outcome<> closed = close_recording_file(s.out, keep);
            if (s.failure.empty() && !closed) s.failure = closed.reason();
        }
        if (s.failure.empty()) return {};
        return Refusal{s.failure};
    }

  private:
    std::unique_ptr<State> s_;
};

} // namespace

namespace {

OpenedRecorder open_gif(const std::string& path, NameUse use, const std::string& avoid) {
    auto s = std::make_unique<State>();
    auto lzw = gif::open_lzw_compressor();
    if (!lzw) return Refusal{lzw.reason()};
    s->lzw = std::move(*lzw);

    // The signature goes out at once: a target that cannot be written is
    // found before the program starts.
    Outcome<> created = create_recording_file(path, s->out, use, avoid);
    if (constexpr std::array<std::uint8_t, 6> signature{'G', 'I', 'F', '8', '9', 'a'};
        created && !write_out(*s, signature.data(), signature.size())) {
        created = Refusal{s->failure};
        (void)close_recording_file(s->out, false);
    }
    if (!created) return Refusal{created.reason()};
    return std::make_unique<GifRecorder>(std::move(s));
}

} // namespace

OpenedRecorder open_gif_recorder(const std::string& path) {
    return open_gif(path, NameUse::replace, {});
}

OpenedRecorder open_capture_gif(const std::string& path, const std::string& avoid) {
    return open_gif(path, NameUse::free_only, avoid);
}

} // namespace pc
