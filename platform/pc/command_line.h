// The program's command line as the PC hands it over: one tail of bytes,
// the arguments joined by single spaces.
#pragma once

#include <string_view>

namespace pc {

void set_command_line(int argc, char** argv);
std::string_view command_tail();

} // namespace pc
