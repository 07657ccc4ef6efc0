// Runs a real program from the build's bin/ as a user would: with its own
// environment, working folder and arguments, no standard input, and its
// output and exit code captured.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct RunResult {
    // The code it exited with; -1 when a signal killed it. A program that
    // handles SIGTERM exits with 143 itself, which a shell's $? cannot tell
    // from death by SIGTERM: here the two differ.
    int exit_code = -1;
    std::string out;     // standard output, byte for byte
    std::string err;     // standard error
    long max_rss_kb = 0; // the most memory it held at once
    int killed_by = 0;   // the signal that killed it, 0 when it exited
};

std::filesystem::path bin_dir();

// Runs bin_dir()/program. The environment is the test's own with every VGA_*
// variable removed, then `env` added (VGA_DISPLAY=none unless `env` says
// otherwise). `cwd` empty: bin_dir(). Killed after `timeout_seconds`, a
// deadline for a machine with every core busy.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::filesystem::path& cwd = {}, int timeout_seconds = 60);

// The same, sending `signal_number` to the program `after_ms` after its start.
RunResult run_program_and_signal(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 int signal_number, int after_ms);
// The same with arguments and a working folder, sending the signal once
// `ready(pid)` holds (asked every 10 ms), so that it comes while the program
// is where the test wants it.
RunResult run_program_and_signal(const std::string& program, const std::vector<std::string>& args,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 const std::filesystem::path& cwd, int signal_number,
                                 const std::function<bool(int pid)>& ready);

// While one lives, a test that runs as root (as CI does) opens files and
// starts programs as an unprivileged user would (effective user id 65534),
// so that a file made unreadable is unreadable to it too; for any other
// user it changes nothing. What it opens or starts must be reachable by
// everyone: a temporary folder is not, until made so.
class Unprivileged {
  public:
    Unprivileged();
    ~Unprivileged();
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

  private:
    bool was_root_ = false;
};

// While one lives, the programs this process starts run ahead of ordinary
// work (first in, first out), where it may ask for that, as root may: how a
// paced run keeps up is then its own doing, not the load of the machine.
class AheadOfOtherWork {
  public:
    AheadOfOtherWork();
    ~AheadOfOtherWork();
    AheadOfOtherWork(const AheadOfOtherWork&) = delete;
    AheadOfOtherWork& operator=(const AheadOfOtherWork&) = delete;

  private:
    int policy_ = 0;
    int priority_ = 0;
    bool ahead_ = false;
};

// A fresh empty folder below the system's temporary folder, removed at exit.
std::filesystem::path temp_dir();

// The shared libraries a running process has mapped, one path a line.
std::string mapped_libraries(int pid);

} // namespace test
