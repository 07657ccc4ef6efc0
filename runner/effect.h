// An effect is a pair of operations without arguments: its set-up, run once
// before the first frame, and its step, run once a frame.
#pragma once

namespace runner {

struct Effect {
    void (*effect_setup)();
    void (*effect_step)();
};

} // namespace runner

// The namespace's old name, kept for effects written against the kit before
// it was renamed: `frame::Effect` is `runner::Effect`.
namespace frame = runner;
