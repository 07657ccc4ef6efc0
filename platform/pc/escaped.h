// Text from outside (a file name, a value, a message quoting one) made fit
// for a one-line message on a terminal: what a terminal would act on is
// written out as \xHH instead.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace pc {

// `text` with every control byte (C0, DEL, C1), every line or paragraph
// separator and bidirectional control, and every byte that is not part of a
// well-formed UTF-8 character, escaped as \xHH.
std::string escaped(std::string_view text);

// The length of the printable UTF-8 character at the start of `text`, or 0
// where `escaped` would escape its first byte.
std::size_t printable_length(std::string_view text);

// \xHH of `byte`, appended to `out`.
void append_hex_escape(std::string& out, unsigned char byte);

} // namespace pc
