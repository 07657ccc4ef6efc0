// The sessions a native program may run in, one line each: a session shows
// the pictures of each run it starts in a window that outlives the run.
#include "native_display.h"

#include "dev_display.h"

namespace pc::native {

namespace {

constexpr Session known_sessions[]{
    {dev::open_session_display, dev::session_folder},
};

} // namespace

std::span<const Session> sessions() {
    return known_sessions;
}

} // namespace pc::native
