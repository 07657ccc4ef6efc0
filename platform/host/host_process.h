// Where the program is the process (native, browser and Windows builds):
// text goes to standard output and error, and the end is exit(), which hands
// the code to the shell or the page. For the hosts' tables.
#pragma once

#include <string_view>

namespace pc::process {

void write_text(std::string_view bytes);
void write_error(std::string_view line);
[[noreturn]] void end(int code);

} // namespace pc::process
