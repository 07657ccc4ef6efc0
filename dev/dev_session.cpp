// mode13-dev: the session of `mode13 dev`. It keeps one window open for the
// whole session and runs the effect under it as a child process that draws
// through shared memory (dev_screen.h); it watches the effect's sources and,
// on every save, rebuilds and starts the new effect from power-on in the
// same window. A failed build or an effect that ends leaves the last
// picture up with a notice over it. Ctrl+B builds the page and opens it in
// the browser, Ctrl+Shift+S writes the share folder, beside the window
// (the kit's script: kit.sh web-open and share).
//   mode13-dev SOURCE_FOLDER BUILD_FOLDER PROGRAM
// Each build and each run of the effect has a keeper of its own, this
// program again, which ends everything under it when the session ends, however
// that ends (keeper.h):
//   mode13-dev --keep DATA_LIMIT COMMAND [ARGUMENT...]
#include "build_errors.h"
#include "dev_screen.h"
#include "display.h"
#include "escaped.h"
#include "keeper.h"
#include "key_positions.h"
#include "picture_notice.h"
#include "settings.h"
#include "window_callbacks.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dev {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// An effect that has not looked at its keys for this long hangs; before its
// first look, a program's start (the loader, a slow machine) may take longer.
constexpr auto hang_after = std::chrono::seconds(1), start_hang_after = std::chrono::seconds(5);
// How long the session's end may take before it goes at once (the
// keepers then end what is left).
constexpr unsigned end_seconds = 4;

// A build or a run of the effect, under its keeper.
struct Child {
    pid_t keeper = 0;
    int line = -1; // the session's end of the keeper's line
};

// Everything the session holds.
struct Session {
    fs::path sources, build, program;
    std::string name;
    std::string clock;     // the VGA_CLOCK every run starts with
    pc::Settings settings; // as the effect reads them, once at start

    pc::dev::Screen* screen = nullptr;
    int screen_fd = -1;
    std::unique_ptr<pc::Display> window;
    bool window_closed = false;
    int exit_code = -1; // set when the session is to end
    int lock = -1;      // build/.mode13-dev.lock, held for the session

    Child effect;
    std::uint32_t run = 0;
    bool run_shown = false;   // a picture of the current run is on screen
    Clock::time_point saved;  // when the save that started this run came
    bool timing_save = false; // the run came from a save (not the first start)
    std::uint32_t last_polls = 0;
    Clock::time_point polls_changed;
    bool hung = false;

    Child builder;
    Child page, sharer; // the page's build and server; mode13 share
    int build_output = -1;
    std::string build_log;
    Clock::time_point build_save;    // the last save the build is for
    std::uint64_t build_sources = 0; // the sources' content as the build began
    timespec build_began{};          // on the file system's clock
    std::uint64_t built_sources = 0; // as the last build that ended began

    int inotify = -1;
    std::map<int, fs::path> watched; // watch descriptor: folder
    int parent_watch = -1;           // the project folder's parent, for its return
    bool project_gone = false;
    int signals = -1;

    std::uint32_t last_sequence = 0, last_notices = 0;
    bool paused = false;
    std::array<std::uint8_t, pc::framebuffer_size> picture{};
    pc::Palette palette{};
    std::string notice;
    bool redraw = true;
};

Session session;

void say(const std::string& line) {
    std::fprintf(stderr, "mode13 dev: %s\n", line.c_str());
}

// --- Ending: signals and deadlines -------------------------------------------

// SIGINT, SIGTERM and SIGHUP end the session with 128 + the signal; the
// alarm they set ends the session at once if the ending is held up (by a
// window system that never answers), and the keepers end the rest.
volatile sig_atomic_t terminating = 0;
volatile sig_atomic_t deadline_code = 0;
int wake[2] = {-1, -1};

void on_terminating_signal(int signal) {
    if (terminating == 0) {
        terminating = signal;
        deadline_code = 128 + signal;
        alarm(end_seconds);
    }
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = write(wake[1], "", 1);
    errno = saved;
}

void on_deadline(int) {
    _exit(deadline_code);
}

void catch_signals() {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    action.sa_handler = on_terminating_signal;
    for (int s : {SIGINT, SIGTERM, SIGHUP}) sigaction(s, &action, nullptr);
    action.sa_handler = on_deadline;
    sigaction(SIGALRM, &action, nullptr);
    action.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &action, nullptr);
}

