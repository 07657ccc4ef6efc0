/*
 * Compresses a whole picture with zlib, as an indexed PNG or as plain RGB rows, and wraps the
 * result in base64 chunks of kitty graphics commands. encode calls the builder for the chosen
 * format, which fills data_ through the shared Deflater and returns its length, then turns data_
 * into digits in out_. Both buffers get their size in the constructor, from the larger RGB form,
 * and are reused for each picture. A length of 0 means the stream could not be started, and encode
 * then returns an empty view.
 */
#include "terminal_kitty.h"

#include "colour.h"
#include "terminal_bytes.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace pc::terminal {

namespace {

// The protocol's largest chunk of base64.
constexpr std::size_t chunk_size = 4096;
constexpr std::size_t raw_size = framebuffer_size * 3;
constexpr std::size_t indexed_size = framebuffer_size + screen_height; // a filter byte a row

constexpr std::array<char, 64> base64_digits{
    'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O', 'P',
    'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', 'a', 'b', 'c', 'd', 'e', 'f',
    'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o', 'p', 'q', 'r', 's', 't', 'u', 'v',
    'w', 'x', 'y', 'z', '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', '+', '/'};

// PNG stores its numbers with the highest byte first, whatever the host's order: 320 becomes 00 00
// 01 40.
void put_be32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v >> 24);
    p[1] = static_cast<std::uint8_t>(v >> 16);
    p[2] = static_cast<std::uint8_t>(v >> 8);
    p[3] = static_cast<std::uint8_t>(v);
}

} // namespace

// One deflate stream kept for the whole run: reset per picture, so no
// picture allocates.
struct KittyEncoder::Deflater {
    // Zeroed before deflateInit, which reads the allocator fields; null there selects zlib's own
    // allocator.
    z_stream stream{};
    bool ready = false;
    Deflater() {
        // Level 1: pictures change every retrace; speed matters more than bytes.
        ready = deflateInit(&stream, 1) == Z_OK;
    }
    ~Deflater() {
        if (ready) deflateEnd(&stream);
    }
    // Starts a stream into out; false where zlib is not there.
    bool begin(std::uint8_t* out, std::size_t room) {
        // The reset keeps zlib's memory and sets total_out back to 0, so written() counts this
        // picture alone.
        if (!ready || deflateReset(&stream) != Z_OK) return false;
        stream.next_out = out;
        stream.avail_out = static_cast<uInt>(room);
        return true;
    }
    // The final piece must come with last set: Z_FINISH writes out what zlib still holds and the
    // stream's checksum. zlib only reads the input; the cast is for its non-const pointer type.
    void feed(const std::uint8_t* bytes, std::size_t count, bool last) {
        stream.next_in = const_cast<Bytef*>(bytes);
        stream.avail_in = static_cast<uInt>(count);
        deflate(&stream, last ? Z_FINISH : Z_NO_FLUSH);
    }
    std::size_t written() const { return stream.total_out; }
};

KittyEncoder::KittyEncoder(KittyFormat format)
    : format_(format), deflater_(std::make_unique<Deflater>()) {
    // Room for the PNG's chunks around the deflated rows, or the deflated RGB.
    const std::size_t bound = deflateBound(&deflater_->stream, raw_size) + 1024;
    data_.resize(bound);
    const std::size_t base64 = (bound + 2) / 3 * 4;
    // The framing of a chunk takes 13 bytes (introducer with q, the m key, ST), within the 32
    // allowed for each. The 256 cover the longer keys of the first chunk.
    out_.resize(base64 + (base64 / chunk_size + 1) * 32 + 256);
}

// Defined here because unique_ptr needs the complete Deflater to delete it, and the header only
// declares that type.
KittyEncoder::~KittyEncoder() = default;

void KittyEncoder::set_cells(int columns, int rows) {
    columns_ = std::max(columns, 1);
    rows_ = std::max(rows, 1);
}

std::size_t KittyEncoder::build_png(std::span<const std::uint8_t, framebuffer_size> pixels,
                                    const Palette& palette) {
    // Signature, IHDR (8-bit indexed), PLTE, IDAT, IEND.
    constexpr std::array<std::uint8_t, 8> signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::uint8_t* p = data_.data();
    std::memcpy(p, signature.data(), signature.size());
    std::size_t n = signature.size();
    // Appends a chunk at n; fill must write exactly length bytes. The CRC covers type and data but
    // not the length field, hence the start at n + 4. The 12 added are length, type and CRC, four
    // bytes each.
    auto chunk = [&](const char* type, std::size_t length, auto&& fill) {
        put_be32(p + n, static_cast<std::uint32_t>(length));
        std::memcpy(p + n + 4, type, 4);
        fill(p + n + 8);
        put_be32(p + n + 8 + length,
                 static_cast<std::uint32_t>(crc32(0, p + n + 4, static_cast<uInt>(length + 4))));
        n += length + 12;
    };
    chunk("IHDR", 13, [](std::uint8_t* d) {
        put_be32(d, screen_width);
        put_be32(d + 4, screen_height);
        // Bit depth 8 and colour type 3 (indexed), then the standard compression and filter
        // methods and no interlacing.
        const std::uint8_t rest[5] = {8, 3, 0, 0, 0};
        std::memcpy(d + 8, rest, 5);
    });
    chunk("PLTE", 768, [&](std::uint8_t* d) {
        for (const Rgb8& c : palette_rgb8(palette)) {
            *d++ = c.r;
            *d++ = c.g;
            *d++ = c.b;
        }
    });
    // IDAT: its length is known once deflated.
    const std::size_t idat = n;
    std::memcpy(p + idat + 4, "IDAT", 4);
    // The room excludes the 8 bytes before the data, the CRC of 4 after it and the 12 of the IEND
    // chunk, so these still fit behind the longest stream.
    if (!deflater_->begin(p + idat + 8, data_.size() - idat - 8 - 12 - 4)) return 0;
    static constexpr std::uint8_t no_filter = 0;
    for (int y = 0; y < screen_height; ++y) {
        // A PNG row starts with its filter type. It is fed separately so that the pixels can go to
        // zlib straight from the framebuffer, without a copy.
        deflater_->feed(&no_filter, 1, false);
        deflater_->feed(pixels.data() + y * screen_width, screen_width, y == screen_height - 1);
    }
    const std::size_t length = deflater_->written();
    put_be32(p + idat, static_cast<std::uint32_t>(length));
    put_be32(p + idat + 8 + length,
             static_cast<std::uint32_t>(crc32(0, p + idat + 4, static_cast<uInt>(length + 4))));
    n = idat + length + 12;
    chunk("IEND", 0, [](std::uint8_t*) {});
    return n;
}

