// The software PC's inner workings, shared by the services of vga.cpp,
// keyboard.cpp, random.cpp and console.cpp: settings, the retrace clock, the
// key script, signals, the display and the recording.
#pragma once

#include "settings.h"

#include <cstdint>
#include <string_view>

namespace pc::machine {

// The machine starts on first use, not from main (the mains stay one line):
// every service that needs it calls ensure_started, the one place where the
// start happens. Starting reads the settings (a bad one ends the process at
// once), opens the recording, installs the signal handlers and types the
// keys scripted for retrace 0.
void ensure_started();
// The settings, after ensure_started.
const Settings& settings();

// Around a mode switch: shows the last picture, then opens or closes the
// display for mode 0x13.
void before_mode_change();
void open_display();
void close_display();

// The retrace wait behind pc::wait_retrace.
void wait_retrace();
std::uint32_t retrace_count();

// Between frames: shows the picture of this retrace if not yet shown, takes
// pending signals and the display's input.
void poll();
// Waiting for a key: let time pass until something may have been typed.
void idle();

TimeOfDay time_of_day();

// Pictures shown since the program started: the frame number of the one on
// the screen, as a recording numbers it.
std::uint64_t picture_number();

// A short notice over the picture, where the display shows one.
void show_notice(std::string_view text);

// Ctrl+Shift+F5: a capture starts (the pictures from the next retrace on,
// into the file VGA_CAPTURE names in the screenshot folder), or the running
// one stops after the picture of this retrace. Alongside any VGA_RECORD.
void toggle_capture();

// Ctrl+PageDown (+1), Ctrl+PageUp (-1): the next or previous program, where
// the build holds them all; elsewhere a notice says where to find that.
void switch_program(int step);

// Last picture, recording finished, display closed, terminal restored.
// False when the recording could not be finished (the reason printed).
bool shut_down();
// The terminating signal (SIGTERM, SIGHUP) that came, 0 if none: one that
// comes while the program is ending still ends it with its code.
int termination_signal();

// While the display draws on the terminal, text for the text screen is held
// and written once the display has closed.
bool text_screen_hidden();
void hold_text(std::string_view bytes);

} // namespace pc::machine
