// The host the product's main hands the machine. It belongs to the process,
// not to the machine: a reset to power-on keeps it.
#include "host.h"

#include <cstdio>
#include <cstdlib>

namespace pc {

namespace {

struct HostState {
    const Host* host = nullptr;
};

HostState handed;

} // namespace

void set_host(const Host& host) {
    handed.host = &host;
}

const Host& host() {
    if (handed.host == nullptr) {
        std::fputs("mode13: no host was handed to the machine (the main calls set_host)\n", stderr);
        std::abort();
    }
    return *handed.host;
}

void end_through_host(int code) {
    host().end(code);
    std::abort();
}

} // namespace pc
