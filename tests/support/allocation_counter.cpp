/*
 * Puts counting versions of the C allocation functions in front of the C library's, so that a test
 * can learn how many allocations a stretch of code makes between start and stop.
 */
#include "allocation_counter.h"

#include <cstddef>

extern "C" {
// glibc's own entry points: calling malloc from its replacement would recurse without end.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
// Only the thread that counts: a recorder's encoder thread may allocate.
thread_local bool counting = false;
long allocations = 0;
} // namespace

extern "C" void* malloc(std::size_t n) {
    if (counting) ++allocations;
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    if (counting) ++allocations;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    if (counting) ++allocations;
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    __libc_free(p);
}

namespace test {

void start_counting_allocations() {
    allocations = 0;
    counting = true;
}

long stop_counting_allocations() {
    counting = false;
    return allocations;
}

} // namespace test
