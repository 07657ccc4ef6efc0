// The reel's host: the native build's display, recording and signals, kept
// across programs. Each program runs on a stack of its own and hands
// control back at a retrace when another is due; the PC is then reset and
// the next one started, while the display the machine held stays open and
// the recording goes on, counting retraces across programs.
#include "reel.h"

#include "host.h"
#include "native_display.h"
#include "program_context.h"

#include "console.h"
#include "keyboard.h"
#include "recorders.h"
#include "reset.h"
#include "system.h"

#include <cassert>
#include <cstdlib>

namespace pc {

namespace {

struct ReelState {
    std::span<const registry::Program> programs;
    std::span<const reel::Entry> entries;
    std::size_t running = 0;
    std::uint32_t retraces_each = 0;
    // Unpaused retraces of the running program, up to its last retrace seen.
    std::uint32_t retraces_run = 0, last_retrace = 0;
    // Programs on (+) or back (-) asked for and not yet taken.
    int step = 0;
    // Set while the PC is reset between programs: what the machine closes
    // then stays open for the next.
    bool switching = false;
    std::unique_ptr<Display> display;
    std::unique_ptr<Recorder> recorder;
    bool recording_failed = false;
    // Whether it holds a picture yet, from this program or one before.
    bool recorded = false;
    // The last retrace the recording took, counted over the whole reel.
    std::uint64_t recorded_retrace = 0;
};

ReelState the_reel;

// The display as the machine holds it: the reel's, closed with the last
// program's display only.
class KeptDisplay final : public Display {
  public:
    ~KeptDisplay() override {
        if (!the_reel.switching) the_reel.display.reset();
    }
    void present(const Picture& picture) override { the_reel.display->present(picture); }
    void poll() override { the_reel.display->poll(); }
    bool owns_terminal() const override { return the_reel.display->owns_terminal(); }
    void show_paused(bool paused) override { the_reel.display->show_paused(paused); }
    void show_notice(std::string_view text) override { the_reel.display->show_notice(text); }
    void show_program(std::string_view name) override { the_reel.display->show_program(name); }
};

// The recording as one program's machine holds it: its retraces follow on
// from the last one the recording took; it is finished with the last
// program's run only.
class KeptRecorder final : public Recorder {
  public:
    explicit KeptRecorder(std::uint64_t first) : before_(first) {}
    ~KeptRecorder() override {
        if (!the_reel.switching) the_reel.recorder.reset();
    }
    Outcome<> write(const Picture& picture, std::uint64_t retrace) override {
        the_reel.recorded_retrace = before_ + retrace;
        Outcome<> written = the_reel.recorder->write(picture, the_reel.recorded_retrace);
        if (written)
            the_reel.recorded = true;
        else
            the_reel.recording_failed = true;
        return written;
    }
    Outcome<> finish() override {
        if (the_reel.switching) return {};
        return the_reel.recorder->finish();
    }
    std::uint64_t waits() const override {
        return the_reel.switching ? 0 : the_reel.recorder->waits();
    }
    // Its file, for the watchdog to remove should the run be held by the
    // window system before any program's picture went in.
    PartialFile partial_file() const override {
        return the_reel.recorded ? PartialFile{} : the_reel.recorder->partial_file();
    }

  private:
    std::uint64_t before_;
};

const char* running_name() {
    return the_reel.programs[the_reel.running].name;
}

void start(std::size_t program) {
    the_reel.running = program;
    the_reel.retraces_run = the_reel.last_retrace = 0;
    // Screenshots, captures and messages are named after the program.
    system::set_program_name(running_name());
    context::start_program(the_reel.entries[program]);
}

// The program asked for, the PC at power-on, and that program readied.
void switch_to_next() {
    const auto count = static_cast<int>(the_reel.programs.size());
    const int next = ((static_cast<int>(the_reel.running) + the_reel.step) % count + count) % count;
    the_reel.step = 0;
    // The machine resets its state on the way: a signal that came meanwhile
    // would be lost, so it waits until the next program's machine can take it.
    system::hold_signals(true);
    context::forget_program();
    the_reel.switching = true;
    reset_machine();
    the_reel.switching = false;
    // Before the program's context is made: it keeps the signal mask.
    system::hold_signals(false);
    start(static_cast<std::size_t>(next));
    if (the_reel.display) {
        the_reel.display->show_paused(false);
        the_reel.display->show_program(running_name());
        the_reel.display->show_notice(running_name());
    }
}

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    if (!the_reel.display) {
        auto display = native::open_display(settings);
        if (!display) return display;
        the_reel.display = std::move(*display);
    }
    the_reel.display->show_program(running_name());
    return std::make_unique<KeptDisplay>();
}

Outcome<std::unique_ptr<Recorder>> open_recorder(const Settings& settings) {
    if (!the_reel.recorder && !the_reel.recording_failed) {
        auto recorder = open_recording(settings.record, settings.record_path);
        if (!recorder) return recorder;
        the_reel.recorder = std::move(*recorder);
    }
    if (!the_reel.recorder || the_reel.recording_failed) return nullptr;
    return std::make_unique<KeptRecorder>(the_reel.recorded_retrace);
}

bool switch_program(int step) {
    the_reel.step += step;
    return true;
}

// The one place a program hands control back: where its next retrace is
// about to begin and another program is due.
void before_retrace(std::uint32_t retrace, Pace) {
    if (!context::in_program()) return;
    if (retrace < the_reel.last_retrace) the_reel.last_retrace = 0;
    if (!paused()) the_reel.retraces_run += retrace - the_reel.last_retrace;
    the_reel.last_retrace = retrace;
    if (the_reel.step == 0 && the_reel.retraces_each != 0 &&
        the_reel.retraces_run >= the_reel.retraces_each)
        the_reel.step = 1;
    if (the_reel.step != 0) context::yield_to_host();
}

constexpr Host reel_host =
    native::host_of({open_display, open_recorder, switch_program, before_retrace});

} // namespace

namespace reel {

void run(std::span<const registry::Program> programs, std::span<const Entry> entries,
         std::uint32_t retraces_each) {
    assert(programs.size() == entries.size() && !programs.empty());
    set_host(reel_host);
    the_reel.programs = programs;
    the_reel.entries = entries;
    the_reel.retraces_each = retraces_each;
    start(0);
    for (;;) {
        // A program ends the process itself; one whose main returns ends
        // as the frames end a program.
        if (!context::resume_program()) end_program(0);
        if (the_reel.step != 0) switch_to_next();
    }
}

} // namespace reel

} // namespace pc
