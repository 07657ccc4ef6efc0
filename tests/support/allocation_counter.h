// Counts heap allocations: linking this replaces malloc, calloc and realloc
// with versions that count while counting is on, then call the C library's.
// Counting is on for the thread that starts it, no other.
#pragma once

namespace test {

// Starts counting this thread's allocations.
void start_counting_allocations();
// Stops counting; the allocations made since the start.
long stop_counting_allocations();

} // namespace test
