// Runs `f` with every signal blocked, so that the threads it starts (an
// encoder's, a codec's own, a loader's) take none: the program's thread must
// see every one. Nothing run so waits on anything outside the process.
#pragma once

#include <csignal>
#include <pthread.h>

namespace pc {

template<typename F>
auto without_signals(F f) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    auto result = f();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return result;
}

} // namespace pc
