// Small file fixtures for tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>

namespace test {

// Writes `bytes` to `path`, replacing it; fails the current test if it cannot.
void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

} // namespace test
