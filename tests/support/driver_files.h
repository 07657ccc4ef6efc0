// Driver files for tests of the graphics library, made with its own
// encoder; for the tests that link it.
#pragma once

#include "bgi_driver_file.h"

#include <array>
#include <cstdint>
#include <vector>

namespace test {

// The bytes of the driver file describing `driver`.
inline std::vector<std::uint8_t> encoded(const pc::DriverDescription& driver) {
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(driver, bytes);
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

} // namespace test
