// Power-on: every module of the software PC back to the state it has before
// a program's first call, so that a host can run a program again in the same
// process, frame for frame as the first time.
#pragma once

namespace pc {

// Shuts the machine down as a program's end does (last picture, recording
// finished, display closed), then resets the graphics library, the machine
// (settings read again at the next start), the VGA (text mode, power-on DAC,
// framebuffer cleared), the keyboard buffer and the random generator.
// Effects start their own state afresh in their effect_setup.
void reset_machine();

// One module each, in the order reset_machine calls them.
void reset_vga();
void reset_keyboard();
void reset_random();
namespace machine {
void reset();
}

} // namespace pc
