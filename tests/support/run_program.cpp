/*
 * Starts a child process with a chosen environment, arguments and working folder, and gathers its
 * output, exit status and peak memory. The public run functions all go through one internal
 * routine, which spawns the child on two pipes, reads both in a poll loop that also handles the
 * deadline and the signal, and reaps the child once both pipes have ended. The rest are scoped
 * guards that change this process's user or scheduling until they are destroyed, temporary
 * folders, and a look at a process's mapped files.
 */
#include "run_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <string_view>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace test {

namespace {

// An inherited entry gives way only if the whole name matches: the '=' must follow at once, so a
// given PATH replaces "PATH=/bin" but leaves "PATHS=1" alone.
std::vector<std::string>
environment_with(const std::vector<std::pair<std::string, std::string>>& env) {
    std::vector<std::string> result;
    auto overridden = [&](std::string_view entry) {
        for (const auto& [name, value] : env)
            if (entry.size() > name.size() && entry.starts_with(name) && entry[name.size()] == '=')
                return true;
        return false;
    };
    for (char** e = environ; *e != nullptr; ++e)
        if (std::strncmp(*e, "VGA_", 4) != 0 && !overridden(*e)) result.emplace_back(*e);
    bool display_given = false;
    for (const auto& [name, value] : env) {
        result.push_back(name + "=" + value);
        display_given = display_given || name == "VGA_DISPLAY";
    }
    // An empty VGA_DISPLAY in `env` still counts as given and suppresses this default.
    if (!display_given) result.emplace_back("VGA_DISPLAY=none");
    return result;
}

// The pointers borrow from `strings`, which must outlive them and stay unchanged. The closing null
// is how posix_spawn finds the end of argv and envp.
std::vector<char*> c_strings(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (auto& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Monotonic, so setting the system clock during a run does not move its deadline.
std::uint64_t now_ms() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::uint64_t>(t.tv_sec) * 1000 +
           static_cast<std::uint64_t>(t.tv_nsec) / 1'000'000;
}

} // namespace

std::filesystem::path bin_dir() {
    return MODE13_BIN_DIR;
}

namespace {

RunResult run(const std::string& program, const std::vector<std::string>& args,
              const std::vector<std::pair<std::string, std::string>>& env,
              const std::filesystem::path& cwd, int timeout_seconds, int signal_number,
              int signal_after_ms, const std::function<bool(int)>& ready = {}) {
    RunResult result;
    // A bare name is taken from bin_dir(), while anything with a slash is used as it stands.
    std::string path =
        program.find('/') == std::string::npos ? (bin_dir() / program).string() : program;
    std::vector<std::string> argv_strings{path};
    argv_strings.insert(argv_strings.end(), args.begin(), args.end());
    std::vector<std::string> env_strings = environment_with(env);
    auto argv = c_strings(argv_strings);
    auto envp = c_strings(env_strings);

    std::array<int, 2> out{}, err{};
    // Close-on-exec keeps the original pipe ends out of the child; the copies dup2 makes as 1 and
    // 2 stay open there.
    if (pipe2(out.data(), O_CLOEXEC) != 0 || pipe2(err.data(), O_CLOEXEC) != 0) {
        ADD_FAILURE() << "pipe: " << std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    std::string dir = (cwd.empty() ? bin_dir() : cwd).string();
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    pid_t pid = 0;
    int spawned = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the reads below would never see the end of the
    // output.
    close(out[1]);
    close(err[1]);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << path << ": " << std::strerror(spawned);
        close(out[0]);
        close(err[0]);
        return result;
    }

    std::uint64_t started = now_ms();
    std::uint64_t deadline = started + static_cast<std::uint64_t>(timeout_seconds) * 1000;
    // Signal number 0 means none is to be sent, so it counts as sent from the start.
    bool signalled = signal_number == 0;
    std::array<pollfd, 2> fds{{{out[0], POLLIN, 0}, {err[0], POLLIN, 0}}};
    std::array<std::string*, 2> sinks{&result.out, &result.err};
    int open_pipes = 2;
    bool killed = false;
    while (open_pipes > 0) {
        std::uint64_t now = now_ms();
        // Killing does not leave the loop: what the pipes still hold is read until both end.
        if (now >= deadline && !killed) {
            kill(pid, SIGKILL);
            killed = true;
            ADD_FAILURE() << program << " did not end within " << timeout_seconds << " s";
        }
        // The child is not reaped until after the loop, so `pid` still names it here even if it
        // has already exited. `ready` is not asked before the delay has passed.
        if (!signalled && now >= started + static_cast<std::uint64_t>(signal_after_ms) &&
            (!ready || ready(pid))) {
            kill(pid, signal_number);
            signalled = true;
        }
        // Before the kill `now` is below `deadline`, so the difference is positive; after it the
        // unsigned subtraction could wrap, hence the fixed second.
        int wait_ms = killed ? 1000 : static_cast<int>(deadline - now);
        if (!signalled) wait_ms = std::min<int>(wait_ms, 10);
        int polled = poll(fds.data(), fds.size(), wait_ms);
        if (polled < 0 && errno == EINTR) continue;
        for (std::size_t i = 0; i < fds.size(); ++i) {
            // A hang-up also sets revents, and the read then returns 0, which closes the pipe.
            // poll skips entries whose fd is -1.
            if (fds[i].fd < 0 || fds[i].revents == 0) continue;
            std::array<char, 65536> buffer;
            ssize_t n = read(fds[i].fd, buffer.data(), buffer.size());
            if (n > 0) {
                sinks[i]->append(buffer.data(), static_cast<std::size_t>(n));
            } else {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open_pipes;
            }
        }
    }
    int status = 0;
    rusage usage{};
    // wait4 reports this one child's usage, so earlier and larger children do not affect the peak.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    result.max_rss_kb = usage.ru_maxrss;
    result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.killed_by = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return result;
}

} // namespace

RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::filesystem::path& cwd, int timeout_seconds) {
    return run(program, args, env, cwd, timeout_seconds, 0, 0);
}

