// A bounded queue of frames from the program's thread to an encoder's: the
// slots are allocated once, then handed back and forth, so nothing is
// allocated per frame. While every slot is full the program's side waits
// for the encoder to free one (a frame is never dropped) and counts it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <semaphore>

namespace pc {

template<typename Slot, std::ptrdiff_t Length>
class FrameQueue {
  public:
    // Left as the allocator gives them: a slot is filled before it is read,
    // and a page is the kernel's to give at its first write, not all of
    // them at once on the thread that opens the queue.
    FrameQueue() : slots_(std::make_unique_for_overwrite<std::array<Slot, Length>>()) {}

    // The program's side: the next free slot to fill, then hand it over.
    Slot& begin_push() {
        if (!free_.try_acquire()) {
            ++waits_;
            free_.acquire();
        }
        return (*slots_)[head_];
    }
    void end_push() {
        head_ = (head_ + 1) % Length;
        filled_.release();
    }
    // Slots the program's side had to wait for.
    std::uint64_t waits() const { return waits_; }

    // The encoder's side: the oldest filled slot, then give it back.
    Slot& begin_pop() {
        filled_.acquire();
        return (*slots_)[tail_];
    }
    void end_pop() {
        tail_ = (tail_ + 1) % Length;
        free_.release();
    }

  private:
    std::unique_ptr<std::array<Slot, Length>> slots_;
    std::counting_semaphore<Length> free_{Length}, filled_{0};
    std::ptrdiff_t head_ = 0, tail_ = 0; // each touched by one side only
    std::uint64_t waits_ = 0;
};

} // namespace pc
