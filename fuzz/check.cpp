/*
 * Reports a failed condition on stderr, then aborts so the run stops there.
 */
#include "fuzz.h"

#include <cstdio>
#include <cstdlib>

namespace fuzz {

void check(bool ok, std::string_view what) {
    if (ok) return;
    std::fprintf(stderr, "finding: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

} // namespace fuzz
