// pt3's one call into the system beneath it beyond the PC's (system.h):
// pt3_system_posix.cpp on POSIX systems; a port brings its own.
#pragma once

#include <cstdint>

namespace pt3 {

// Lets the process take at most `budget` bytes more than it holds now, so
// that a model whose sizes are lies fails at once (std::bad_alloc) instead of
// exhausting the machine.
void cap_memory(std::uint64_t budget);

} // namespace pt3
