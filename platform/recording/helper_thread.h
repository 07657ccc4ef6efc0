// A recorder's own thread (an encoder's, a module loader's) and the codec's
// threads it starts: they take no signal, since the program's thread must
// see every one, and they run behind the program's thread, which has a
// retrace to meet. Behind means: never taking the processor from it when
// they wake (batch scheduling), and a smaller share than it wherever they
// wait together (nice 5: about a third of its weight), also where the
// program runs at a real-time priority, which they drop. Enough to keep
// up with the pictures on a busy machine: the queue in front of them
// holds close to a second.
#pragma once

#include <algorithm>
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

namespace pc {

inline constexpr int helper_nice = 5;

// The calling thread behind the program's; threads it starts inherit it.
inline void run_behind_program() {
    const auto self = static_cast<id_t>(gettid());
    const int nice = getpriority(PRIO_PROCESS, self); // the program's, inherited
    const sched_param none{};
    sched_setscheduler(0, SCHED_BATCH, &none);
    setpriority(PRIO_PROCESS, self, std::min(nice + helper_nice, 19));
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
