// An animated, looping GIF of a program's pictures at the program's speed
// (see gif_timing.h). Each frame holds only what changed since the frame
// before: the smallest rectangle around the changed pixels, unchanged ones
// transparent where that packs smaller, the palette in the global table
// while it stays the first picture's and in a local one when it differs.
// Everything is encoded in memory fixed at open; the file is written in
// large chunks.
#pragma once

#include "platform/display.h"

#include <cstdint>
#include <memory>
#include <string>

namespace pc {

class GifEncoder {
  public:
    // Creates `path` and writes the GIF signature at once, so that a target
    // that cannot be written is found before the program starts; nullptr
    // and `error` (with the reason) when it cannot.
    static std::unique_ptr<GifEncoder> open(const std::string& path, std::string& error);
    ~GifEncoder();

    // A picture shown at `retrace`; false and `error` when the file cannot
    // be written.
    bool add(const Picture& picture, std::uint64_t retrace, std::string& error);
    // Writes the last frame and the trailer and closes the file.
    bool finish(std::string& error);

    struct State;

  private:
    explicit GifEncoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

} // namespace pc