// The session ends with `code` within end_seconds, whatever holds it up.
void end_within_deadline(int code) {
    if (terminating != 0) return; // a signal's deadline runs already
    deadline_code = code;
    alarm(end_seconds);
}

// --- Processes ---------------------------------------------------------------

// Starts `command` under a keeper, in `folder`, with `environment`; its
// standard output and error go to `output` (-1: the session's), descriptor 3
// is `screen` (-1: none). False and `error` set where it could not start.
struct Start {
    std::vector<std::string> command;
    fs::path folder;
    std::vector<std::string> environment;
    int output = -1, screen = -1;
    std::uint64_t data_limit = 0;
};

// A descriptor above the three standard ones and 3 and 4, for dup2 to place.
int high(int fd) {
    const int moved = fcntl(fd, F_DUPFD_CLOEXEC, 10);
    close(fd);
    return moved;
}

pc::Outcome<> spawn(Child& child, const Start& start) {
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return pc::Refusal{std::strerror(errno)};
    const int session_end = high(ends[0]), keeper_end = high(ends[1]);
    const int null = high(open("/dev/null", O_RDONLY | O_CLOEXEC));
    // Where dup2 cannot find it in the way of another.
    const int screen = start.screen >= 0 ? fcntl(start.screen, F_DUPFD_CLOEXEC, 10) : -1;
    // Everything the child needs, made before the fork: after it, only
    // calls that are safe in a copy of a process with threads.
    const std::string limit = std::to_string(start.data_limit);
    std::vector<const char*> argv{"mode13-dev", keeper::option, limit.c_str()};
    for (const auto& word : start.command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    std::vector<const char*> envp;
    for (const auto& variable : start.environment) envp.push_back(variable.c_str());
    envp.push_back(nullptr);
    const std::string folder = start.folder.string();
    const pid_t pid = fork();
    if (pid < 0) {
        pc::Refusal refusal{std::strerror(errno)};
        for (int fd : {session_end, keeper_end, null, screen}) close(fd);
        return refusal;
    }
    if (pid == 0) {
        setpgid(0, 0);
        dup2(null, STDIN_FILENO);
        if (start.output >= 0) {
            dup2(start.output, STDOUT_FILENO);
            dup2(start.output, STDERR_FILENO);
        }
        if (screen >= 0) dup2(screen, keeper::screen_descriptor);
        dup2(keeper_end, keeper::line_descriptor);
        if (chdir(folder.c_str()) != 0) _exit(127);
        execve("/proc/self/exe", const_cast<char* const*>(argv.data()),
               const_cast<char* const*>(envp.data()));
        _exit(127);
    }
    setpgid(pid, pid);
    for (int fd : {keeper_end, null, screen}) close(fd);
    child = {pid, session_end};
    return {};
}

// The wait status the keeper of `child` sent; the keeper's own where it sent none.
int ended_status(Child& child, int keeper_status) {
    int status = 0;
    const ssize_t n = recv(child.line, &status, sizeof status, MSG_DONTWAIT);
    close(child.line);
    child = {};
    return n == sizeof status ? status : keeper_status;
}

// Asks the keepers of `children` to end what they keep (a termination
// signal, then after a second a kill) and waits for them.
void stop(std::initializer_list<Child*> children) {
    for (Child* c : children)
        if (c->keeper != 0) send(c->line, &keeper::stop_request, 1, MSG_NOSIGNAL);
    const auto deadline = Clock::now() + std::chrono::seconds(3);
    for (Child* c : children) {
        if (c->keeper == 0) continue;
        int status = 0;
        for (;;) {
            const pid_t done = waitpid(c->keeper, &status, WNOHANG);
            if (done == c->keeper || (done < 0 && errno != EINTR)) break;
            if (Clock::now() >= deadline) {
                kill(-c->keeper, SIGKILL);
                waitpid(c->keeper, &status, 0);
                break;
            }
            pollfd line{c->line, POLLIN, 0};
            poll(&line, 1, 2);
        }
        ended_status(*c, status);
    }
}

void stop_effect() {
    stop({&session.effect});
}

void close_build_output() {
    if (session.build_output >= 0) close(session.build_output);
    session.build_output = -1;
}

void stop_children() {
    stop({&session.effect, &session.builder, &session.page, &session.sharer});
    close_build_output();
}

// The session's environment with `changes` (NAME=value) in place.
std::vector<std::string> environment_with(std::initializer_list<std::string> changes) {
    std::vector<std::string> out;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view v(*e);
        const std::string_view name = v.substr(0, v.find('='));
        if (std::none_of(changes.begin(), changes.end(), [&](const std::string& c) {
                return std::string_view(c).substr(0, c.find('=')) == name;
            }))
            out.emplace_back(v);
    }
    out.insert(out.end(), changes.begin(), changes.end());
    return out;
}

