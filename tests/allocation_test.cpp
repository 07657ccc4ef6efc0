// Counts every heap allocation made while programs run their frames,
// recording included: the frame loop must make none.
#include "bgi.h"
#include "bgi_mode.h"
#include "keyboard.h"
#include "program_entries.h"
#include "program_host.h"
#include "program_list.h"
#include "random.h"
#include "vga.h"

#include "allocation_counter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace {

long allocations_in_frames(const runner::Effect& effect, int frames) {
    pc::set_video_mode(pc::mode_graphics);
    pc::randomize();
    effect.effect_setup();
    effect.effect_step(); // the first frame may set things up
    pc::key_pressed();
    test::start_counting_allocations();
    for (int i = 0; i < frames; ++i) {
        effect.effect_step();
        pc::key_pressed();
    }
    const long counted = test::stop_counting_allocations();
    pc::set_video_mode(pc::mode_text);
    return counted;
}

// As run_bgi_mode starts them: VGA256 installed and opened with the build's
// driver file; spin3d reads KOCKA5.PT3 from the current folder.
long allocations_in_bgi_frames(const runner::Effect& effect, int frames) {
    pc::reset_graphics_library();
    pc::installuserdriver("VGA256", runner::detect_vga256);
    std::int16_t driver = pc::detect_driver, mode = 0;
    pc::initgraph(driver, mode, "");
    if (pc::graphresult() != pc::grOk) return -1;
    effect.effect_setup();
    effect.effect_step();
    pc::key_pressed();
    test::start_counting_allocations();
    for (int i = 0; i < frames; ++i) {
        effect.effect_step();
        pc::key_pressed();
    }
    const long counted = test::stop_counting_allocations();
    pc::closegraph();
    return counted;
}

TEST(Allocations, TheCounterSeesAllocations) {
    test::start_counting_allocations();
    // Written through volatile, so the compiler cannot leave the call out.
    volatile char* block = static_cast<char*>(std::malloc(64));
    block[0] = 1;
    const long counted = test::stop_counting_allocations();
    std::free(const_cast<char*>(block));
    EXPECT_EQ(counted, 1) << "malloc is not the counting one";
}

// Every program of the registry, direct-mode ones here, the graphics
// library's below.
TEST(Allocations, NoneWhileFramesRunAndAreRecorded) {
    for (std::size_t i = 0; i < registry::list.size(); ++i) {
        if (registry::list[i].graphics_library) continue;
        EXPECT_EQ(allocations_in_frames(*registry::effects[i], 100), 0) << registry::list[i].name;
    }
}

TEST(Allocations, NoneWhileTheGraphicsLibraryProgramsRunAndAreRecorded) {
    for (std::size_t i = 0; i < registry::list.size(); ++i) {
        if (!registry::list[i].graphics_library) continue;
        EXPECT_EQ(allocations_in_bgi_frames(*registry::effects[i], 100), 0)
            << registry::list[i].name;
    }
}

} // namespace

int main(int argc, char** argv) {
    pc::use_program_host();
    ::testing::InitGoogleTest(&argc, argv);
    // The platform reads its settings once, at first use.
    // A PNG folder, or with an argument (run.gif, run.mkv, ...) that file.
    char folder[] = "/tmp/mode13-alloc-XXXXXX";
    if (mkdtemp(folder) == nullptr) return 1;
    std::string record = std::string(folder) + "/" + (argc > 1 ? argv[1] : "");
    // Where the build leaves the driver file and the default cloud.
    if (chdir(MODE13_BIN_DIR) != 0) return 1;
    setenv("VGA_DISPLAY", "none", 1);
    setenv("VGA_RECORD", record.c_str(), 1);
    unsetenv("VGA_KEYS");
    int result = RUN_ALL_TESTS();
    std::filesystem::remove_all(folder);
    return result;
}
