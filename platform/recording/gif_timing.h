// When each picture of a recording shows in a GIF. GIF counts time in
// hundredths of a second and viewers hold a frame shorter than two of them
// longer, so a GIF cannot show 70 pictures a second. A frame starts at its
// picture's true time rounded to a hundredth and lasts until the next
// frame's start, at least two hundredths; a picture that would start inside
// a frame takes the place of the one held there, so each frame shows the
// latest picture of its time. Times never drift from the retrace clock.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>

namespace pc::gif {

// Retrace k begins k * 359200 / 25175000 s after the mode switch: that time
// in hundredths, rounded to the nearest (7184 k / 5035 is never a tie).
constexpr std::uint64_t hundredths_at(std::uint64_t retrace) {
    return (retrace * 7184 * 2 + 5035) / (2 * 5035);
}

// The shortest delay viewers show as written, and the longest a GIF holds.
inline constexpr unsigned shortest_delay = 2;
inline constexpr unsigned longest_delay = 65535;

// A frame to write: the picture of `retrace`, shown `delay` hundredths.
struct Frame {
    std::uint64_t retrace;
    unsigned delay;
    friend constexpr bool operator==(const Frame&, const Frame&) = default;
};

// Follows the pictures of one recording and says which become frames and
// for how long each is shown. It holds up to two pictures: a frame is only
// written once the frame after it is known to last long enough, so that
// the last one too is never shorter than the shortest delay.
class FramePacer {
  public:
    struct Step {
        bool starts_frame;          // else the picture replaces the newest held one
        std::optional<Frame> write; // first, the oldest held frame is complete
    };

    // A picture shown at `retrace`, later than the one before.
    constexpr Step picture_at(std::uint64_t retrace) {
        std::uint64_t now = hundredths_at(retrace);
        if (held_ > 0 && now < newer_.start + shortest_delay) {
            newer_.retrace = retrace;
            return {false, std::nullopt};
        }
        Step step{true, std::nullopt};
        if (held_ == 2) step.write = Frame{older_.retrace, delay(newer_.start - older_.start)};
        if (held_ > 0) older_ = newer_;
        held_ = std::min(held_ + 1, 2);
        newer_ = {retrace, now};
        return step;
    }

    // The recording ends with its last picture shown until the next
    // retrace: the frames still to write, oldest first (`count` of them).
    // When the last frame would be too short, its picture takes the place
    // of the one before.
    struct Ending {
        int count;
        std::array<Frame, 2> frames;
    };
    constexpr Ending finish() {
        Ending e{0, {}};
        if (held_ == 0) return e;
        std::uint64_t end = hundredths_at(newer_.retrace + 1);
        if (held_ == 2 && end >= newer_.start + shortest_delay)
            e.frames[e.count++] = {older_.retrace, delay(newer_.start - older_.start)};
        std::uint64_t from = held_ == 2 && e.count == 0 ? older_.start : newer_.start;
        e.frames[e.count++] = {newer_.retrace, delay(end - from)};
        held_ = 0;
        return e;
    }

  private:
    static constexpr unsigned delay(std::uint64_t d) {
        return static_cast<unsigned>(std::clamp<std::uint64_t>(d, shortest_delay, longest_delay));
    }
    struct Held {
        std::uint64_t retrace = 0, start = 0;
    };
    int held_ = 0;
    Held older_, newer_;
};

} // namespace pc::gif
