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

namespace pc::host {

namespace {

// Static, so that whatever a program leaves on it when it is forgotten stays
// reachable for a leak checker. The programs' deepest calls (settings, PNG
// and GIF recording) use under 10 kB of it.
constexpr std::size_t stack_bytes = std::size_t{1} << 20;
alignas(64) std::array<std::byte, stack_bytes> program_stack;

enum class State { none, suspended, running, finished };
State state = State::none;
ProgramEntry program_entry = nullptr;
ucontext_t host_context{}, program_context{};

// The host's stack, as AddressSanitizer reports it when the program starts.
const void* host_stack_bottom = nullptr;
std::size_t host_stack_size = 0;
void* host_fake_stack = nullptr;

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
    begin_switch(leaving_for_good ? nullptr : &fake_stack, host_stack_bottom, host_stack_size);
    swapcontext(&program_context, &host_context);
    end_switch(fake_stack, nullptr, nullptr);
}

// Thrown by finish_program and caught at the bottom of the program's stack,
// so that every frame above is unwound and what it holds is freed. A throw,
// not an outcome: the end is no failure, and no frame in between could do
// anything with one but pass it down; only an unwind frees their strings
// and vectors before the stack is used again.
struct Finished {};

void run_program_entry() {
    end_switch(nullptr, &host_stack_bottom, &host_stack_size);
    try {
        program_entry();
    } catch (const Finished&) {
    }
    state = State::finished;
    switch_to_host(true);
}

} // namespace

void start_program(ProgramEntry entry) {
    assert(state != State::running);
    program_entry = entry;
    getcontext(&program_context);
    program_context.uc_stack.ss_sp = program_stack.data();
    program_context.uc_stack.ss_size = program_stack.size();
    program_context.uc_link = nullptr;
    makecontext(&program_context, run_program_entry, 0);
    state = State::suspended;
}

void forget_program() {
    assert(state != State::running);
    state = State::none;
}

bool resume_program() {
    assert(state != State::running);
    if (state != State::suspended) return false;
    state = State::running;
    begin_switch(&host_fake_stack, program_stack.data(), program_stack.size());
    swapcontext(&host_context, &program_context);
    end_switch(host_fake_stack, nullptr, nullptr);
    return state == State::suspended;
}

void yield_to_host() {
    assert(state == State::running);
    state = State::suspended;
    switch_to_host(false);
}

void finish_program() {
    assert(state == State::running);
    throw Finished{};
}

bool in_program() {
    return state == State::running;
}

bool program_suspended() {
    return state == State::suspended;
}

} // namespace pc::host
