// The browser build: the page's canvas is the display, nothing is recorded,
// and the program must hand control back to the page now and then.
#include "program_host.h"

#include "display_browser.h"
#include "displays.h"
#include "host.h"
#include "host_process.h"
#include "retrace_clock.h"

namespace pc {

namespace {

Outcome<std::unique_ptr<Display>> open_display(const Settings& settings) {
    // The page's canvas is its window; it has no terminal.
    if (settings.display == DisplayKind::terminal)
        return Refusal{"VGA_DISPLAY: a page has no terminal"};
    if (settings.display == DisplayKind::none) return open_headless_display();
    return open_browser_display();
}

Outcome<std::unique_ptr<Recorder>> open_recorder(const Settings& settings) {
    if (settings.record != RecordKind::off)
        return Refusal{"VGA_RECORD: a page cannot record; use a native build"};
    return nullptr;
}

// The page saves the canvas itself (page.js): its Print Screen never
// reaches the program.
Outcome<std::string> keep_screenshot(const Picture&, const std::string&, const Settings&) {
    return Refusal{"a page saves its picture itself"};
}

// A page that blocked would never see its keys or draw again.
Outcome<Capture> open_capture(RecordKind, const std::string&, const Settings&) {
    return Refusal{"a page cannot record; use a native build"};
}

bool switch_program(int) {
    return false;
}

bool wait_for_signal() {
    return false;
}

Pace pace(const Settings& settings) {
    return asked_pace(settings);
}

// With no pace the page still gets control back every 64 retraces, so that
// it stays responsive and its keys come through: a sleep of no time lets the
// page's event loop run once (Asyncify).
void before_retrace(std::uint32_t retrace, Pace pace) {
    constexpr std::uint32_t retraces_between_yields = 64;
    if (pace == Pace::none && (retrace + 1) % retraces_between_yields == 0)
        sleep_until_ns(monotonic_ns());
}

// The page's own signals never reach a program.
bool catches_signals() {
    return false;
}

constexpr Host browser_host{
    .open_display = open_display,
    .open_recorder = open_recorder,
    .keep_screenshot = keep_screenshot,
    .open_capture = open_capture,
    .switch_program = switch_program,
    .pace = pace,
    .wait_for_signal = wait_for_signal,
    .before_retrace = before_retrace,
    .catches_signals = catches_signals,
    .write_text = process::write_text,
    .write_error = process::write_error,
    .end = process::end,
};

} // namespace

void use_program_host() {
    set_host(browser_host);
}

} // namespace pc
