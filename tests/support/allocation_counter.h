// Counts heap allocations: linking this replaces malloc, calloc and realloc
// with versions that count while counting is on, then call the C library's.
#pragma once

namespace test {

void start_counting_allocations();
// Stops counting; the allocations made since the start.
long stop_counting_allocations();

} // namespace test
