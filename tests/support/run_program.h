// Runs a real program from the build's bin/ as a user would: with its own
// environment, working folder and arguments, no standard input, and its
// output and exit code captured.
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace test {

struct RunResult {
    int exit_code = -1; // 128 + signal number when killed by a signal
    std::string out;    // standard output, byte for byte
    std::string err;    // standard error
};

std::filesystem::path bin_dir();

// Runs bin_dir()/program. The environment is the test's own with every VGA_*
// variable removed, then `env` added (VGA_DISPLAY=none unless `env` says
// otherwise). `cwd` empty: bin_dir(). Killed after `timeout_seconds`.
RunResult run_program(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& env,
                      const std::filesystem::path& cwd = {}, int timeout_seconds = 30);

// The same, sending `signal_number` to the program `after_ms` after its start.
RunResult run_program_and_signal(const std::string& program,
                                 const std::vector<std::pair<std::string, std::string>>& env,
                                 int signal_number, int after_ms);

// A fresh empty folder below the system's temporary folder, removed at exit.
std::filesystem::path temp_dir();

} // namespace test
