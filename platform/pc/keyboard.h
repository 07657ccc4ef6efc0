// The BIOS keyboard buffer: room for 15 keys, each a scan code and a
// character code, plus the Ctrl-Break flag. Display back ends and the key
// script type into it; programs poll it between frames.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

struct Key {
    std::uint8_t scan;
    std::uint8_t ch; // 0 for cursor and function keys
    friend constexpr bool operator==(const Key&, const Key&) = default;
};

inline constexpr int keyboard_buffer_keys = 15;

// True when a key (or a Ctrl-Break) is waiting; takes nothing.
bool key_pressed();
// Waits for a key and returns its character code; a key without one gives 0
// now and its scan code on the next call. After a Ctrl-Break: empties the
// buffer, writes "^C" CR LF and ends the program with exit code 255.
std::uint8_t read_key();

// For a wait outside the frame loop (spin3d's point file on a FIFO): takes
// the display's input and the signals that came in, so that a termination
// signal ends the program (128 + n) and a Ctrl-Break ends it as read_key
// does; typed keys stay in the buffer.
void take_input_while_waiting();

// For back ends and the key script. A 16th waiting key is dropped. While
// the PC is paused, a key (or a Ctrl-Break) ends the pause instead; the key
// is not kept.
void type_key(Key key);
void type_ctrl_break();

// Pause (without Ctrl): the PC holds, retraces go on, until the next key.
void press_pause();
bool paused();
// The window was closed: ends the program like a key, paused or not.
void press_close();

// Forgets every waiting key and the break flag.
void clear_keyboard();
// Whether a Ctrl-Break was typed and not yet read.
bool ctrl_break_waiting();

// A key by name ("Esc", "F1", "Comma", ...) or as one printable character.
// CtrlBreak and Pause are not Keys; see is_ctrl_break_name, is_pause_name.
std::optional<Key> key_by_name(std::string_view name);
bool is_ctrl_break_name(std::string_view name);
bool is_pause_name(std::string_view name);
// The key that types character c on a US keyboard (Shift implied).
std::optional<Key> key_for_char(char c);
// What a key of the US layout types, by PC scan code and Shift/Ctrl state.
std::optional<Key> key_for_scan(std::uint8_t scan, bool shift, bool ctrl);
// A key pressed by its position (PC scan code) with its modifiers: what it
// types goes into the buffer; Caps Lock turns letters only.
void press_key(std::uint8_t scan, bool shift, bool ctrl, bool caps_lock);

} // namespace pc
