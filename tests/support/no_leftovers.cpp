// no_leftovers COMMAND [ARGS...]: runs a test and fails it when it leaves
// anything of its own behind: a process still running once it has ended (a
// grace of half a minute for what it has told to end), or a System V
// shared-memory segment that one of its processes made or used last.
//
// Only the test's own count, whatever else runs on the machine (other
// suites, other worktrees' servers): its processes are this one's
// descendants, kept so by being their subreaper (one that leaves its
// session, or whose parent ends, is handed to this process, not to init). A
// segment is the test's when its creator, or the last process to attach or
// detach it, was one of them at the time (pids are reused, so each is known
// with its lifetime). What is left is named, ended, removed, and the exit
// code is 1 if the test's own was 0.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

struct Seen {
    std::time_t first = 0; // wall-clock seconds, as the segments' times are
    std::time_t last = 0;
};

// pid -> parent pid, of every process there is now.
std::map<pid_t, pid_t> parents() {
    std::map<pid_t, pid_t> result;
    DIR* proc = opendir("/proc");
    if (proc == nullptr) return result;
    while (dirent* entry = readdir(proc)) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (end == entry->d_name || *end != '\0') continue;
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // "pid (name) state ppid ...": the name may hold anything, even ")".
        const auto close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream rest(line.substr(close + 1));
        char state = 0;
        long ppid = 0;
        if (rest >> state >> ppid) result[static_cast<pid_t>(pid)] = static_cast<pid_t>(ppid);
    }
    closedir(proc);
    return result;
}

std::set<pid_t> descendants_of(pid_t root) {
    const auto all = parents();
    std::set<pid_t> found;
    std::vector<pid_t> queue{root};
    while (!queue.empty()) {
        const pid_t parent = queue.back();
        queue.pop_back();
        for (const auto& [pid, ppid] : all)
            if (ppid == parent && found.insert(pid).second) queue.push_back(pid);
    }
    return found;
}

std::string command_line(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text.empty() ? "(ended)" : text;
}

std::map<pid_t, Seen> seen;
pid_t test_pid = 0;
int test_status = -1; // waitpid's status once the test has ended

void look() {
    const std::time_t now = std::time(nullptr);
    for (pid_t pid : descendants_of(getpid())) {
        auto [at, fresh] = seen.try_emplace(pid, Seen{now, now});
        // A pid gone unseen for longer than a look takes is another process now.
        if (!fresh && now - at->second.last > 2) at->second.first = now;
        at->second.last = now;
    }
}

// Reaps every child that has ended: the test, and whatever was handed over.
void reap() {
    int status = 0;
    for (pid_t pid; (pid = waitpid(-1, &status, WNOHANG)) > 0;)
        if (pid == test_pid) test_status = status;
}

bool was_ours(pid_t pid, std::time_t when) {
    const auto at = seen.find(pid);
    // Segment times have whole seconds, and a look comes every 50 ms.
    return at != seen.end() && when + 1 >= at->second.first && when <= at->second.last + 1;
}

void forward(int signal_number) {
    if (test_pid > 0) kill(test_pid, signal_number);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: no_leftovers COMMAND [ARGS...]\n");
        return 2;
    }
    if (prctl(PR_SET_CHILD_SUBREAPER, 1) != 0) {
        std::fprintf(stderr, "no_leftovers: cannot become a subreaper: %s\n", std::strerror(errno));
        return 2;
    }
    test_pid = fork();
    if (test_pid < 0) {
        std::perror("no_leftovers: fork");
        return 2;
    }
    if (test_pid == 0) {
        execvp(argv[1], argv + 1);
        std::fprintf(stderr, "no_leftovers: cannot run %s: %s\n", argv[1], std::strerror(errno));
        _exit(127);
    }
    for (int s : {SIGTERM, SIGINT, SIGHUP}) std::signal(s, forward);

    while (test_status == -1) {
        look();
        reap();
        if (test_status == -1) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // What the test told to end may take a moment; what it left running does not end.
    std::set<pid_t> left;
    for (auto end = Clock::now() + std::chrono::seconds(30);;) {
        look();
        reap();
        left = descendants_of(getpid());
        if (left.empty() || Clock::now() >= end) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    bool clean = left.empty();
    for (pid_t pid : left)
        std::fprintf(stderr, "no_leftovers: left running: %d %s\n", pid, command_line(pid).c_str());
    for (pid_t pid : left) kill(pid, SIGKILL);
    for (auto end = Clock::now() + std::chrono::seconds(10);
         !descendants_of(getpid()).empty() && Clock::now() < end;) {
        reap();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    reap();

    // Every segment there is: key shmid perms size cpid lpid nattch uid gid
    // cuid cgid atime dtime ctime ...
    std::ifstream segments("/proc/sysvipc/shm");
    std::string line;
    std::getline(segments, line);
    while (std::getline(segments, line)) {
        std::istringstream fields(line);
        long long key = 0, size = 0, atime = 0, dtime = 0, ctime = 0;
        int id = 0, perms = 0, cpid = 0, lpid = 0, nattch = 0, uid = 0, gid = 0, cuid = 0, cgid = 0;
        if (!(fields >> key >> id >> perms >> size >> cpid >> lpid >> nattch >> uid >> gid >>
              cuid >> cgid >> atime >> dtime >> ctime))
            continue;
        if (!was_ours(cpid, static_cast<std::time_t>(ctime)) &&
            !was_ours(lpid, static_cast<std::time_t>(std::max(atime, dtime))))
            continue;
        std::fprintf(stderr,
                     "no_leftovers: left shared memory: segment %d of %lld bytes, made by %d, "
                     "%d attached\n",
                     id, size, cpid, nattch);
        shmctl(id, IPC_RMID, nullptr);
        clean = false;
    }

    if (WIFSIGNALED(test_status)) {
        std::signal(WTERMSIG(test_status), SIG_DFL);
        raise(WTERMSIG(test_status));
    }
    const int code = WIFEXITED(test_status) ? WEXITSTATUS(test_status) : 1;
    return code == 0 && !clean ? 1 : code;
}