// --- The window --------------------------------------------------------------

void push_input(const pc::dev::Input& input) {
    if (session.effect.keeper == 0) return;
    auto& s = *session.screen;
    const std::uint32_t w = s.inputs_written.load(std::memory_order_relaxed);
    // A full ring drops the key, as the PC's own buffer does.
    if (w - s.inputs_read.load(std::memory_order_acquire) >= pc::dev::input_slots) return;
    s.inputs[w % pc::dev::input_slots] = input;
    s.inputs_written.store(w + 1, std::memory_order_release);
}

void start_effect();

// Ctrl+R: the effect again from power-on, without a save.
void restart_effect() {
    if (session.builder.keeper != 0) {
        say("a build runs: it starts " + session.name + " when it is done");
        return;
    }
    if (!fs::exists(session.program)) {
        say("no build of " + session.name + " to start yet");
        return;
    }
    say("restarting " + session.name);
    session.timing_save = false;
    start_effect();
}

// The session's own keys, with Ctrl: never typed to the effect. Ctrl and a
// letter is the window's own on the desktops, which take Ctrl+Alt and the
// Super key for themselves.
struct SessionKey {
    std::uint8_t scan;
    bool shift;
    void (*action)();
};
void open_page();
void write_share();

const std::array session_keys{
    SessionKey{*pc::scan_for_code("KeyR"), false, restart_effect},
    SessionKey{*pc::scan_for_code("KeyB"), false, open_page},
    SessionKey{*pc::scan_for_code("KeyS"), true, write_share},
};

void on_key(std::uint8_t scan, bool shift, bool ctrl, bool caps_lock) {
    if (ctrl)
        for (const SessionKey& key : session_keys)
            if (key.scan == scan && key.shift == shift) return key.action();
    push_input({pc::dev::Input::Kind::key, scan, shift, ctrl, caps_lock});
}
void on_ctrl_break() {
    push_input({pc::dev::Input::Kind::ctrl_break, 0, false, false, false});
}
void on_pause() {
    push_input({pc::dev::Input::Kind::pause, 0, false, false, false});
}
void on_print_screen() {
    push_input({pc::dev::Input::Kind::print_screen, 0, false, false, false});
}
void on_capture() {
    push_input({pc::dev::Input::Kind::capture, 0, false, false, false});
}
// Another program is the reel's alone: not in a dev session.
void on_switch_program(int) {}
void on_close() {
    session.window_closed = true;
}
[[noreturn]] void on_lost(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    end_within_deadline(129);
    stop_children();
    std::_Exit(129);
}

constexpr pc::window::Callbacks window_callbacks{on_key,          on_ctrl_break, on_pause,
                                                 on_print_screen, on_capture,    on_switch_program,
                                                 on_close,        on_lost};

pc::Outcome<> open_window() {
    const std::string path = pc::module_path(pc::window::module_file_name);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
        return pc::Refusal{std::string("cannot load the window module: ") + dlerror()};
    auto open =
        reinterpret_cast<pc::window::OpenFunction>(dlsym(module, pc::window::open_function_name));
    if (open == nullptr) return pc::Refusal{path + " has no " + pc::window::open_function_name};
    // The window's settings are the effect's: VGA_SCALE, VGA_FULLSCREEN.
    const int scaling = static_cast<int>(session.settings.scale);
    const bool fullscreen = session.settings.fullscreen;
    const std::string title = session.name + " - mode13 dev";
    auto window = open(window_callbacks, {scaling, fullscreen, title.c_str()});
    if (!window) return pc::Refusal{window.reason()};
    session.window = std::move(*window);
    return {};
}

// What the notice over the picture says: the last build's or run's word,
// and whether the effect hangs.
std::string notice_text() {
    std::string text = session.notice;
    if (session.hung) text += (text.empty() ? "" : "\n") + std::string("not responding");
    return text;
}

void show() {
    if (!session.redraw) return;
    session.redraw = false;
    std::array<std::uint8_t, pc::framebuffer_size> shown = session.picture;
    pc::Palette palette = session.palette;
    if (const std::string text = notice_text(); !text.empty()) draw_notice(shown, palette, text);
    session.window->present({shown, palette});
}

