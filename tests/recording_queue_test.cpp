#include "frame_queue.h"
#include "recorder.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

struct Slot {
    int value;
};

TEST(FrameQueue, HandsSlotsOverInOrderAndWaitsOnlyWhenFull) {
    pc::FrameQueue<Slot, 4> queue;
    for (int i = 0; i < 4; ++i) { // room for four without an encoder
        queue.begin_push().value = i;
        queue.end_push();
    }
    EXPECT_EQ(queue.waits(), 0u);

    std::atomic<bool> fifth_in{false};
    std::atomic<long> pusher{0};
    std::thread program([&] {
        pusher = syscall(SYS_gettid);
        queue.begin_push().value = 4; // waits until a slot is free
        queue.end_push();
        fifth_in = true;
    });
    // The fifth push cannot finish before a slot is taken: nothing dropped.
    // Looked at once its thread sleeps in it (however late a busy machine
    // runs the thread).
    const auto asleep = [&] {
        if (pusher == 0) return false;
        std::ifstream stat("/proc/self/task/" + std::to_string(pusher.load()) + "/stat");
        std::string line;
        std::getline(stat, line);
        const auto name_end = line.rfind(')');
        return name_end != std::string::npos && name_end + 2 < line.size() &&
               line[name_end + 2] == 'S';
    };
    EXPECT_TRUE(test::wait_until(test::patience, asleep));
    EXPECT_FALSE(fifth_in);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(queue.begin_pop().value, i);
        queue.end_pop();
    }
    program.join();
    EXPECT_TRUE(fifth_in);
    EXPECT_EQ(queue.waits(), 1u);

    // That one wait, at real pace, is said at the run's end in one line;
    // nothing is said without real pace, when no retrace was missed.
    const std::string line = pc::fell_behind_line(queue.waits(), true);
    EXPECT_TRUE(line.starts_with("VGA_RECORD: the encoder fell behind")) << line;
    EXPECT_NE(line.find(" 1 times"), std::string::npos) << line;
    EXPECT_EQ(line.find('\n'), std::string::npos) << line;
    EXPECT_EQ(pc::fell_behind_line(0, true), "");
    EXPECT_EQ(pc::fell_behind_line(1, false), "");
}

TEST(FrameQueue, SlotsAreMadeOnceAndReused) {
    pc::FrameQueue<Slot, 2> queue;
    Slot* first = &queue.begin_push();
    queue.end_push();
    Slot* second = &queue.begin_push();
    queue.end_push();
    EXPECT_NE(first, second);
    EXPECT_EQ(&queue.begin_pop(), first);
    queue.end_pop();
    EXPECT_EQ(&queue.begin_push(), first); // the freed one comes round again
}

} // namespace
