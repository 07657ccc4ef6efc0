// A recorder's own thread (an encoder's, a module loader's) and the codec's
// threads it starts: they take no signal, since the program's thread must
// see every one, and they run behind the program's thread, which has a
// retrace to meet. Behind means batch scheduling: waking up (for each
// picture the program hands over) they never take the processor from the
// program's thread, which would wait for the rest of their slice, and
// where the program runs at a real-time priority they drop it. Their
// share of the processor stays the program's, so that they keep up with
// the pictures on a busy machine too.
#pragma once

#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace pc {

// The calling thread behind the program's; threads it starts inherit it.
inline void run_behind_program() {
    const sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
}

// Runs `body` on a new thread behind the program's, with every signal blocked.
template<typename F>
std::thread start_helper_thread(F body) {
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &before);
    std::thread thread([body] {
        run_behind_program();
        body();
    });
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return thread;
}

} // namespace pc