void set_notice(std::string text) {
    session.notice = std::move(text);
    session.redraw = true;
}

// A whole new picture from the effect, if one came.
void take_picture() {
    if (session.effect.keeper == 0 && session.run == 0) return;
    auto& s = *session.screen;
    const std::uint32_t before = s.sequence.load(std::memory_order_acquire);
    if (before == session.last_sequence || (before & 1) != 0) return;
    std::copy(s.pixels.begin(), s.pixels.end(), session.picture.begin());
    session.palette = s.palette;
    std::atomic_thread_fence(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) != before) return; // torn: the next one
    session.last_sequence = before;
    session.redraw = true;
    if (!session.run_shown) {
        session.run_shown = true;
        // The first picture of new code is what a save waits for.
        if (session.timing_save) {
            const double seconds =
                std::chrono::duration<double>(Clock::now() - session.saved).count();
            char line[128];
            std::snprintf(line, sizeof line, "%s on screen %.2f s after the save",
                          session.name.c_str(), seconds);
            say(line);
        }
    }
}

// The PC's own notices and its Pause, passed on to the window.
void take_notices() {
    auto& s = *session.screen;
    const std::uint32_t notices = s.notices.load(std::memory_order_acquire);
    if (notices != session.last_notices) {
        session.last_notices = notices;
        std::array<char, 64> text = s.notice_text;
        text.back() = '\0';
        session.window->show_notice(text.data());
    }
    const bool paused = s.paused.load(std::memory_order_acquire);
    if (paused != session.paused) {
        session.paused = paused;
        session.window->show_paused(paused);
    }
}

// An effect that has stopped looking at its keys (the PC does at every
// retrace, paused or not) is said to hang after a second, until it goes on.
void watch_for_hang() {
    if (session.effect.keeper == 0) return;
    const auto now = Clock::now();
    const std::uint32_t polls = session.screen->polls.load(std::memory_order_acquire);
    if (polls != session.last_polls) {
        session.last_polls = polls;
        session.polls_changed = now;
        if (session.hung) {
            session.hung = false;
            session.redraw = true;
            say(session.name + " responds again");
        }
    } else if (!session.hung &&
               now - session.polls_changed >= (polls == 0 ? start_hang_after : hang_after)) {
        session.hung = true;
        session.redraw = true;
        say(session.name + " is not responding: it has not waited for a retrace for a second");
    }
}

// --- The effect --------------------------------------------------------------

void start_effect() {
    stop_effect();
    auto& s = *session.screen;
    s.sequence.store(0);
    s.inputs_written.store(0);
    s.inputs_read.store(0);
    s.notices.store(0);
    s.paused.store(false);
    s.polls.store(0);
    s.out_of_memory.store(false);
    session.last_sequence = 0;
    session.last_notices = 0;
    session.last_polls = 0;
    session.polls_changed = Clock::now();
    session.hung = false;
    if (session.paused) session.window->show_paused(false);
    session.paused = false;
    session.run_shown = false;
    ++session.run;
    // The effect's data files (VGA256.BGI) lie beside it; its keys come
    // from the window, never from the terminal.
    Start start{
        {session.program.string()},
        session.program.parent_path(),
        environment_with({std::string(pc::dev::screen_variable) + "=" +
                              std::to_string(keeper::screen_descriptor),
                          "VGA_CLOCK=" + session.clock,
                          std::string(pc::dev::folder_variable) + "=" + session.sources.string()}),
        -1,
        session.screen_fd,
        // Its memory (its data: the heap and private mappings) bounded, so
        // that a leak ends it rather than the machine's other work.
        session.settings.dev_memory_mib << 20};
    if (const pc::Outcome<> spawned = spawn(session.effect, start); !spawned) {
        say("cannot start the effect: " + spawned.reason());
        return;
    }
    if (!session.notice.empty()) set_notice("");
}

std::string how_it_ended(int status) {
    const std::uint32_t frames = session.screen->sequence.load() / 2;
    const std::string at = " at frame " + std::to_string(frames);
    if (session.screen->out_of_memory.load()) return "out of memory" + at;
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("killed by SIG") + (name != nullptr ? name : "?") + at;
    }
    return "exited with code " + std::to_string(WEXITSTATUS(status)) + at;
}

void effect_ended(int keeper_status) {
    const int status = ended_status(session.effect, keeper_status);
    session.hung = false;
    if (session.paused) session.window->show_paused(false);
    session.paused = false;
    // A picture still in the screen shows where it stopped.
    take_picture();
    const std::string how = how_it_ended(status);
    say(session.name + " " + how + "; save or press Ctrl+R to start it again");
    set_notice(how);
}

