// Appending to a terminal picture's bytes in room sized beforehand for the
// worst case, so that making a picture allocates nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <string_view>

namespace pc::terminal {

// Writes `bytes` at out[size] and moves `size` past them. What does not fit is
// left out whole; the callers size `out` so that it cannot happen.
inline void append(std::span<char> out, std::size_t& size, std::string_view bytes) {
    if (bytes.size() > out.size() - size) return;
    std::memcpy(out.data() + size, bytes.data(), bytes.size());
    size += bytes.size();
}

// `n` in decimal, without leading zeros, the same way.
inline void append_number(std::span<char> out, std::size_t& size, unsigned n) {
    std::array<char, 10> digits;
    std::size_t count = 0;
    do {
        digits[digits.size() - ++count] = static_cast<char>('0' + n % 10);
        n /= 10;
    } while (n != 0);
    append(out, size, {digits.data() + digits.size() - count, count});
}

} // namespace pc::terminal
