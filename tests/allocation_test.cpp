// Counts every heap allocation made while programs run their frames,
// recording included: the frame loop must make none.
#include "effects/fire/fire.h"
#include "effects/plasma/plasma.h"
#include "platform/keyboard.h"
#include "platform/random.h"
#include "platform/vga.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
}

namespace {
bool counting = false;
long allocations = 0;
} // namespace

extern "C" void* malloc(std::size_t n) {
    if (counting) ++allocations;
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    if (counting) ++allocations;
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    if (counting) ++allocations;
    return __libc_realloc(p, n);
}
extern "C" void free(void* p) {
    __libc_free(p);
}

namespace {

long allocations_in_frames(const frame::Effect& effect, int frames) {
    pc::set_video_mode(pc::mode_graphics);
    pc::randomize();
    effect.effect_setup();
    effect.effect_step(); // the first frame may set things up
    pc::key_pressed();
    allocations = 0;
    counting = true;
    for (int i = 0; i < frames; ++i) {
        effect.effect_step();
        pc::key_pressed();
    }
    counting = false;
    pc::set_video_mode(pc::mode_text);
    return allocations;
}

TEST(Allocations, NoneWhileFramesRunAndAreRecorded) {
    const std::pair<const char*, const frame::Effect*> effects[] = {
        {"fire4x4", &fire::fire4x4},       {"fire2x4", &fire::fire2x4},
        {"fire2x2", &fire::fire2x2},       {"fire2x1", &fire::fire2x1},
        {"plasma2x2", &plasma::plasma2x2}, {"plasma2x1", &plasma::plasma2x1},
    };
    for (auto [name, effect] : effects) EXPECT_EQ(allocations_in_frames(*effect, 100), 0) << name;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    // The platform reads its settings once, at first use.
    char folder[] = "/tmp/mode13-alloc-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    std::string record = std::string(folder) + "/";
    setenv("VGA_DISPLAY", "none", 1);
    setenv("VGA_RECORD", record.c_str(), 1);
    unsetenv("VGA_KEYS");
    int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return result;
}
