#include "program_context.h"

#include <sanitizer/common_interface_defs.h>
#include <ucontext.h>

#include <array>
#include <cassert>
#include <cstddef>

// AddressSanitizer must be told when the stack changes; without it linked
// these stay null and nothing is called.
#pragma weak __sanitizer_start_switch_fiber
#pragma weak __sanitizer_finish_switch_fiber

namespace pc::context {

namespace {

// Static, so that whatever a program leaves on it when it is forgotten stays
// reachable for a leak checker. The programs' deepest calls (settings, PNG
// and GIF recording) use under 10 kB of it.
constexpr std::size_t stack_bytes = std::size_t{1} << 20;

enum class State { none, suspended, running, finished };

// The one program's context and the host's it switches with.
struct ContextState {
    alignas(64) std::array<std::byte, stack_bytes> program_stack;
    State state = State::none;
    ProgramEntry program_entry = nullptr;
    ucontext_t host_context{}, program_context{};
    // The host's stack, as AddressSanitizer reports it when the program starts.
    const void* host_stack_bottom = nullptr;
    std::size_t host_stack_size = 0;
    void* host_fake_stack = nullptr;
};

ContextState held;

void begin_switch(void** fake_stack, const void* bottom, std::size_t size) {
    if (__sanitizer_start_switch_fiber) __sanitizer_start_switch_fiber(fake_stack, bottom, size);
}
void end_switch(void* fake_stack, const void** old_bottom, std::size_t* old_size) {
    if (__sanitizer_finish_switch_fiber)
        __sanitizer_finish_switch_fiber(fake_stack, old_bottom, old_size);
}

// `leaving_for_good` lets the sanitizer drop the stack that is left.
void switch_to_host(bool leaving_for_good) {
    void* fake_stack = nullptr;
    begin_switch(leaving_for_good ? nullptr : &fake_stack, held.host_stack_bottom,
                 held.host_stack_size);
    swapcontext(&held.program_context, &held.host_context);
    end_switch(fake_stack, nullptr, nullptr);
}

// Thrown by finish_program and caught at the bottom of the program's stack,
// so that every frame above is unwound and what it holds is freed. A throw,
// not an outcome: the end is no failure, and no frame in between could do
// anything with one but pass it down; only an unwind frees their strings
// and vectors before the stack is used again.
struct Finished {};

void run_program_entry() {
    end_switch(nullptr, &held.host_stack_bottom, &held.host_stack_size);
    try {
        held.program_entry();
    } catch (const Finished&) {
    }
    held.state = State::finished;
    switch_to_host(true);
}

} // namespace

void start_program(ProgramEntry entry) {
    assert(held.state != State::running);
    held.program_entry = entry;
    getcontext(&held.program_context);
    held.program_context.uc_stack.ss_sp = held.program_stack.data();
    held.program_context.uc_stack.ss_size = held.program_stack.size();
    held.program_context.uc_link = nullptr;
    makecontext(&held.program_context, run_program_entry, 0);
    held.state = State::suspended;
}

void forget_program() {
    assert(held.state != State::running);
    held.state = State::none;
}

bool resume_program() {
    assert(held.state != State::running);
    if (held.state != State::suspended) return false;
    held.state = State::running;
    begin_switch(&held.host_fake_stack, held.program_stack.data(), held.program_stack.size());
    swapcontext(&held.host_context, &held.program_context);
    end_switch(held.host_fake_stack, nullptr, nullptr);
    return held.state == State::suspended;
}

void yield_to_host() {
    assert(held.state == State::running);
    held.state = State::suspended;
    switch_to_host(false);
}

void finish_program() {
    assert(held.state == State::running);
    throw Finished{};
}

bool in_program() {
    return held.state == State::running;
}

bool program_suspended() {
    return held.state == State::suspended;
}

} // namespace pc::context
