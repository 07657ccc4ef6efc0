#include "keyboard.h"

#include "console.h"
#include "machine.h"
#include "reset.h"

#include <array>
#include <cctype>

namespace pc {

namespace {

// The BIOS keyboard data; a value-initialised one is an empty buffer.
struct KeyboardState {
    // A ring of 16 words that holds at most 15 keys, as the BIOS keeps it.
    std::array<Key, keyboard_buffer_keys + 1> ring{};
    std::size_t head = 0, tail = 0;
    bool break_typed = false;
    bool paused = false; // Pause: held until the next key
    // The scan code that read_key hands out after a 0 for an extended key.
    std::optional<std::uint8_t> pending_scan;
};

KeyboardState state;

bool buffer_empty() {
    return state.head == state.tail;
}

} // namespace

bool key_pressed() {
    machine::poll();
    return state.break_typed || state.pending_scan || !buffer_empty();
}

namespace {

[[noreturn]] void end_at_ctrl_break() {
    clear_keyboard();
    write_text("^C\r\n");
    end_program(255);
}

} // namespace

std::uint8_t read_key() {
    for (;;) {
        machine::poll();
        if (state.break_typed) end_at_ctrl_break();
        if (state.pending_scan) {
            std::uint8_t scan = *state.pending_scan;
            state.pending_scan.reset();
            return scan;
        }
        if (!buffer_empty()) {
            Key key = state.ring[state.head];
            state.head = (state.head + 1) % state.ring.size();
            if (key.ch == 0) state.pending_scan = key.scan;
            return key.ch;
        }
        machine::idle();
    }
}

void take_input_while_waiting() {
    machine::poll();
    if (state.break_typed) end_at_ctrl_break();
}

void type_key(Key key) {
    if (state.paused) {
        state.paused = false; // the key that ends a pause is thrown away
        return;
    }
    std::size_t next = (state.tail + 1) % state.ring.size();
    if (next == state.head) return; // full: the BIOS beeps and drops the key
    state.ring[state.tail] = key;
    state.tail = next;
}

void type_ctrl_break() {
    state.paused = false;
    state.break_typed = true;
}

bool ctrl_break_waiting() {
    return state.break_typed;
}

void press_pause() {
    state.paused = true;
}

bool paused() {
    return state.paused;
}

void press_close() {
    state.paused = false;
    type_key({0x01, 0x1B});
}

void clear_keyboard() {
    state.head = state.tail = 0;
    state.break_typed = false;
    state.paused = false;
    state.pending_scan.reset();
}

void press_key(std::uint8_t scan, bool shift, bool ctrl, bool caps_lock) {
    auto typed = key_for_scan(scan, shift, ctrl);
    if (!typed) return;
    if (caps_lock && !ctrl && std::isalpha(typed->ch))
        typed->ch = static_cast<std::uint8_t>(typed->ch ^ 0x20);
    type_key(*typed);
}

void reset_keyboard() {
    state = {};
}

} // namespace pc
