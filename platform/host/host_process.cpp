/*
 * Flushes standard output after each write, so that text reaches it before any later error line.
 */
#include "host_process.h"

#include <cstdio>
#include <cstdlib>

namespace pc::process {

void write_text(std::string_view bytes) {
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

void write_error(std::string_view line) {
    // The precision bounds the read, as a view need not end in a null.
    std::fprintf(stderr, "%.*s\n", static_cast<int>(line.size()), line.data());
}

void end(int code) {
    std::fflush(stdout);
    std::exit(code);
}

} // namespace pc::process