// --- Building ----------------------------------------------------------------

bool is_source(std::string_view name) {
    if (name == "CMakeLists.txt") return true;
    constexpr std::array<std::string_view, 10> endings{".cpp", ".cc", ".cxx", ".c",   ".h",
                                                       ".hpp", ".hh", ".hxx", ".inl", ".cmake"};
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) {
        return name.size() > e.size() && name.substr(name.size() - e.size()) == e;
    });
}

// A folder of the sources: the project folder and those under it, but for
// the build and hidden ones.
bool source_folder(const fs::path& folder) {
    std::error_code ec;
    if (folder == session.build || fs::equivalent(folder, session.build, ec)) return false;
    // Nor the page's build.
    if (fs::equivalent(folder, session.sources / "build-web", ec)) return false;
    const std::string name = folder.filename().string();
    return folder == session.sources || (!name.empty() && name.front() != '.');
}

// Calls `f` with every source under `folder`, in a fixed order.
template<typename F>
void each_source(const fs::path& folder, F f) {
    std::error_code ec;
    std::vector<fs::directory_entry> entries;
    for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry);
    std::sort(entries.begin(), entries.end());
    for (const auto& entry : entries) {
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            if (source_folder(entry.path())) each_source(entry.path(), f);
        } else if (is_source(entry.path().filename().string())) {
            f(entry.path());
        }
    }
}

// The sources' names and content, as one FNV-1a hash.
std::uint64_t sources_content() {
    std::uint64_t hash = 14695981039346656037u;
    auto add = [&](std::string_view bytes) {
        for (const char c : bytes) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211u;
    };
    each_source(session.sources, [&](const fs::path& file) {
        add(file.string());
        add(std::string_view("\0", 1));
        std::ifstream in(file, std::ios::binary);
        std::array<char, 8192> buffer;
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
            add(std::string_view(buffer.data(), static_cast<std::size_t>(in.gcount())));
        add(std::string_view("\0", 1));
    });
    return hash;
}

// A source saved while a build ran may be older than what the build made
// from its former content: everything the build wrote is made older than
// the build, so that the next one makes it again.
void age_build_outputs(timespec began) {
    // A little before, for file times that lag the clock by a tick.
    timespec before = began;
    before.tv_sec -= 1;
    const timespec times[2] = {before, before};
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(session.build, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
        struct stat about {};
        if (lstat(it->path().c_str(), &about) != 0 || !S_ISREG(about.st_mode)) continue;
        if (about.st_mtim.tv_sec > before.tv_sec ||
            (about.st_mtim.tv_sec == before.tv_sec && about.st_mtim.tv_nsec >= before.tv_nsec))
            utimensat(AT_FDCWD, it->path().c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
}

// The project's kit: the prefix this program was installed into.
fs::path kit_prefix() {
    std::error_code ec;
    return fs::read_symlink("/proc/self/exe", ec).parent_path().parent_path().parent_path();
}

void start_build(Clock::time_point saved) {
    session.build_save = saved;
    session.build_log.clear();
    close_build_output();
    clock_gettime(CLOCK_REALTIME_COARSE, &session.build_began);
    session.build_sources = sources_content();
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        say(std::string("cannot build: ") + std::strerror(errno));
        return;
    }
    // A build folder gone with its project is configured again first.
    std::vector<std::string> command{"cmake", "--build", session.build.string()};
    if (!fs::exists(session.build / "CMakeCache.txt"))
        command = {"sh",
                   "-c",
                   "generator=; command -v ninja >/dev/null && generator='-G Ninja'; "
                   "cmake -S \"$1\" -B \"$2\" $generator -DCMAKE_BUILD_TYPE=Release "
                   "-DCMAKE_PREFIX_PATH=\"$3\" && exec cmake --build \"$2\"",
                   "sh",
                   session.sources.string(),
                   session.build.string(),
                   kit_prefix().string()};
    Start start{command, session.sources, environment_with({}), pipe_fds[1], -1, 0};
    const pc::Outcome<> started = spawn(session.builder, start);
    close(pipe_fds[1]);
    if (!started) {
        close(pipe_fds[0]);
        say("cannot build: " + started.reason());
        return;
    }
    session.build_output = pipe_fds[0];
}

void build_finished(int keeper_status) {
    const int status = ended_status(session.builder, keeper_status);
    if (session.build_output >= 0) {
        // What the build wrote after its end was seen.
        char buffer[4096];
        ssize_t n;
        while ((n = read(session.build_output, buffer, sizeof buffer)) > 0)
            session.build_log.append(buffer, static_cast<std::size_t>(n));
        close_build_output();
    }
    // A project taken away in the middle of its build: nothing to tell.
    if (session.project_gone) return;
    // Saved while it ran: what it made may be of the former content, and
    // the tools may not see that; built again until what it began with is
    // what the sources hold.
    if (sources_content() != session.build_sources) {
        say("a source changed while " + session.name + " was built: building it again");
        age_build_outputs(session.build_began);
        start_build(session.build_save);
        return;
    }
    session.built_sources = session.build_sources;
    const bool built = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!built) {
        std::fwrite(session.build_log.data(), 1, session.build_log.size(), stderr);
        say("the build failed; " +
            std::string(session.effect.keeper != 0 ? "the last good build runs on"
                                                   : "nothing runs") +
            " until a save builds");
        const std::string error = first_error(session.build_log, session.sources);
        if (!error.empty()) say("on screen: " + error);
        set_notice(error.empty() ? "build failed: see the terminal" : error);
        return;
    }
    session.saved = session.build_save;
    start_effect();
}

