// The PC's few calls into the operating system beneath it, beyond standard
// C++: the program's name, the local time, the signals that end or break a
// run, and opening a file by its name. system_posix.cpp implements them on
// POSIX systems; a port to another system brings its own from its room.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace pc::system {

// The program's name, as its messages and the names of its files give it.
const char* program_name();
// From now on the name is `name` (the reel's running program's), which
// lives for the life of the process.
void set_program_name(const char* name);

// The local time now; `hundredths` (if given) gets its hundredths of a second.
std::tm local_time(int* hundredths = nullptr);

// Ctrl-Break calls `interrupt`; a request to end the run (SIGTERM, or
// SIGHUP for a closed terminal) calls `terminate` with the signal's number,
// the run then ending with 128 + it. Both may run in a signal handler.
using SignalHandler = void (*)(int);
void catch_signals(SignalHandler interrupt, SignalHandler terminate);
// While held, those signals wait: they reach the handlers once let go.
void hold_signals(bool held);

// The arguments main was handed, as UTF-8: unchanged where the system
// hands them over so, else its own (static, for the life of the process).
void arguments_as_utf8(int& argc, char**& argv);

// Opens the file named `path` (UTF-8) for reading, without waiting for a
// writer: a descriptor, or -1 with errno set.
int open_for_reading(const char* path);

// Where the user's settings file is (UTF-8): "" where the system gives it
// no place.
std::string settings_file_path();

// The folder a relative path in the settings file is taken from, and the
// variable that names it; the folder is "" where that is unset.
struct HomeFolder {
    std::string_view variable;
    std::string folder;
};
HomeFolder home_folder();

// Whether `path` names a place of its own (on POSIX: it starts with '/').
bool is_absolute_path(std::string_view path);

// A folder kept open to be entered again later, whatever becomes of its
// path meanwhile: a descriptor, or -1 where it cannot be opened.
int open_folder(const char* path);
// Makes it the current folder; false where it cannot be.
bool enter_folder(int folder);
void close_folder(int folder);

// Waits up to `ms` milliseconds for input on `fd`: true when there is some
// (or an end), false when the time ran out or a signal came first.
bool wait_readable(int fd, int ms);

} // namespace pc::system
