// Sixel pictures read back by libsixel's decoder, a reader nobody here wrote.
#pragma once

#include <gtest/gtest.h>

#include <sixel.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace test {

// After a failed decode the size stays 0 by 0 and rgb empty.
struct Decoded {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb; // 3 bytes a pixel
};

inline Decoded decode_sixel(std::string_view sixel) {
    // The decoder takes a non-const pointer, so it gets a copy of the view's bytes.
    std::string bytes(sixel);
    unsigned char *pixels = nullptr, *palette = nullptr;
    int width = 0, height = 0, colours = 0;
    SIXELSTATUS status = sixel_decode_raw(reinterpret_cast<unsigned char*>(bytes.data()),
                                          static_cast<int>(bytes.size()), &pixels, &width, &height,
                                          &palette, &colours, nullptr);
    Decoded d;
    if (SIXEL_FAILED(status)) {
        ADD_FAILURE() << "libsixel cannot decode it";
        return d;
    }
    d.width = width;
    d.height = height;
    d.rgb.resize(static_cast<std::size_t>(width * height * 3));
    // Each pixel is an index into a palette of 3-byte colours: index 2 takes palette bytes 6 to 8.
    for (int i = 0; i < width * height; ++i)
        for (int k = 0; k < 3; ++k)
            d.rgb[static_cast<std::size_t>(i * 3 + k)] = palette[pixels[i] * 3 + k];
    // The decode was given no allocator, so its two buffers are freed through one made with the
    // same defaults, which is released last.
    sixel_allocator_t* allocator = nullptr;
    sixel_allocator_new(&allocator, nullptr, nullptr, nullptr, nullptr);
    sixel_allocator_free(allocator, pixels);
    sixel_allocator_free(allocator, palette);
    sixel_allocator_unref(allocator);
    return d;
}

} // namespace test
