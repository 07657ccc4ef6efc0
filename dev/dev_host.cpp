// mode13-dev: the host of `mode13 dev`. It keeps one window open for the
// whole session and runs the effect under it as a child process that draws
// through shared memory (dev_screen.h); it watches the effect's sources and,
// on every save, rebuilds and starts the new effect from power-on in the
// same window. A failed build or an effect that ends leaves the last
// picture up with a notice over it.
//   mode13-dev SOURCE_FOLDER BUILD_FOLDER PROGRAM
#include "dev_screen.h"
#include "display.h"
#include "escaped.h"
#include "picture_notice.h"
#include "settings.h"
#include "window_host.h"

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
#include <memory>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace dev {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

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

    pid_t effect = 0; // the effect's process, its own process group
    std::uint32_t run = 0;
    bool run_shown = false;   // a picture of the current run is on screen
    Clock::time_point saved;  // when the save that started this run came
    bool timing_save = false; // the run came from a save (not the first start)

    pid_t builder = 0; // the build's process group
    int build_output = -1;
    std::string build_log;
    bool build_again = false; // a save came while building
    Clock::time_point build_save;

    int inotify = -1;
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

// --- The window --------------------------------------------------------------

void push_input(const pc::dev::Input& input) {
    if (session.effect == 0) return;
    auto& s = *session.screen;
    const std::uint32_t w = s.inputs_written.load(std::memory_order_relaxed);
    // A full ring drops the key, as the PC's own buffer does.
    if (w - s.inputs_read.load(std::memory_order_acquire) >= pc::dev::input_slots) return;
    s.inputs[w % pc::dev::input_slots] = input;
    s.inputs_written.store(w + 1, std::memory_order_release);
}

void on_key(std::uint8_t scan, bool shift, bool ctrl, bool caps_lock) {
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
// A capture and another program are the programs' own: not in a dev session.
void on_capture() {}
void on_switch_program(int) {}
void on_close() {
    session.window_closed = true;
}
void stop_children();
[[noreturn]] void on_lost(const char* line) {
    std::fprintf(stderr, "%s\n", line);
    stop_children();
    std::_Exit(129);
}

constexpr pc::window::Host window_host{on_key,     on_ctrl_break,     on_pause, on_print_screen,
                                       on_capture, on_switch_program, on_close, on_lost};

bool open_window(std::string& error) {
    const std::string path = pc::module_path(pc::window::module_file_name);
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        error = std::string("cannot load the window module: ") + dlerror();
        return false;
    }
    auto open =
        reinterpret_cast<pc::window::OpenFunction>(dlsym(module, pc::window::open_function_name));
    if (open == nullptr) {
        error = path + " has no " + pc::window::open_function_name;
        return false;
    }
    // The window's settings are the effect's: VGA_SCALE, VGA_FULLSCREEN.
    const int scaling = static_cast<int>(session.settings.scale);
    const bool fullscreen = session.settings.fullscreen;
    const std::string title = session.name + " - mode13 dev";
    char message[512] = "";
    session.window.reset(
        open(window_host, {scaling, fullscreen, title.c_str()}, message, sizeof message));
    if (!session.window) error = message;
    return session.window != nullptr;
}

void show() {
    if (!session.redraw) return;
    session.redraw = false;
    std::array<std::uint8_t, pc::framebuffer_size> shown = session.picture;
    if (!session.notice.empty()) draw_notice(shown, session.palette, session.notice);
    session.window->present({shown, session.palette});
}

