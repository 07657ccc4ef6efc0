// mode13: starts one of the VGA demonstrations in the folder of its data
// files, with the caller's paths made whole and the settings checked as the
// programs check them:
//   mode13 [run] [FLAGS...] PROGRAM [ARGS...]
// It finds everything from its own place (layout.h), so an installation can
// move; its flags are the settings table's and its programs the registry's.
#include "escaped.h"
#include "layout.h"
#include "program_list.h"
#include "settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace launcher {

namespace {

namespace fs = std::filesystem;

// The kit's commands beyond `new` and `dev`, handed to kit.sh with the
// kit's prefix first.
constexpr std::string_view kit_commands[] = {"web", "retroarch", "share"};

// The programs a name can start besides the registry's.
constexpr std::string_view reel = "reel", pt3 = "pt3";

void print_usage(std::FILE* out) {
    const std::string me = layout.invoked_as;
    const std::string pad(me.size(), ' ');
    std::fprintf(out,
                 "usage: %s [run] [FLAGS...] PROGRAM [ARGS...]   run a program; any key ends it\n"
                 "       %s [run] [FLAGS...] reel [SECONDS]     the programs in turn in one "
                 "window, SECONDS (20) each\n"
                 "       %s pt3 COMMAND ...     make and check point files (%s pt3 --help)\n"
                 "       %s list                the programs, one line each\n"
                 "       %s new NAME [FOLDER]   write a project for an effect of your own\n"
                 "       %s dev [FOLDER]        build it, run it in a window, reload it on "
                 "every save\n"
                 "       %s --version           the version\n"
                 "       %s help                this text; more in mode13(1)\n",
                 me.c_str(), me.c_str(), me.c_str(), me.c_str(), me.c_str(), me.c_str(), me.c_str(),
                 me.c_str(), me.c_str());
    std::fprintf(out, "FLAGS, each a setting for the one run, over the environment and the "
                      "settings file (-- ends them):\n");
    for (const pc::Setting& setting : pc::settings_table) {
        if (setting.flag.empty()) continue;
        const std::size_t equals = setting.flag.find('=');
        const std::string value =
            equals == std::string_view::npos ? "1" : std::string(setting.flag.substr(equals + 1));
        std::fprintf(out, "  %-17s %s=%s\n", std::string(setting.flag).c_str(),
                     std::string(setting.name).c_str(), value.c_str());
    }
    std::fprintf(out, "SETTINGS, from the environment, else ~/.config/mode13/settings:\n");
    for (const pc::Setting& setting : pc::settings_table)
        std::fprintf(out, "  %-19s %s\n", std::string(setting.name).c_str(),
                     std::string(setting.description).c_str());
}

[[noreturn]] void usage_error(const std::string& message) {
    if (!message.empty()) std::fprintf(stderr, "mode13: %s\n", pc::escaped(message).c_str());
    print_usage(stderr);
    std::exit(2);
}

// A setting that cannot be honoured: the programs' own line and code.
[[noreturn]] void refuse(const std::string& line) {
    std::fprintf(stderr, "%s\n", pc::escaped(line).c_str());
    std::exit(78);
}

std::string usage_of(const registry::Program& program) {
    return std::string(program.name) + (program.takes_file ? " [FILE]" : "");
}

void print_list(std::FILE* out) {
    for (const registry::Program& program : registry::list)
        std::fprintf(out, "%-15s %s\n", usage_of(program).c_str(), program.description);
}

const registry::Program* find_program(std::string_view name) {
    for (const registry::Program& program : registry::list)
        if (name == program.name) return &program;
    return nullptr;
}

// The folder this launcher is in, through any links to it.
fs::path own_folder() {
    std::error_code ec;
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "mode13: cannot find its own place: %s\n", ec.message().c_str());
        std::exit(1);
    }
    return self.parent_path();
}