void source_saved() {
    // Taken away with its folder, perhaps: nothing to build until it is back.
    if (!fs::exists(session.sources / "CMakeLists.txt")) return;
    const auto now = Clock::now();
    session.timing_save = true;
    // During a build: the build is done again when it ends (build_finished).
    if (session.builder.keeper != 0) {
        session.build_save = now;
        return;
    }
    start_build(now);
}

// kit.sh COMMAND KIT_PREFIX SOURCES under a keeper, its output the session's.
void start_kit_command(Child& child, const char* command) {
    const fs::path prefix = kit_prefix();
    const Start start{{"bash", (prefix / "share/mode13/kit.sh").string(), command, prefix.string(),
                       session.sources.string()},
                      session.sources,
                      environment_with({}),
                      -1,
                      -1,
                      0};
    if (const pc::Outcome<> spawned = spawn(child, start); !spawned)
        say(std::string("cannot start ") + command + ": " + spawned.reason());
}

// Ctrl+B: the page of the current source, served and opened in the
// browser; a page served before is served no more.
void open_page() {
    stop({&session.page});
    say("building the page beside the window");
    start_kit_command(session.page, "web-open");
}

// Ctrl+Shift+S: the share folder, which builds in the build folder too.
void write_share() {
    if (session.sharer.keeper != 0) return;
    if (session.builder.keeper != 0) {
        say("a build runs: Ctrl+Shift+S again once it is done");
        return;
    }
    say("writing the share folder beside the window");
    start_kit_command(session.sharer, "share");
}

void children_ended() {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == session.effect.keeper) {
            effect_ended(status);
        } else if (pid == session.builder.keeper) {
            build_finished(status);
        } else if (pid == session.page.keeper) {
            ended_status(session.page, status);
        } else if (pid == session.sharer.keeper) {
            ended_status(session.sharer, status);
        }
    }
}

// --- Watching the sources ----------------------------------------------------

constexpr std::uint32_t watch_events = IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE |
                                       IN_CREATE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Watches `folder` and the source folders under it; true when it holds a
// source (a folder made with its files, before the watch saw them).
bool watch_folder(const fs::path& folder) {
    if (!source_folder(folder)) return false;
    const int wd = inotify_add_watch(session.inotify, folder.c_str(), watch_events);
    if (wd < 0) return false;
    session.watched[wd] = folder;
    bool sources = false;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        if (entry.is_directory(ec) && !entry.is_symlink(ec)) {
            sources = watch_folder(entry.path()) || sources;
        } else if (is_source(entry.path().filename().string())) {
            sources = true;
        }
    }
    return sources;
}

pc::Outcome<> take_lock();

void project_lost() {
    if (session.project_gone) return;
    session.project_gone = true;
    // The watches are of the folders gone; the folder that comes back is watched anew.
    for (const auto& [wd, folder] : session.watched) inotify_rm_watch(session.inotify, wd);
    session.watched.clear();
    say(session.sources.string() +
        " is gone: the effect runs on, and the session waits for the folder to come back");
    set_notice("the project folder is gone");
}