// A whole new picture from the effect, if one came.
void take_picture() {
    if (session.effect == 0 && session.run == 0) return;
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

// --- Processes ---------------------------------------------------------------

// The child's side of a fork: its own process group (so that the whole of
// it can be ended at once), ended with the host however the host ends.
void become_child() {
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() == 1) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Ends a process group: a termination signal, then after a second a kill.
void end_group(pid_t group, int* status) {
    kill(-group, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::seconds(1);
    for (;;) {
        pid_t done = waitpid(group, status, WNOHANG);
        if (done == group || (done < 0 && errno != EINTR)) break;
        if (Clock::now() >= deadline) {
            kill(-group, SIGKILL);
            waitpid(group, status, 0);
            break;
        }
        usleep(2000);
    }
    // Whatever the group's leader left behind goes with it.
    kill(-group, SIGKILL);
}

void stop_effect() {
    if (session.effect == 0) return;
    int status = 0;
    end_group(session.effect, &status);
    session.effect = 0;
}

void stop_build() {
    if (session.builder == 0) return;
    int status = 0;
    end_group(session.builder, &status);
    session.builder = 0;
    if (session.build_output >= 0) close(session.build_output);
    session.build_output = -1;
}

void stop_children() {
    stop_effect();
    stop_build();
}

void start_effect() {
    stop_effect();
    auto& s = *session.screen;
    s.sequence.store(0);
    s.inputs_written.store(0);
    s.inputs_read.store(0);
    s.notices.store(0);
    s.paused.store(false);
    session.last_sequence = 0;
    session.last_notices = 0;
    if (session.paused) session.window->show_paused(false);
    session.paused = false;
    session.run_shown = false;
    ++session.run;
    const pid_t pid = fork();
    if (pid < 0) {
        say(std::string("cannot start the effect: ") + std::strerror(errno));
        return;
    }
    if (pid == 0) {
        become_child();
        // The effect's data files (VGA256.BGI) lie beside it; its keys come
        // from the window, never from the terminal.
        if (chdir(session.program.parent_path().c_str()) != 0) _exit(127);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        const int screen_fd = 3;
        if (session.screen_fd != screen_fd) {
            dup2(session.screen_fd, screen_fd);
        } else {
            fcntl(screen_fd, F_SETFD, 0);
        }
        setenv(pc::dev::screen_variable, std::to_string(screen_fd).c_str(), 1);
        setenv("VGA_CLOCK", session.clock.c_str(), 1);
        const std::string program = session.program.string();
        execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "mode13 dev: cannot run %s: %s\n", program.c_str(),
                     std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    session.effect = pid;
    if (!session.notice.empty()) {
        session.notice.clear();
        session.redraw = true;
    }
}

void start_build(Clock::time_point saved) {
    session.build_save = saved;
    session.build_log.clear();
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
        say(std::string("cannot build: ") + std::strerror(errno));
        return;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        close(pipe_fds[0]);
        close(pipe_fds[1]);
        say(std::string("cannot build: ") + std::strerror(errno));
        return;
    }
    if (pid == 0) {
        become_child();
        dup2(pipe_fds[1], STDOUT_FILENO);
        dup2(pipe_fds[1], STDERR_FILENO);
        const int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        const std::string build = session.build.string();
        execlp("cmake", "cmake", "--build", build.c_str(), static_cast<char*>(nullptr));
        std::fprintf(stderr, "cannot run cmake: %s\n", std::strerror(errno));
        _exit(127);
    }
    setpgid(pid, pid);
    close(pipe_fds[1]);
    session.builder = pid;
    session.build_output = pipe_fds[0];
}

std::string how_it_ended(int status) {
    const std::uint32_t frames = session.screen->sequence.load() / 2;
    const std::string at = " at frame " + std::to_string(frames);
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return std::string("killed by SIG") + (name != nullptr ? name : "?") + at;
    }
    return "exited with code " + std::to_string(WEXITSTATUS(status)) + at;
}

void build_finished(int status) {
    session.builder = 0;
    if (session.build_output >= 0) {
        // What the build wrote after its end was seen.
        char buffer[4096];
        ssize_t n;
        while ((n = read(session.build_output, buffer, sizeof buffer)) > 0)
            session.build_log.append(buffer, static_cast<std::size_t>(n));
        close(session.build_output);
        session.build_output = -1;
    }
    const bool built = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (session.build_again) {
        // A newer save: its build supersedes this one's outcome.
        session.build_again = false;
        start_build(session.build_save);
        return;
    }
    if (!built) {
        std::fwrite(session.build_log.data(), 1, session.build_log.size(), stderr);
        say("the build failed; " +
            std::string(session.effect != 0 ? "the last good build runs on" : "nothing runs") +
            " until a save builds");
        session.notice = "build failed: see the terminal";
        session.redraw = true;
        return;
    }
    session.saved = session.build_save;
    start_effect();
}

void child_ended() {
    for (;;) {
        int status = 0;
        const pid_t pid = waitpid(-1, &status, WNOHANG);
        if (pid <= 0) return;
        if (pid == session.effect) {
            session.effect = 0;
            kill(-pid, SIGKILL);
            if (session.paused) session.window->show_paused(false);
            session.paused = false;
            // A picture still in the screen shows where it stopped.
            take_picture();
            const std::string how = how_it_ended(status);
            say(session.name + " " + how + "; save to start it again");
            session.notice = how;
            session.redraw = true;
        } else if (pid == session.builder) {
            kill(-pid, SIGKILL);
            build_finished(status);
        }
    }
}

// --- Watching the sources ----------------------------------------------------

bool is_source(std::string_view name) {
    if (name == "CMakeLists.txt") return true;
    constexpr std::array<std::string_view, 10> endings{".cpp", ".cc", ".cxx", ".c",   ".h",
                                                       ".hpp", ".hh", ".hxx", ".inl", ".cmake"};
    return std::any_of(endings.begin(), endings.end(), [&](std::string_view e) {
        return name.size() > e.size() && name.substr(name.size() - e.size()) == e;
    });
}

constexpr std::uint32_t watch_events =
    IN_CLOSE_WRITE | IN_MOVED_TO | IN_MOVED_FROM | IN_DELETE | IN_CREATE | IN_ONLYDIR;

// The folders of the sources: the folder and those under it, but for the
// build and hidden ones.
void watch_folder(const fs::path& folder) {
    std::error_code ec;
    if (fs::equivalent(folder, session.build, ec)) return;
    if (inotify_add_watch(session.inotify, folder.c_str(), watch_events) < 0) return;
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_directory(ec) && !entry.is_symlink(ec) &&
            entry.path().filename().string().front() != '.')
            watch_folder(entry.path());
}

