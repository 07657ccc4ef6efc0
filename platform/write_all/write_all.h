// Writing a buffer to its end on a descriptor that may take it piecewise.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace pc {

// Retries after a signal and waits (poll) while a non-blocking descriptor is
// full; false on any other failure, errno telling why. Async-signal-safe.
bool write_all(int fd, std::string_view bytes);
inline bool write_all(int fd, std::span<const std::uint8_t> bytes) {
    return write_all(fd, {reinterpret_cast<const char*>(bytes.data()), bytes.size()});
}

} // namespace pc