fs::path from_here(const char* path) {
    const fs::path p = path;
    return p.is_absolute() ? p : (own_folder() / p).lexically_normal();
}

// The caller's folder as the shell names it (links kept), else the real one.
std::string caller_folder() {
    const char* pwd = std::getenv("PWD");
    struct stat named {
    }, here{};
    if (pwd != nullptr && pwd[0] == '/' && ::stat(pwd, &named) == 0 && ::stat(".", &here) == 0 &&
        named.st_dev == here.st_dev && named.st_ino == here.st_ino)
        return pwd;
    std::error_code ec;
    return fs::current_path(ec).string();
}

[[noreturn]] void exec(const fs::path& file, const std::vector<std::string>& arguments,
                       const std::string& argv0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(argv0.c_str()));
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    if (file.has_parent_path())
        ::execv(file.c_str(), argv.data());
    else
        ::execvp(file.c_str(), argv.data());
    std::fprintf(stderr, "mode13: cannot start %s: %s\n", pc::escaped(file.string()).c_str(),
                 std::strerror(errno));
    std::exit(1);
}

// kit.sh COMMAND LEADING... ARGS...
[[noreturn]] void run_kit(std::string_view command, std::vector<std::string> leading,
                          std::span<char*> arguments) {
    std::vector<std::string> all{from_here(layout.kit_script).string(), std::string(command)};
    all.insert(all.end(), leading.begin(), leading.end());
    for (char* a : arguments) all.emplace_back(a);
    exec("bash", all, "bash");
}

// A byte the programs' command line splits at, or that a terminal acts on.
bool splits(std::string_view path) {
    for (const char c : path)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) return true;
    return false;
}

// An argument as the program, started in the data folder, must get it: a
// path that names something from the caller's folder made whole, and a
// regular file whose whole path holds a byte the program's command line
// splits at opened here and handed over as /proc/self/fd/N.
std::string handed_over(const std::string& argument, const std::string& caller) {
    struct stat about {};
    if (argument.empty() || ::stat(argument.c_str(), &about) != 0) return argument;
    const std::string whole = argument[0] == '/' ? argument : caller + "/" + argument;
    if (!splits(whole) || !S_ISREG(about.st_mode)) return whole;
    const int fd = ::open(whole.c_str(), O_RDONLY);
    if (fd < 0) return whole;
    return "/proc/self/fd/" + std::to_string(fd);
}

