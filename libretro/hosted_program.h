// A program run by a front end that calls its core once a frame (a libretro
// core): the core starts it, runs it one retrace at a time, and learns how it
// ended. The program keeps its own loop on a stack of its own.
#pragma once

#include <string>
#include <string_view>

namespace pc::hosted {

// `path` with "-n" before its file name's extension, or after the name of a
// `folder`: "session.mkv" gives "session-2.mkv", "out/" gives "out-2/".
std::string numbered_recording(const std::string& path, bool folder, unsigned n);

using Entry = void (*)();

// Every service of the PC and the graphics library back to power-on, the
// command line set as main would get it, then `entry` readied to run with
// `folder` as its current folder (where it finds its data files).
void start(Entry entry, int argc, char** argv, const std::string& folder);
// Runs the program until its next retrace is due, so that each call passes
// exactly one; false once it has ended (it did so during this call).
bool run_retrace();
// Ends a program that is still running, as an unload does: its recording
// finished, the PC powered on again. This ends the session: the next
// start's recording takes its name as the settings give it. Within a session
// the n-th recording (n >= 2) is numbered_recording(path, folder, n), or the
// name of the first number after n that names nothing yet.
void stop();

bool running();
// How the program ended: its exit code, and what it wrote to the text
// screen and to standard error, in order (the first 2 kB).
int exit_code();
std::string_view last_words();

} // namespace pc::hosted
