#include "screenshot.h"

#include "display.h"
#include "host.h"
#include "machine.h"

#include <cerrno>
#include <cstdio>

namespace pc {

std::string screenshot_name(std::string_view program, const std::tm& when, std::uint64_t frame) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "-%04d%02d%02d-%02d%02d%02d-%06llu.png", when.tm_year + 1900,
                  when.tm_mon + 1, when.tm_mday, when.tm_hour, when.tm_min, when.tm_sec,
                  static_cast<unsigned long long>(frame));
    return std::string(program) + stamp;
}

void print_screen() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const Picture picture{framebuffer, dac_palette()};
    const std::string name =
        screenshot_name(program_invocation_short_name, local, machine::picture_number());
    std::string where;
    bool kept = host::keep_screenshot(picture, name, machine::settings(), where);
    host::write_error(std::string("screenshot: ") + (kept ? "" : "not saved: ") + where);
}

} // namespace pc
