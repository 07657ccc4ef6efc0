// What a recorder is to the machine: it takes every picture shown. Nothing
// is allocated per frame on the program's thread, so recording does not
// change how a program runs. The recorders themselves (a folder of PNGs, a
// GIF, a video) live with the hosts that open them: recorders.h.
#pragma once

#include "display.h"
#include "outcome.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace pc {

class Recorder {
  public:
    virtual ~Recorder() = default;
    // Adds the picture shown at `retrace` (counted from the recording's
    // first mode switch, later for every picture); refused when it cannot
    // be written.
    virtual Outcome<> write(const Picture& picture, std::uint64_t retrace) = 0;
    // Completes the recording, or says why it could not.
    virtual Outcome<> finish() = 0;
    // No more pictures: what finishing can do off the program's thread
    // begins now; ended() says whether finish() would still wait for it.
    virtual void end_soon() {}
    virtual bool ended() const { return true; }
    // Pictures the program had to wait for the recorder to take: a video
    // encoder that fell behind. 0 for the recorders that never make it wait.
    virtual std::uint64_t waits() const { return 0; }
    // The file being written until the recording is finished, as a name in
    // a folder's descriptor; none where the pictures go straight into files
    // of their own.
    struct PartialFile {
        int folder = -1;
        std::string_view name;
    };
    virtual PartialFile partial_file() const { return {}; }
    // The file that will hold the recording once finished, and then does
    // ("" where it is not one file).
    virtual std::string_view saved_file() const { return {}; }
};

// What a run says at its end when the program had to wait for its recorder
// `waits` times: "" when it never did, or did without real pace (no retrace
// was missed then). Never silent at real pace: the recording shows it.
// `who` names the recording: "VGA_RECORD" or "capture".
inline std::string fell_behind_line(std::uint64_t waits, bool real_pace,
                                    std::string_view who = "VGA_RECORD") {
    if (waits == 0 || !real_pace) return {};
    return std::string(who) + ": the encoder fell behind; the program waited for it " +
           std::to_string(waits) + " times and missed retraces";
}

} // namespace pc
