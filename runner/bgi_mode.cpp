#include "bgi_mode.h"

#include "bgi.h"
#include "console.h"
#include "keyboard.h"
#include "vga.h"

#include <array>
#include <charconv>
#include <string_view>

namespace runner {

namespace {

// Set by initgraph to the mode it chose; never read by the runner.
std::int16_t graph_mode = 0;

// BIOS modes 0..3 and 7 are text modes.
bool is_graphics_mode(std::uint8_t mode) {
    return mode > 3 && mode != 7;
}

[[noreturn]] void fail_start(std::string_view message, std::string_view code) {
    pc::write_text(message);
    pc::write_text(code);
    pc::write_text("\r\n");
    pc::end_program(1);
}

} // namespace

std::int16_t detect_vga256() {
    return 0;
}

void run_bgi_mode(Effect effect) {
    // The text mode initgraph saves, and closegraph returns to, is a text mode.
    if (is_graphics_mode(pc::video_mode())) pc::set_video_mode(pc::mode_text);

    pc::installuserdriver("VGA256", detect_vga256);
    if (pc::graphresult() != pc::grOk) fail_start("Chyba pri instalacii ovladaca.", "");

    std::int16_t graph_driver = pc::detect_driver;
    pc::initgraph(graph_driver, graph_mode, "");
    const std::int16_t start_error = pc::graphresult();
    if (start_error != pc::grOk) {
        std::array<char, 8> digits{};
        const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), start_error);
        fail_start(
            "Chyba behom Init: ",
            std::string_view(digits.data(), static_cast<std::size_t>(end.ptr - digits.data())));
    }

    effect.effect_setup();
    do {
        effect.effect_step();
    } while (!pc::key_pressed());
    pc::closegraph();
    // The key that ended the loop is still waiting; it goes with the rest.
    while (pc::key_pressed()) pc::read_key();
    pc::end_program(0);
}

} // namespace runner
