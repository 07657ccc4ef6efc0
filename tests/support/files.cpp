/*
 * Puts a test's bytes into a file.
 */
#include "files.h"

#include <gtest/gtest.h>

#include <fstream>

namespace test {

void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // A failed open leaves the stream failed through the write, so it is reported here too.
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

} // namespace test
