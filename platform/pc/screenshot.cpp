/*
 * Builds time-stamped names and has the host keep the current picture under one, telling the user
 * how it went both on standard error and on the screen.
 */
#include "screenshot.h"

#include "display.h"
#include "host.h"
#include "machine.h"
#include "system.h"

#include <cerrno>
#include <cstdio>

namespace pc {

namespace {

// "<program>-<YYYYMMDD>-<HHMMSS>"
std::string stamped(std::string_view program, const std::tm& when) {
    char stamp[32];
    // std::tm counts years from 1900 and months from 0, hence the two additions: year 99, month 0,
    // day 5 gives "-19990105".
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec);
    return std::string(program) + stamp;
}

} // namespace

std::string screenshot_name(std::string_view program, const std::tm& when, std::uint64_t frame) {
    char number[32];
    // Six digits is a minimum: frame 42 gives "-000042.png", and the longest 64-bit number, 20
    // digits, still fits the buffer.
    std::snprintf(number, sizeof number, "-%06llu.png", static_cast<unsigned long long>(frame));
    return stamped(program, when) + number;
}

std::string capture_name(std::string_view program, const std::tm& when, std::string_view ending) {
    return stamped(program, when) + "." + std::string(ending);
}

void print_screen() {
    const Picture picture{framebuffer, dac_palette()};
    const std::string name =
        screenshot_name(system::program_name(), system::local_time(), machine::picture_number());
    const Outcome<std::string> kept = host().keep_screenshot(picture, name, machine::settings());
    host().write_error(std::string("screenshot: ") +
                       (kept ? *kept : "not saved: " + kept.reason()));
    machine::show_notice(kept ? "screenshot saved" : "screenshot not saved");
}

} // namespace pc
