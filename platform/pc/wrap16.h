// 16-bit two's-complement arithmetic as the original machine did it: every
// result keeps its low 16 bits, and division truncates toward zero. Written
// out as named helpers so that no expression relies on signed overflow.
#pragma once

#include <cstdint>

namespace pc {

// The low 16 bits of v, read as a signed value.
constexpr std::int16_t wrap16(std::int32_t v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(static_cast<std::uint32_t>(v)));
}

constexpr std::int16_t add16(std::int16_t a, std::int16_t b) {
    return wrap16(std::int32_t{a} + b);
}
constexpr std::int16_t sub16(std::int16_t a, std::int16_t b) {
    return wrap16(std::int32_t{a} - b);
}
constexpr std::int16_t neg16(std::int16_t a) {
    return wrap16(-std::int32_t{a});
}
constexpr std::int16_t mul16(std::int16_t a, std::int16_t b) {
    return wrap16(std::int32_t{a} * b);
}

// Quotient truncated toward zero, reduced to 16 bits (-32768 / -1 wraps to
// -32768). The caller guarantees a non-zero divisor.
constexpr std::int16_t div16(std::int16_t a, std::int16_t b) {
    return wrap16(std::int32_t{a} / std::int32_t{b});
}

} // namespace pc
