// What the machine asks of the kind of build it runs in: which display and
// recorder the settings give, how the build lets time pass, where text goes
// and how a program ends. The machine declares it; each kind of build fills
// one table of it (the native programs', the reel's, the browser's, the
// libretro core's, a port's), and the product's main hands that table to the
// machine before anything else runs, so that the PC links no host.
#pragma once

#include "display.h"
#include "outcome.h"
#include "recorder.h"
#include "settings.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace pc {

// A capture's recorder and its path.
struct Capture {
    std::unique_ptr<Recorder> recorder; // never null
    std::string path;
};

struct Host {
    // The display a switch to mode 0x13 opens, as the settings ask: never
    // null when done. A refusal is the line to print, naming the variable;
    // the program then ends with exit code 78.
    Outcome<std::unique_ptr<Display>> (*open_display)(const Settings& settings);

    // The recorder the settings ask for, nullptr for none; a refusal as above.
    Outcome<std::unique_ptr<Recorder>> (*open_recorder)(const Settings& settings);

    // Keeps a Print Screen picture under `name` as the build can: the path
    // it was kept as, or why not.
    Outcome<std::string> (*keep_screenshot)(const Picture& picture, const std::string& name,
                                            const Settings& settings);

    // A capture of `kind` under `name` where the build keeps them: its
    // recorder and its path, or why it cannot start.
    Outcome<Capture> (*open_capture)(RecordKind kind, const std::string& name,
                                     const Settings& settings);

    // Another program in the same display, `step` on in the build's list,
    // where the build holds more than one; false where it holds one.
    bool (*switch_program)(int step);

    // How retraces come once the display is open: real makes the machine
    // wait for each one's time, none lets each come at once.
    Pace (*pace)(const Settings& settings);

    // Nothing but a signal can type a key any more: blocks until one comes
    // and returns true, or returns false at once where the build must not block.
    // Called with the signals held (system::hold_signals), which it lets go
    // while it waits, so that none comes between the look and the wait.
    bool (*wait_for_signal)();

    // Called as a retrace is about to begin (`retrace` of them so far since
    // the mode switch): where the build's own loop gets control back.
    void (*before_retrace)(std::uint32_t retrace, Pace pace);

    // True where the program is the process: the machine then takes SIGINT
    // (Ctrl-Break), SIGTERM and SIGHUP itself.
    bool (*catches_signals)();

    // Bytes for the text screen, exactly as given; a line for standard error.
    void (*write_text)(std::string_view bytes);
    void (*write_error)(std::string_view line);

    // The program is over with `code`: the process ends, or in a core,
    // control goes back to the front end for good. Never returns.
    void (*end)(int code);
};

// Hands the machine its host, for the rest of the process: a reset keeps it.
void set_host(const Host& host);
// The host handed; a product whose main handed none stops here, saying so.
const Host& host();
// host().end, which never returns.
[[noreturn]] void end_through_host(int code);

} // namespace pc
