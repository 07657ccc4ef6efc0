// A program that keeps its own loop, run on a stack of its own inside a host
// that calls it once a frame: the host resumes it, the program hands control
// back at a point of its choosing and, at its end, for good. One program at
// a time; single-threaded (ucontext).
#pragma once

namespace pc::context {

using ProgramEntry = void (*)();

// Readies `entry` to run from its first line on the program's stack; nothing
// runs yet. A program still suspended is forgotten: its stack is reused.
void start_program(ProgramEntry entry);
// Forgets a suspended program without running any more of it; what its
// stack holds is lost, so only where it holds nothing that needs freeing.
void forget_program();
// Runs the program until it hands control back: true if it yielded, false
// if it has finished (or none was started).
bool resume_program();
// From the program: back to the host, on again at the next resume.
void yield_to_host();
// From the program: back to the host for good, its stack unwound on the way
// (so never from a noexcept function). Returning from the entry does the same.
[[noreturn]] void finish_program();

// True while the program's stack is the one running.
bool in_program();
// True while a started program has not finished.
bool program_suspended();

} // namespace pc::context
