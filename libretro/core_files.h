// The core's calls into the system it is built for: the file it was loaded
// from, and the content it holds open for a session. core_files_posix.cpp
// implements them on POSIX systems; a port brings its own from its room.
#pragma once

#include <string>

namespace core {

// The path (UTF-8) of the file the core was loaded from; "" where the
// system cannot say.
std::string own_file();

// Opens the point file at `path` (UTF-8, relative to the current folder) for
// the session, closing any before: "" with `name` set to what spin3d is to
// open it by, or why not. Anything but a regular file is refused: a FIFO or
// a device would hold spin3d waiting inside a frame, where the front end
// cannot get control back.
std::string open_content(const char* path, std::string& name);
void close_content();

} // namespace core
