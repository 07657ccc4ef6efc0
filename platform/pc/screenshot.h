// Print Screen: the picture on the screen kept where the user finds it, and
// one line on standard error that says where. The same for every front end
// with keys; the host decides how it is kept.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>

namespace pc {

// Saves the framebuffer and the DAC as they stand.
void print_screen();

// "<program>-<YYYYMMDD>-<HHMMSS>-<frame>.png", the frame in six digits.
std::string screenshot_name(std::string_view program, const std::tm& when, std::uint64_t frame);

} // namespace pc
