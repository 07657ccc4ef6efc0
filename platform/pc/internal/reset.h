// Power-on: every module of the software PC back to the state it has before
// a program's first call, so that a host can run a program again in the same
// process, frame for frame as the first time.
#pragma once

namespace pc {

// Ends the run as a program's end does (last picture, recording finished,
// display closed) but ends nothing else: a recording that fails is reported
// only, the process goes on and the signal handlers stay as they are. Then
// resets the libraries that asked (reset_also), the machine (settings read again at the next
// start), the VGA (text mode, power-on DAC, framebuffer cleared), the
// keyboard buffer, the random generator and the command line. Effects start
// their own state afresh in their effect_setup.
void reset_machine();

// A library above the PC that keeps state of its own (the graphics library)
// has reset_machine return it to power-on as well, after the run's end and
// before the machine's own reset: it asks once, as its object file starts.
// At most four; false when that many have asked already.
bool reset_also(void (*reset)());

// One module each, in the order reset_machine calls them.
void reset_vga();
void reset_keyboard();
void reset_random();
void reset_command_line();
namespace machine {
// The run's end alone, as shut_down but ending no program: reset_machine's
// first step, so that an open graph then closes on a machine with nothing
// left to show or record.
void end_run();
// end_run, then the machine before its start; a signal caught and not yet
// taken stays pending for the next program.
void reset();
} // namespace machine

} // namespace pc
