#include "frame_queue.h"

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
