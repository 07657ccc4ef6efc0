// The reel: one process that shows the registry's programs one after another in
// one display. Each runs afresh, on a stack of its own, with the PC at
// power-on, exactly as it runs alone; the display and the recording stay
// open from the first program to the last.
#pragma once

#include "program_list.h"

#include <cstdint>
#include <span>

namespace pc::reel {

using Entry = void (*)();

// Runs entries[0], the main of programs[0], and another whenever
// Ctrl+PageDown or Ctrl+PageUp asks for the next or the previous one, or
// `retraces_each` retraces of one have passed unpaused (0: never); after the
// last comes the first. Ends as the running program ends: a key ends the reel.
[[noreturn]] void run(std::span<const registry::Program> programs, std::span<const Entry> entries,
                      std::uint32_t retraces_each);

} // namespace pc::reel
