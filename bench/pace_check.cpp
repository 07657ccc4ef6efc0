// Measures the retrace clock as programs meet it: runs fire frames for a
// number of retraces and reports the mean interval between the returns of
// wait_retrace against 1/70.086 s, the spread, and any retrace missed.
//   VGA_DISPLAY=none VGA_PACE=real pace_check [frames]
#include "fire.h"
#include "keyboard.h"
#include "program_host.h"
#include "random.h"
#include "retrace_clock.h"
#include "vga.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv) {
    pc::use_program_host();
    int frames = argc > 1 ? std::atoi(argv[1]) : 700;
    if (frames < 2) frames = 2;
    std::vector<std::uint64_t> at(static_cast<std::size_t>(frames));
    std::vector<std::uint32_t> retrace(at.size());
    std::vector<std::uint8_t> field(160 * 202);
    static std::array<std::uint8_t, 64000> screen{};

    pc::set_video_mode(pc::mode_graphics);
    pc::randomize();
    for (std::size_t i = 0; i < at.size(); ++i) {
        fire::fire_step_into(fire::variant_2x1, field, screen);
        pc::wait_retrace();
        at[i] = pc::monotonic_ns();
        retrace[i] = pc::retrace_count();
        pc::key_pressed();
    }
    pc::set_video_mode(pc::mode_text);

    double expected = 1e9 / pc::retrace_hz;
    double mean = static_cast<double>(at.back() - at.front()) / static_cast<double>(frames - 1);
    std::uint64_t shortest = ~0ull, longest = 0;
    int missed = 0;
    for (std::size_t i = 1; i < at.size(); ++i) {
        shortest = std::min(shortest, at[i] - at[i - 1]);
        longest = std::max(longest, at[i] - at[i - 1]);
        missed += static_cast<int>(retrace[i] - retrace[i - 1]) - 1;
    }
    std::printf("%d frames: mean interval %.1f us, expected %.1f us (%+.4f %%)\n", frames,
                mean / 1e3, expected / 1e3, (mean - expected) / expected * 100);
    std::printf("shortest %.1f us, longest %.1f us, retraces missed: %d\n",
                static_cast<double>(shortest) / 1e3, static_cast<double>(longest) / 1e3, missed);
    return 0;
}
