// Print Screen (or Ctrl+F5): the picture on the screen kept where the user
// finds it, one line on standard error that says where and a notice on the
// picture. The same for every front end with keys; the host decides how it
// is kept. A capture's file is named alike.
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
// A capture's: "<program>-<YYYYMMDD>-<HHMMSS>.<ending>".
std::string capture_name(std::string_view program, const std::tm& when, std::string_view ending);

} // namespace pc