// [run] [FLAGS...] [--] PROGRAM [ARGS...]
[[noreturn]] void run(std::span<char*> words) {
    std::size_t at = 0;
    if (at < words.size() && std::string_view(words[at]) == "run") {
        ++at;
        if (at == words.size()) usage_error("run needs a program: mode13 list names them");
    }
    for (; at < words.size() && words[at][0] == '-'; ++at) {
        const std::string_view word = words[at];
        if (word == "--") {
            ++at;
            break;
        }
        bool matched = false;
        for (const pc::Setting& setting : pc::settings_table) {
            if (setting.flag.empty()) continue;
            const std::size_t equals = setting.flag.find('=');
            const std::string name(setting.name);
            if (equals == std::string_view::npos) {
                if (word != setting.flag) continue;
                ::setenv(name.c_str(), "1", 1);
            } else {
                const std::string_view flag = setting.flag.substr(0, equals);
                if (word == flag)
                    usage_error(std::string(flag) + " needs a value: " + std::string(setting.flag));
                if (!word.starts_with(setting.flag.substr(0, equals + 1))) continue;
                const std::string value(word.substr(equals + 1));
                if (value.empty()) usage_error(std::string(flag) + "= needs a value");
                ::setenv(name.c_str(), value.c_str(), 1);
            }
            matched = true;
            break;
        }
        if (!matched) usage_error("no flag '" + std::string(word) + "'");
    }
    if (at == words.size()) usage_error("no program named: mode13 list names them");
    const std::string_view name = words[at++];
    const std::span<char*> rest = words.subspan(at);
    const fs::path programs = from_here(layout.programs);
    std::vector<std::string> arguments(rest.begin(), rest.end());
    if (name == pt3) exec(programs / "pt3", arguments, "pt3");

    const registry::Program* program = find_program(name);
    if (program == nullptr && name != reel) {
        std::fprintf(stderr, "mode13: no program '%s'; the programs are:\n",
                     pc::escaped(name).c_str());
        print_list(stderr);
        std::fprintf(stderr, "(and pt3, the point-file tool)\n");
        std::exit(2);
    }
    for (const std::string& a : arguments)
        if (a.starts_with("--"))
            usage_error("'" + a + "' after the program's name: flags come before it, as in " +
                        layout.invoked_as + " " + a + " " + std::string(name));
    if (name == reel && arguments.size() > 1) usage_error("reel takes a number of seconds");

    // The settings as the program will read them, checked here first: a
    // caller's relative path made whole, then the file's and the
    // environment's values through the programs' own reader.
    const std::string caller = caller_folder();
    for (const pc::Setting& setting : pc::settings_table) {
        const std::string variable(setting.name);
        const char* value = std::getenv(variable.c_str());
        if (setting.is_path && value != nullptr && *value != '\0' && *value != '/')
            ::setenv(variable.c_str(), (caller + "/" + value).c_str(), 1);
    }
    pc::SettingValues values;
    if (const pc::Outcome<> read = pc::setting_values(values); !read) refuse(read.reason());
    pc::Settings settings;
    if (const pc::Outcome<> read = pc::read_settings(settings); !read) refuse(read.reason());
    // Print Screen saves into the caller's folder unless a setting names one.
    for (std::size_t i = 0; i < pc::settings_table.size(); ++i) {
        const std::string variable(pc::settings_table[i].name);
        if (variable == "VGA_SCREENSHOT_DIR" && values[i].empty()) values[i] = caller;
        if (!values[i].empty()) ::setenv(variable.c_str(), values[i].c_str(), 1);
    }

    if (name != reel)
        for (std::string& a : arguments) a = handed_over(a, caller);
    const fs::path data = from_here(layout.data);
    if (::chdir(data.c_str()) != 0) {
        std::fprintf(stderr, "mode13: cannot enter %s: %s\n", pc::escaped(data.string()).c_str(),
                     std::strerror(errno));
        std::exit(1);
    }
    ::setenv("PWD", data.c_str(), 1);
    const std::string binary = name == reel ? "mode13-reel" : std::string(name);
    exec(programs / binary, arguments, binary);
}

} // namespace

} // namespace launcher

int main(int argc, char** argv) {
    using namespace launcher;
    const std::span<char*> words(argv + 1, static_cast<std::size_t>(argc > 0 ? argc - 1 : 0));
    if (words.empty()) usage_error("");
    const std::string_view command = words[0];
    const auto no_more = [&] {
        if (words.size() > 1) usage_error(std::string(command) + " takes no arguments");
    };
    if (command == "help" || command == "--help" || command == "-h") {
        no_more();
        print_usage(stdout);
    } else if (command == "--version") {
        no_more();
        std::printf("mode13 %s\n", MODE13_VERSION);
    } else if (command == "list") {
        no_more();
        print_list(stdout);
    } else if (command == "new") {
        std::string names;
        for (const registry::Program& program : registry::list)
            names += std::string(program.name) + " ";
        names += "pt3 reel";
        run_kit("new", {from_here(layout.templates).string(), names}, words.subspan(1));
    } else if (command == "dev") {
        run_kit("dev",
                {from_here(layout.kit_prefix).string(),
                 (from_here(layout.programs) / "mode13-dev").string()},
                words.subspan(1));
    } else {
        for (std::string_view kit : kit_commands)
            if (command == kit)
                run_kit(kit, {from_here(layout.kit_prefix).string()}, words.subspan(1));
        run(words);
    }
    return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
