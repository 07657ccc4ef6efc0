// A program on a stack of its own, as Windows keeps one: a fiber. The thread
// that resumes it becomes a fiber first (a front end's may be one already);
// the program's fiber is made afresh at each start and deleted once the host
// holds control again.
#include "program_context.h"

#include <windows.h>

#include <cassert>
#include <cstddef>

namespace pc::context {

namespace {

// The programs' deepest calls (settings, PNG recording) use under 10 kB.
constexpr std::size_t stack_bytes = std::size_t{1} << 20;

enum class State { none, suspended, running, finished };

struct ContextState {
    State state = State::none;
    ProgramEntry entry = nullptr;
    void* host = nullptr;
    void* program = nullptr;
};

ContextState held;

// Thrown by finish_program and caught at the bottom of the program's stack,
// so that every frame above is unwound and what it holds is freed.
struct Finished {};

void WINAPI run_program_entry(void*) {
    try {
        held.entry();
    } catch (const Finished&) {
    }
    held.state = State::finished;
    // A fiber's function must never return: that would end the thread.
    SwitchToFiber(held.host);
}

void delete_program() {
    if (held.program != nullptr) DeleteFiber(held.program);
    held.program = nullptr;
}

} // namespace

void start_program(ProgramEntry entry) {
    assert(held.state != State::running);
    delete_program();
    held.entry = entry;
    held.program = CreateFiber(stack_bytes, run_program_entry, nullptr);
    held.state = held.program != nullptr ? State::suspended : State::none;
}

void forget_program() {
    assert(held.state != State::running);
    delete_program();
    held.state = State::none;
}

bool resume_program() {
    assert(held.state != State::running);
    if (held.state != State::suspended) return false;
    held.host = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    held.state = State::running;
    SwitchToFiber(held.program);
    if (held.state == State::finished) delete_program();
    return held.state == State::suspended;
}

void yield_to_host() {
    assert(held.state == State::running);
    held.state = State::suspended;
    SwitchToFiber(held.host);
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