// Stops watching `gone` and the folders under it.
void forget_folders(const fs::path& gone) {
    for (auto it = session.watched.begin(); it != session.watched.end();) {
        const auto relative = it->second.lexically_relative(gone);
        if (!relative.empty() && *relative.begin() != "..") {
            inotify_rm_watch(session.inotify, it->first);
            it = session.watched.erase(it);
        } else {
            ++it;
        }
    }
}

// The project folder came back: watched again, locked again, and built.
void project_back() {
    session.project_gone = false;
    close(session.lock);
    if (const pc::Outcome<> locked = take_lock(); !locked) {
        say(locked.reason());
        session.exit_code = 2;
        return;
    }
    watch_folder(session.sources);
    say(session.sources.string() + " is back: building " + session.name);
    set_notice("");
}

// Reads the watch's events: true when a source was saved, moved or removed.
bool sources_changed() {
    alignas(inotify_event) char buffer[16384];
    bool changed = false, folders_changed = false;
    for (;;) {
        const ssize_t n = read(session.inotify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            const std::string_view name = event->len > 0 ? event->name : "";
            // The project folder's own entry: removed or moved away (its
            // own watch may not say so while a process works inside it), or back.
            if (event->wd == session.parent_watch) {
                if ((event->mask & IN_ISDIR) == 0 || name != session.sources.filename().string())
                    continue;
                if ((event->mask & (IN_DELETE | IN_MOVED_FROM)) != 0) project_lost();
                if (session.project_gone && (event->mask & (IN_CREATE | IN_MOVED_TO)) != 0) {
                    project_back();
                    changed = true;
                }
                continue;
            }
            const auto folder = session.watched.find(event->wd);
            if (folder == session.watched.end()) continue;
            if ((event->mask & IN_IGNORED) != 0) {
                session.watched.erase(folder);
                continue;
            }
            if ((event->mask & (IN_DELETE_SELF | IN_MOVE_SELF)) != 0) {
                if (folder->second == session.sources) project_lost();
                continue;
            }
            if (name.empty()) continue;
            if ((event->mask & IN_ISDIR) != 0) {
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0)
                    watch_folder(folder->second / name);
                // Moved out of the project: its watches follow it, and go.
                if ((event->mask & IN_MOVED_FROM) != 0) forget_folders(folder->second / name);
                folders_changed = true;
                continue;
            }
            if ((event->mask & IN_CREATE) != 0) continue; // its close comes next
            if (is_source(name)) changed = true;
        }
    }
    // A folder made, moved or removed changes the build only if it changed the sources.
    if (!changed && folders_changed && !session.project_gone)
        changed = sources_content() != session.built_sources;
    return changed && !session.project_gone;
}

// --- The session -------------------------------------------------------------

// The time of day every run starts from: the caller's VGA_CLOCK, else now.
std::string session_clock() {
    pc::TimeOfDay clock{};
    if (session.settings.clock) {
        clock = *session.settings.clock;
    } else {
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        clock = {local.tm_hour, local.tm_min, local.tm_sec, 0};
    }
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d.%02d", clock.hours, clock.minutes,
                  clock.seconds, clock.hundredths);
    return text;
}

// One session a project: a lock in the build folder, which holds the
// process id of the session that has it.
pc::Outcome<> take_lock() {
    std::error_code ec;
    fs::create_directories(session.build, ec);
    const fs::path path = session.build / ".mode13-dev.lock";
    session.lock = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (session.lock < 0)
        return pc::Refusal{"cannot make " + path.string() + ": " + std::strerror(errno)};
    if (flock(session.lock, LOCK_EX | LOCK_NB) != 0) {
        char holder[32] = "";
        const ssize_t n = pread(session.lock, holder, sizeof holder - 1, 0);
        holder[std::max<ssize_t>(n, 0)] = '\0';
        const std::string pid = std::string(holder).substr(0, std::strspn(holder, "0123456789"));
        return pc::Refusal{"another session runs on " + session.sources.string() +
                           (pid.empty() ? "" : " (process " + pid + ")") + ": end it first"};
    }
    const std::string pid = std::to_string(getpid()) + "\n";
    if (ftruncate(session.lock, 0) == 0) [[maybe_unused]]
        const ssize_t n = pwrite(session.lock, pid.data(), pid.size(), 0);
    return {};
}

