#include "frame_queue.h"
#include "recorder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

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
    std::thread program([&] {
        queue.begin_push().value = 4; // waits until a slot is free
        queue.end_push();
        fifth_in = true;
    });
    // The fifth push cannot finish before a slot is taken: nothing dropped.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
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
