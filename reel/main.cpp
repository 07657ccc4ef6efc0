// mode13-reel [SECONDS]: the registry's programs one after another in one
// window, each for SECONDS (20 unless given), until a key that is not a hotkey.
#include "program_entries.h"
#include "reel.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>

namespace {

constexpr double default_seconds = 20;
// A day at most: beyond that a number means nothing to a reel.
constexpr double most_seconds = 86'400;
// The VGA's refresh: 25.175 MHz over 800 x 449 pixel clocks.
constexpr double retraces_a_second = 25'175'000.0 / 359'200.0;

// SECONDS as retraces, at least one; 0 when it is no positive number.
std::uint32_t retraces_for(double seconds) {
    if (!(seconds > 0) || seconds > most_seconds) return 0;
    return static_cast<std::uint32_t>(std::max(1.0, std::round(seconds * retraces_a_second)));
}

std::uint32_t retraces_for(std::string_view text) {
    double seconds = 0;
    const auto [end, error] =
        std::from_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed);
    return error == std::errc{} && end == text.data() + text.size() ? retraces_for(seconds) : 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::uint32_t retraces = argc == 2   ? retraces_for(argv[1])
                                   : argc == 1 ? retraces_for(default_seconds)
                                               : 0;
    if (retraces == 0) {
        std::fprintf(stderr,
                     "usage: mode13-reel [SECONDS]   the programs in turn, each for "
                     "SECONDS (a number, %g unless given); any key that is not a hotkey ends it\n",
                     default_seconds);
        return 2;
    }
    pc::reel::run(registry::list, registry::entries, retraces);
}
