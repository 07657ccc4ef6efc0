// The compression of a GIF's images, the system's part of the GIF recorder:
// giflib's on Linux (gif_lzw_giflib.cpp), a port's own elsewhere. The
// recorder writes every record around the images itself.
#pragma once

#include "outcome.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace pc::gif {

class LzwCompressor {
  public:
    virtual ~LzwCompressor() = default;
    // The `width` x `height` pixels, no value above `max`, as they follow
    // an image descriptor: the LZW minimum code size, the data sub-blocks
    // and the block terminator, written into `out`. Their size, 0 when
    // they do not fit or the compressor failed.
    virtual std::size_t compress(std::span<const std::uint8_t> pixels, int width, int height,
                                 unsigned max, std::span<std::uint8_t> out) = 0;
};

// The compressor, or why it cannot start.
pc::Outcome<std::unique_ptr<LzwCompressor>> open_lzw_compressor();

} // namespace pc::gif
