/*
 * Copies text one printable character at a time and writes out each byte that starts none as a
 * four-character escape. The loop in escaped moves on by what printable_length returns, or by one
 * byte when that is 0, so it ends on any input and resumes right after a bad byte.
 */
#include "escaped.h"

namespace pc {

std::size_t printable_length(std::string_view text) {
    if (text.empty()) return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char first = byte(0);
    if (first < 0x20 || first == 0x7F) return 0;
    if (first < 0x80) return 1;
    const std::size_t length = first >= 0xF0 && first <= 0xF4   ? 4
                               : first >= 0xE0 && first <= 0xEF ? 3
                               : first >= 0xC2 && first <= 0xDF ? 2
                                                                : 0;
    if (length == 0 || text.size() < length) return 0;
    // The mask keeps the lead byte's payload bits: E2 80 A8 has length 3, so 0x0F leaves 2, and
    // the loop makes 0x80, then 0x2028, which is refused below.
    char32_t code = first & (0x7Fu >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3Fu);
    }
    // Two-byte forms need no test here: a lead of C2 or more already gives at least 0x80.
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    // Line and paragraph separators and the bidirectional overrides would
    // break the line or reorder it on screen.
    const bool unprintable = code < 0xA0 || (code >= 0x2028 && code <= 0x202E) ||
                             (code >= 0x2066 && code <= 0x2069) ||
                             (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF;
    return overlong || unprintable ? 0 : length;
}

void append_hex_escape(std::string& out, unsigned char byte) {
    constexpr std::string_view hex = "0123456789abcdef";
    out += "\\x";
    out += hex[byte >> 4];
    out += hex[byte & 0xF];
}

std::string escaped(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = printable_length(text.substr(at));
        if (length == 0) {
            append_hex_escape(out, static_cast<unsigned char>(text[at++]));
        } else {
            out.append(text.substr(at, length));
            at += length;
        }
    }
    return out;
}

} // namespace pc
