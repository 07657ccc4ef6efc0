#include "keeper.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <string_view>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

namespace dev::keeper {

namespace {

using Clock = std::chrono::steady_clock;

// How long the processes have between the termination signal and the kill.
constexpr auto grace = std::chrono::seconds(1);

struct Keeper {
    pid_t child = 0;
    int status = 0;
    bool ended = false;
    int signals = -1;
};

Keeper keeper;

// The parent of every process, from /proc.
std::unordered_map<pid_t, pid_t> parents() {
    std::unordered_map<pid_t, pid_t> out;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return out;
    while (const dirent* entry = readdir(proc)) {
        pid_t pid = 0;
        const std::string_view name(entry->d_name);
        if (std::from_chars(name.data(), name.data() + name.size(), pid).ptr !=
            name.data() + name.size())
            continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", pid);
        const int fd = open(path, O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        char text[512];
        const ssize_t n = read(fd, text, sizeof text - 1);
        close(fd);
        if (n <= 0) continue;
        // "pid (name) state ppid ...": the name may hold anything but ends at the last ')'.
        const std::string_view stat(text, static_cast<std::size_t>(n));
        const std::size_t close_paren = stat.rfind(')');
        if (close_paren == std::string_view::npos || close_paren + 4 >= stat.size()) continue;
        const std::string_view rest = stat.substr(close_paren + 4);
        pid_t parent = 0;
        std::from_chars(rest.data(), rest.data() + rest.size(), parent);
        out[pid] = parent;
    }
    closedir(proc);
    return out;
}

// Every process below the keeper.
std::vector<pid_t> descendants() {
    const auto all = parents();
    std::unordered_map<pid_t, std::vector<pid_t>> children;
    for (const auto& [pid, parent] : all) children[parent].push_back(pid);
    std::vector<pid_t> out{getpid()};
    for (std::size_t i = 0; i < out.size(); ++i)
        if (const auto c = children.find(out[i]); c != children.end())
            out.insert(out.end(), c->second.begin(), c->second.end());
    out.erase(out.begin());
    return out;
}

void reap() {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == keeper.child) {
            keeper.status = status;
            keeper.ended = true;
        }
    }
}

// Waits up to `ms` for a child to end (or for anything on the signals).
void wait_a_little(int ms) {
    pollfd fd{keeper.signals, POLLIN, 0};
    poll(&fd, 1, ms);
    signalfd_siginfo info;
    while (read(keeper.signals, &info, sizeof info) == sizeof info) {
    }
    reap();
}

// Kills everything below, until nothing is left.
void kill_all() {
    for (;;) {
        reap();
        const std::vector<pid_t> left = descendants();
        if (left.empty()) return;
        for (pid_t pid : left) kill(pid, SIGKILL);
        wait_a_little(5);
    }
}

// A termination signal to everything below, and the grace for the child to end.
void terminate_all() {
    for (pid_t pid : descendants()) kill(pid, SIGTERM);
    const auto deadline = Clock::now() + grace;
    while (!keeper.ended && Clock::now() < deadline) wait_a_little(5);
}

} // namespace

int keep(const char* data_limit, char** command) {
    fcntl(line_descriptor, F_SETFD, FD_CLOEXEC);
    prctl(PR_SET_CHILD_SUBREAPER, 1);
    std::uint64_t limit = 0;
    std::from_chars(data_limit, data_limit + std::strlen(data_limit), limit);
    // The dev session's signals are its own: this one ends when it asks, or ends.
    sigset_t caught;
    sigemptyset(&caught);
    for (int s : {SIGCHLD, SIGTERM, SIGINT, SIGHUP}) sigaddset(&caught, s);
    sigprocmask(SIG_BLOCK, &caught, nullptr);
    keeper.signals = signalfd(-1, &caught, SFD_NONBLOCK | SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    const pid_t self = getpid();
    keeper.child = fork();
    if (keeper.child == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != self) _exit(127);
        signal(SIGPIPE, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        // The soft limit, which the program may move.
        if (rlimit data{}; limit > 0 && getrlimit(RLIMIT_DATA, &data) == 0) {
            data.rlim_cur = std::min<rlim_t>(limit, data.rlim_max);
            setrlimit(RLIMIT_DATA, &data);
        }
        execvp(command[0], command);
        std::fprintf(stderr, "mode13 dev: cannot run %s: %s\n", command[0], std::strerror(errno));
        _exit(127);
    }
    if (keeper.child < 0) {
        keeper.status = 127 << 8;
        keeper.ended = true;
    }
    bool session_gone = false, stop = false;
    while (!keeper.ended && !stop) {
        std::array<pollfd, 2> fds{{{keeper.signals, POLLIN, 0}, {line_descriptor, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
        if ((fds[0].revents & POLLIN) != 0) {
            signalfd_siginfo info;
            while (read(keeper.signals, &info, sizeof info) == sizeof info)
                if (info.ssi_signo != SIGCHLD) stop = true;
            reap();
        }
        if ((fds[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            // A pipe's writer gone hangs up with nothing to read.
            char request = 0;
            const ssize_t n = (fds[1].revents & POLLIN) != 0
                                  ? recv(line_descriptor, &request, 1, MSG_DONTWAIT)
                                  : 0;
            if (n <= 0 && !(n < 0 && errno == EAGAIN)) session_gone = true;
            stop = true;
        }
    }
    if (!keeper.ended && !session_gone) terminate_all();
    kill_all();
    if (!session_gone) send(line_descriptor, &keeper.status, sizeof keeper.status, MSG_NOSIGNAL);
    // And as its own exit code, for a session whose line is a pipe (kit.sh).
    if (WIFSIGNALED(keeper.status)) return 128 + WTERMSIG(keeper.status);
    return WIFEXITED(keeper.status) ? WEXITSTATUS(keeper.status) : 1;
}

} // namespace dev::keeper