pc::Outcome<> set_up() {
    // Sealed to its size: a program that shrinks it cannot make the session's
    // reads fault.
    session.screen_fd = memfd_create("mode13-dev-screen", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (session.screen_fd < 0 || ftruncate(session.screen_fd, sizeof(pc::dev::Screen)) != 0 ||
        fcntl(session.screen_fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0)
        return pc::Refusal{std::string("no shared memory: ") + std::strerror(errno)};
    void* memory = mmap(nullptr, sizeof(pc::dev::Screen), PROT_READ | PROT_WRITE, MAP_SHARED,
                        session.screen_fd, 0);
    if (memory == MAP_FAILED)
        return pc::Refusal{std::string("no shared memory: ") + std::strerror(errno)};
    session.screen = static_cast<pc::dev::Screen*>(memory);

    if (pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return pc::Refusal{std::string("cannot wait: ") + std::strerror(errno)};
    catch_signals();
    sigset_t children;
    sigemptyset(&children);
    sigaddset(&children, SIGCHLD);
    sigprocmask(SIG_BLOCK, &children, nullptr);
    session.signals = signalfd(-1, &children, SFD_NONBLOCK | SFD_CLOEXEC);

    session.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (session.inotify < 0 || session.signals < 0)
        return pc::Refusal{std::string("cannot watch: ") + std::strerror(errno)};
    watch_folder(session.sources);
    session.parent_watch =
        inotify_add_watch(session.inotify, session.sources.parent_path().c_str(),
                          IN_CREATE | IN_MOVED_TO | IN_DELETE | IN_MOVED_FROM | IN_ONLYDIR);
    return open_window();
}

void take_signals() {
    signalfd_siginfo info{};
    bool child = false;
    while (read(session.signals, &info, sizeof info) == sizeof info)
        child = child || info.ssi_signo == SIGCHLD;
    if (child) children_ended();
}

void read_build_output() {
    char buffer[4096];
    const ssize_t n = read(session.build_output, buffer, sizeof buffer);
    if (n > 0) session.build_log.append(buffer, static_cast<std::size_t>(n));
}

int run() {
    say("watching " + session.sources.string() + "; each save rebuilds " + session.name +
        " and starts it again in this window (VGA_CLOCK=" + session.clock +
        "); Ctrl+R starts it again without one");
    start_build(Clock::now());
    while (terminating == 0 && session.exit_code < 0 && !session.window_closed) {
        std::array<pollfd, 4> fds{{{session.signals, POLLIN, 0},
                                   {wake[0], POLLIN, 0},
                                   {session.inotify, POLLIN, 0},
                                   {session.build_output, POLLIN, 0}}};
        // A short wait: the window's events and the effect's pictures are
        // looked at a few times a retrace.
        const int ready = poll(fds.data(), session.build_output >= 0 ? 4 : 3, 4);
        if (ready > 0) {
            if ((fds[0].revents & POLLIN) != 0) take_signals();
            if ((fds[2].revents & POLLIN) != 0 && sources_changed()) source_saved();
            if (session.build_output >= 0 && (fds[3].revents & (POLLIN | POLLHUP)) != 0)
                read_build_output();
        }
        session.window->poll();
        take_picture();
        take_notices();
        watch_for_hang();
        show();
    }
    const int code = terminating != 0        ? 128 + terminating
                     : session.window_closed ? 0
                                             : session.exit_code;
    end_within_deadline(code);
    stop_children();
    session.window.reset();
    return code;
}

} // namespace

} // namespace dev

int main(int argc, char** argv) {
    if (argc >= 4 && std::string_view(argv[1]) == dev::keeper::option)
        return dev::keeper::keep(argv[2], argv + 3);
    if (argc != 4) {
        std::fprintf(stderr, "usage: mode13-dev SOURCE_FOLDER BUILD_FOLDER PROGRAM\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::error_code ec;
    dev::session.sources = fs::absolute(argv[1], ec);
    dev::session.build = fs::absolute(argv[2], ec);
    dev::session.program = fs::absolute(argv[3], ec);
    dev::session.name = dev::session.program.filename().string();
    // The settings the effect will read, through the same table: a bad one
    // stops the session as it stops a program.
    if (const pc::Outcome<> read = pc::read_settings(dev::session.settings); !read) {
        std::fprintf(stderr, "%s\n", pc::escaped(read.reason()).c_str());
        return 78;
    }
    dev::session.clock = dev::session_clock();
    if (const pc::Outcome<> locked = dev::take_lock(); !locked) {
        dev::say(locked.reason());
        return 2;
    }
    if (const pc::Outcome<> set = dev::set_up(); !set) {
        dev::say(set.reason());
        return 78;
    }
    return dev::run();
}