RunResult run_program_and_signal(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 int signal_number, int after_ms) {
    return run(program, {}, env, {}, 60, signal_number, after_ms);
}

RunResult run_program_and_signal(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::filesystem::path& cwd, int signal_number,
                                 const std::function<bool(int pid)>& ready) {
    // With no delay, `ready` is asked from the first pass of the loop.
    return run(program, args, env, cwd, 60, signal_number, 0, ready);
}

// Only the effective id changes; the real id stays root, which lets the destructor switch back.
Unprivileged::Unprivileged() : was_root_(geteuid() == 0) {
    if (was_root_ && seteuid(65534) != 0)
        ADD_FAILURE() << "cannot drop privileges: " << std::strerror(errno);
}

Unprivileged::~Unprivileged() {
    if (was_root_ && seteuid(0) != 0) ADD_FAILURE() << "cannot take privileges back";
}

// Children inherit the policy and priority set here. If the request is refused, ahead_ stays false
// and the destructor restores nothing.
AheadOfOtherWork::AheadOfOtherWork() : policy_(sched_getscheduler(0)) {
    sched_param before{};
    sched_getparam(0, &before);
    priority_ = before.sched_priority;
    const sched_param first{1};
    ahead_ = sched_setscheduler(0, SCHED_FIFO, &first) == 0;
}

AheadOfOtherWork::~AheadOfOtherWork() {
    const sched_param before{priority_};
    if (ahead_) sched_setscheduler(0, policy_, &before);
}

std::filesystem::path temp_dir() {
    static std::vector<std::filesystem::path> made;
    // Registered once, after `made` is constructed, so at exit the handler runs before `made` is
    // destroyed. The error code keeps a failed removal from throwing there.
    static const bool cleanup = [] {
        std::atexit([] {
            std::error_code ec;
            for (const auto& p : made) std::filesystem::remove_all(p, ec);
        });
        return true;
    }();
    (void)cleanup;
    std::string pattern = (std::filesystem::temp_directory_path() / "mode13-test-XXXXXX").string();
    // mkdtemp replaces the X's in `pattern` itself, so afterwards it holds the real path.
    if (mkdtemp(pattern.data()) == nullptr) {
        ADD_FAILURE() << "mkdtemp: " << std::strerror(errno);
        return {};
    }
    made.emplace_back(pattern);
    return pattern;
}

// In a maps line the path starts at the first slash, as the fields before it have none. A library
// mapped in several segments is listed once for each, and an unreadable maps file gives an empty
// string.
std::string mapped_libraries(int pid) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
    std::string libraries;
    for (std::string line; std::getline(maps, line);)
        if (auto at = line.find('/'); at != std::string::npos && line.find(".so", at) != line.npos)
            libraries += line.substr(at) + "\n";
    return libraries;
}

} // namespace test
