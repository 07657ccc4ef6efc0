// A program on a stack of its own, as Windows keeps one: a fiber. The thread
// that resumes it becomes a fiber first (a front end's may be one already);
// the program's fiber is made afresh at each start and deleted once the host
// holds control again.
#include "program_context.h"

#include <windows.h>

#include <cassert>
#include <cstddef>

namespace pc::host {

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

ContextState context;

// Thrown by finish_program and caught at the bottom of the program's stack,
// so that every frame above is unwound and what it holds is freed.
struct Finished {};

void WINAPI run_program_entry(void*) {
    try {
        context.entry();
    } catch (const Finished&) {
    }
    context.state = State::finished;
    // A fiber's function must never return: that would end the thread.
    SwitchToFiber(context.host);
}

void delete_program() {
    if (context.program != nullptr) DeleteFiber(context.program);
    context.program = nullptr;
}

} // namespace

void start_program(ProgramEntry entry) {
    assert(context.state != State::running);
    delete_program();
    context.entry = entry;
    context.program = CreateFiber(stack_bytes, run_program_entry, nullptr);
    context.state = context.program != nullptr ? State::suspended : State::none;
}

void forget_program() {
    assert(context.state != State::running);
    delete_program();
    context.state = State::none;
}

bool resume_program() {
    assert(context.state != State::running);
    if (context.state != State::suspended) return false;
    context.host = IsThreadAFiber() ? GetCurrentFiber() : ConvertThreadToFiber(nullptr);
    context.state = State::running;
    SwitchToFiber(context.program);
    if (context.state == State::finished) delete_program();
    return context.state == State::suspended;
}

void yield_to_host() {
    assert(context.state == State::running);
    context.state = State::suspended;
    SwitchToFiber(context.host);
}

void finish_program() {
    assert(context.state == State::running);
    throw Finished{};
}

bool in_program() {
    return context.state == State::running;
}

bool program_suspended() {
    return context.state == State::suspended;
}

} // namespace pc::host
