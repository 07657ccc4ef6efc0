// The watchdog for waits that are not the program's own. Every wait the PC
// makes ends on a terminating signal, but a window system's library may wait
// without end (for a window to be mapped, for a server that never answers or
// stops reading) with the signal's flag set and nobody to take it. A display
// whose calls can wait so starts the watchdog and marks each call into its
// library; once a terminating signal has come, a call still waiting after a
// grace period ends the process with the signal's code.
#pragma once

#include <cstdint>
#include <string_view>

namespace pc::watchdog {

// Starts the watchdog's thread, once a process; later calls do nothing.
void start();

// From the handler of SIGTERM and SIGHUP: async-signal-safe.
void wake(int signal);

// Marks a call into the display's library for its lifetime. Nested calls
// (the library calling back into the PC) count from the outermost.
class LibraryCall {
  public:
    LibraryCall();
    ~LibraryCall();
    LibraryCall(const LibraryCall&) = delete;
    LibraryCall& operator=(const LibraryCall&) = delete;

  private:
    std::uint64_t outer_;
};

// The PC's own code runs from here on, whatever call it came from (an end
// that does not return to the library).
void leave_library();

// A recording's partial file (`name` in the folder `folder`), removed if the
// watchdog ends the run before any picture went into it; none (folder -1)
// once a picture has (then it stays, readable up to where it got, as after
// a kill) or for a recording with no such file. One for VGA_RECORD's, one
// for a capture's.
enum class Unrecorded { recording, capture };
void set_unrecorded_file(Unrecorded which, int folder = -1, std::string_view name = {});

} // namespace pc::watchdog
