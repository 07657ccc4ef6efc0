// What the dev session shows of a failed build: its first error, in one line.
#pragma once

#include <filesystem>
#include <string>

namespace dev {

// The first error in a build's output as `file:line: message` (the
// compiler's, or CMake's at a line of a CMakeLists.txt), or the linker's
// message; the file named from `project` where it lies inside it. "" where
// the output holds none.
std::string first_error(const std::string& output, const std::filesystem::path& project);

} // namespace dev
