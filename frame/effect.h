// An effect is a pair of operations without arguments: its set-up, run once
// before the first frame, and its step, run once a frame.
#pragma once

namespace frame {

struct Effect {
    void (*effect_setup)();
    void (*effect_step)();
};

} // namespace frame