// Reads the watch's events: true when a source was saved, moved or removed.
bool sources_changed(std::vector<fs::path>& watched_dirs) {
    alignas(inotify_event) char buffer[16384];
    bool changed = false;
    for (;;) {
        const ssize_t n = read(session.inotify, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            if (event->len == 0) continue;
            const std::string_view name(event->name);
            if ((event->mask & IN_ISDIR) != 0) {
                if ((event->mask & (IN_CREATE | IN_MOVED_TO)) != 0 && name.front() != '.')
                    watched_dirs.push_back(name);
                continue;
            }
            if ((event->mask & IN_CREATE) != 0) continue; // its close comes next
            if (is_source(name)) changed = true;
        }
    }
    return changed;
}

void source_saved() {
    const auto now = Clock::now();
    session.timing_save = true;
    if (session.builder != 0) {
        session.build_again = true;
        session.build_save = now;
        return;
    }
    start_build(now);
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

bool set_up(std::string& error) {
    session.screen_fd = memfd_create("mode13-dev-screen", MFD_CLOEXEC);
    if (session.screen_fd < 0 || ftruncate(session.screen_fd, sizeof(pc::dev::Screen)) != 0) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return false;
    }
    void* memory = mmap(nullptr, sizeof(pc::dev::Screen), PROT_READ | PROT_WRITE, MAP_SHARED,
                        session.screen_fd, 0);
    if (memory == MAP_FAILED) {
        error = std::string("no shared memory: ") + std::strerror(errno);
        return false;
    }
    session.screen = static_cast<pc::dev::Screen*>(memory);

    sigset_t caught;
    sigemptyset(&caught);
    for (int s : {SIGCHLD, SIGINT, SIGTERM, SIGHUP}) sigaddset(&caught, s);
    sigprocmask(SIG_BLOCK, &caught, nullptr);
    session.signals = signalfd(-1, &caught, SFD_NONBLOCK | SFD_CLOEXEC);

    session.inotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (session.inotify < 0 || session.signals < 0) {
        error = std::string("cannot watch: ") + std::strerror(errno);
        return false;
    }
    watch_folder(session.sources);
    return open_window(error);
}

void take_signals() {
    signalfd_siginfo info{};
    bool child = false;
    while (read(session.signals, &info, sizeof info) == sizeof info) {
        if (info.ssi_signo == SIGCHLD) {
            child = true;
        } else {
            session.exit_code = 128 + static_cast<int>(info.ssi_signo);
        }
    }
    if (child) child_ended();
}

void read_build_output() {
    char buffer[4096];
    const ssize_t n = read(session.build_output, buffer, sizeof buffer);
    if (n > 0) session.build_log.append(buffer, static_cast<std::size_t>(n));
}

int run() {
    say("watching " + session.sources.string() + "; each save rebuilds " + session.name +
        " and starts it again in this window (VGA_CLOCK=" + session.clock + ")");
    start_build(Clock::now());
    std::vector<fs::path> new_dirs;
    while (session.exit_code < 0 && !session.window_closed) {
        std::array<pollfd, 3> fds{{{session.signals, POLLIN, 0},
                                   {session.inotify, POLLIN, 0},
                                   {session.build_output, POLLIN, 0}}};
        // A short wait: the window's events and the effect's pictures are
        // looked at a few times a retrace.
        const int ready = poll(fds.data(), session.build_output >= 0 ? 3 : 2, 4);
        if (ready > 0) {
            if ((fds[0].revents & POLLIN) != 0) take_signals();
            if ((fds[1].revents & POLLIN) != 0) {
                new_dirs.clear();
                const bool changed = sources_changed(new_dirs);
                for (const auto& d : new_dirs) watch_folder(session.sources / d);
                if (changed) source_saved();
            }
            if (session.build_output >= 0 && (fds[2].revents & (POLLIN | POLLHUP)) != 0)
                read_build_output();
        }
        session.window->poll();
        take_picture();
        take_notices();
        show();
    }
    stop_children();
    session.window.reset();
    return session.window_closed ? 0 : session.exit_code;
}

} // namespace

} // namespace dev

int main(int argc, char** argv) {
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
    if (std::string refusal = pc::read_settings(dev::session.settings); !refusal.empty()) {
        std::fprintf(stderr, "%s\n", pc::escaped(refusal).c_str());
        return 78;
    }
    dev::session.clock = dev::session_clock();
    std::string error;
    if (!dev::set_up(error)) {
        dev::say(error);
        return 78;
    }
    return dev::run();
}
