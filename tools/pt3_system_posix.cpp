#include "pt3_system.h"

#include <cstdio>
#include <sys/resource.h>
#include <unistd.h>

namespace pt3 {

// Caps the address space at what is mapped now plus the budget. (Under
// AddressSanitizer, whose own reservations are already mapped, the cap only
// holds back the largest requests.)
void cap_memory(std::uint64_t budget) {
    unsigned long long pages = 0;
    if (std::FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    const auto page_size = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
    const rlim_t cap = static_cast<rlim_t>(pages * page_size + budget);
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) != 0) return;
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur <= cap) return;
    limit.rlim_cur = cap;
    ::setrlimit(RLIMIT_AS, &limit);
}

} // namespace pt3
