// The text screen and the way out. Outside mode 0x13 the text screen is
// standard output; every exit goes through end_program so that the display
// is closed and a recording is finished whichever way the program ends.
#pragma once

#include <string_view>

namespace pc {

// Writes bytes to the text screen at the cursor, exactly as given.
void write_text(std::string_view bytes);

// Shows the last picture, finishes the recording, closes the display and
// ends the process with `code` (78 when the recording could not be finished).
[[noreturn]] void end_program(int code);

// Exit code for a platform setting that cannot be honoured (a malformed
// environment variable, a window that cannot open): no program uses it.
inline constexpr int exit_bad_setting = 78;
// The window's display server went away: ends as a hang-up does (128 + 1).
inline constexpr int exit_display_lost = 129;

} // namespace pc
