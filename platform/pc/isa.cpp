#include "isa.h"

#include "escaped.h"
#include "write_all.h"

#include <array>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace pc {

bool cpu_runs(Isa isa) {
#if defined(__x86_64__)
    __builtin_cpu_init(); // also asked before the constructors have run
    switch (isa) {
    case Isa::baseline: return true;
    case Isa::avx2: return __builtin_cpu_supports("avx2");
    case Isa::avx512:
        return __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
    }
    return false;
#else
    return isa == Isa::baseline;
#endif
}

std::string_view isa_name(Isa isa) {
    switch (isa) {
    case Isa::baseline: return "baseline";
    case Isa::avx2: return "avx2";
    case Isa::avx512: return "avx512";
    }
    return "?";
}

namespace {

constexpr std::array every_isa{Isa::baseline, Isa::avx2, Isa::avx512};

[[noreturn]] void refuse_isa(std::string_view value, std::string_view why) {
    std::string line = "MODE13_ISA: " + escaped(value);
    line += ": ";
    line += why;
    line += '\n';
    write_all(STDERR_FILENO, line);
    std::_Exit(78);
}

// The widest set fastest may pick: MODE13_ISA's, else the widest there is.
Isa widest_allowed() {
    const char* value = std::getenv("MODE13_ISA");
    if (value == nullptr || *value == '\0') return every_isa.back();
    for (const Isa isa : every_isa)
        if (isa_name(isa) == value) {
            if (!cpu_runs(isa)) refuse_isa(value, "this processor does not run it");
            return isa;
        }
    refuse_isa(value, "not baseline, avx2 or avx512");
}

// Read as the program loads, before it has touched the terminal or opened a
// window: a refusal leaves nothing to give back.
const Isa widest = widest_allowed();

} // namespace

bool may_pick(Isa isa) {
    return cpu_runs(isa) && isa <= widest;
}

} // namespace pc