std::size_t KittyEncoder::build_rgb(std::span<const std::uint8_t, framebuffer_size> pixels,
                                    const Palette& palette) {
    const std::array<Rgb8, 256> rgb = palette_rgb8(palette);
    if (!deflater_->begin(data_.data(), data_.size())) return 0;
    // One row is enough: deflate has taken in the bytes by the time feed returns, so the next row
    // can overwrite them.
    std::array<std::uint8_t, screen_width * 3> row;
    for (int y = 0; y < screen_height; ++y) {
        const std::uint8_t* source = pixels.data() + y * screen_width;
        for (int x = 0; x < screen_width; ++x) {
            const Rgb8& c = rgb[source[x]];
            row[static_cast<std::size_t>(3 * x)] = c.r;
            row[static_cast<std::size_t>(3 * x + 1)] = c.g;
            row[static_cast<std::size_t>(3 * x + 2)] = c.b;
        }
        deflater_->feed(row.data(), row.size(), y == screen_height - 1);
    }
    return deflater_->written();
}

std::string_view KittyEncoder::encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                                      const Palette& palette) {
    size_ = 0;
    const std::size_t length =
        format_ == KittyFormat::png ? build_png(pixels, palette) : build_rgb(pixels, palette);
    if (length == 0) return {};
    // Three bytes make four digits, rounded up to whole groups: 10 bytes give 16 digits.
    const std::size_t encoded = (length + 2) / 3 * 4;
    std::size_t sent = 0; // base64 digits so far
    std::size_t in = 0;   // data bytes so far
    while (sent < encoded) {
        // q=2 first: replies stay off even for a command cut short.
        put("\x1B_Gq=2,");
        // Later chunks carry just q and m. Plain RGB has to state its size and compression here,
        // while a PNG has them in its own data.
        if (sent == 0) {
            // Transmit and place under the one id (replacing the last
            // picture), placement 1, the cursor left in place.
            put(format_ == KittyFormat::png ? "a=T,f=100," : "a=T,f=24,o=z,s=320,v=200,");
            put("i=");
            put_number(kitty_image_id);
            put(",p=1,C=1,c=");
            put_number(static_cast<unsigned>(columns_));
            put(",r=");
            put_number(static_cast<unsigned>(rows_));
            put(",");
        }
        const std::size_t digits = std::min(chunk_size, encoded - sent);
        // m=1 announces more chunks. 10000 digits go as 4096, 4096 and 1808; exactly 8192 end with
        // the second chunk, without an empty third.
        put(sent + digits < encoded ? "m=1;" : "m=0;");
        // 4096 digits are 1024 whole groups: only the last chunk has padding.
        char* o = out_.data() + size_;
        for (std::size_t d = 0; d < digits; d += 4, in += 3) {
            const std::uint32_t b0 = data_[in];
            // Past the end, zeros fill the group and the padding replaces the unused digits: a
            // single last byte 0xFF becomes /w==.
            const std::uint32_t b1 = in + 1 < length ? data_[in + 1] : 0;
            const std::uint32_t b2 = in + 2 < length ? data_[in + 2] : 0;
            const std::uint32_t group = b0 << 16 | b1 << 8 | b2;
            *o++ = base64_digits[group >> 18];
            *o++ = base64_digits[group >> 12 & 63];
            *o++ = in + 1 < length ? base64_digits[group >> 6 & 63] : '=';
            *o++ = in + 2 < length ? base64_digits[group & 63] : '=';
        }
        // The digits were written directly behind size_, so it has to move past them before the
        // next put, which would otherwise overwrite them.
        size_ += digits;
        sent += digits;
        put("\x1B\\");
    }
    return {out_.data(), size_};
}

void KittyEncoder::put(std::string_view bytes) {
    append(out_, size_, bytes);
}

void KittyEncoder::put_number(unsigned n) {
    append_number(out_, size_, n);
}

} // namespace pc::terminal
