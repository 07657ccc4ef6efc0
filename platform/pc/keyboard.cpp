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

// US layout: what each key of the main block types, without and with Shift.
struct CharKey {
    std::uint8_t scan;
    char normal, shifted;
};
constexpr std::array<CharKey, 48> char_keys{{
    {0x02, '1', '!'}, {0x03, '2', '@'},  {0x04, '3', '#'}, {0x05, '4', '$'}, {0x06, '5', '%'},
    {0x07, '6', '^'}, {0x08, '7', '&'},  {0x09, '8', '*'}, {0x0A, '9', '('}, {0x0B, '0', ')'},
    {0x0C, '-', '_'}, {0x0D, '=', '+'},  {0x10, 'q', 'Q'}, {0x11, 'w', 'W'}, {0x12, 'e', 'E'},
    {0x13, 'r', 'R'}, {0x14, 't', 'T'},  {0x15, 'y', 'Y'}, {0x16, 'u', 'U'}, {0x17, 'i', 'I'},
    {0x18, 'o', 'O'}, {0x19, 'p', 'P'},  {0x1A, '[', '{'}, {0x1B, ']', '}'}, {0x1E, 'a', 'A'},
    {0x1F, 's', 'S'}, {0x20, 'd', 'D'},  {0x21, 'f', 'F'}, {0x22, 'g', 'G'}, {0x23, 'h', 'H'},
    {0x24, 'j', 'J'}, {0x25, 'k', 'K'},  {0x26, 'l', 'L'}, {0x27, ';', ':'}, {0x28, '\'', '"'},
    {0x29, '`', '~'}, {0x2B, '\\', '|'}, {0x2C, 'z', 'Z'}, {0x2D, 'x', 'X'}, {0x2E, 'c', 'C'},
    {0x2F, 'v', 'V'}, {0x30, 'b', 'B'},  {0x31, 'n', 'N'}, {0x32, 'm', 'M'}, {0x33, ',', '<'},
    {0x34, '.', '>'}, {0x35, '/', '?'},  {0x39, ' ', ' '},
}};

struct NamedKey {
    std::string_view name;
    Key key;
};
constexpr std::array<NamedKey, 28> named_keys{{
    {"Esc", {0x01, 0x1B}},   {"Backspace", {0x0E, 0x08}}, {"Tab", {0x0F, 0x09}},
    {"Enter", {0x1C, 0x0D}}, {"Space", {0x39, 0x20}},     {"Comma", {0x33, ','}},
    {"F1", {0x3B, 0}},       {"F2", {0x3C, 0}},           {"F3", {0x3D, 0}},
    {"F4", {0x3E, 0}},       {"F5", {0x3F, 0}},           {"F6", {0x40, 0}},
    {"F7", {0x41, 0}},       {"F8", {0x42, 0}},           {"F9", {0x43, 0}},
    {"F10", {0x44, 0}},      {"F11", {0x85, 0}},          {"F12", {0x86, 0}},
    {"Home", {0x47, 0}},     {"Up", {0x48, 0}},           {"PgUp", {0x49, 0}},
    {"Left", {0x4B, 0}},     {"Right", {0x4D, 0}},        {"End", {0x4F, 0}},
    {"Down", {0x50, 0}},     {"PgDn", {0x51, 0}},         {"Ins", {0x52, 0}},
    {"Del", {0x53, 0}},
}};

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

std::optional<Key> key_by_name(std::string_view name) {
    for (const auto& k : named_keys)
        if (k.name == name) return k.key;
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) return key_for_char(name[0]);
    return std::nullopt;
}

bool is_ctrl_break_name(std::string_view name) {
    return name == "CtrlBreak";
}

bool is_pause_name(std::string_view name) {
    return name == "Pause";
}

std::optional<Key> key_for_char(char c) {
    for (const auto& k : char_keys) {
        if (k.normal == c) return Key{k.scan, static_cast<std::uint8_t>(c)};
        if (k.shifted == c) return Key{k.scan, static_cast<std::uint8_t>(c)};
    }
    return std::nullopt;
}

std::optional<Key> key_for_scan(std::uint8_t scan, bool shift, bool ctrl) {
    for (const auto& k : char_keys) {
        if (k.scan != scan) continue;
        char c = shift ? k.shifted : k.normal;
        if (ctrl && k.normal >= 'a' && k.normal <= 'z')
            return Key{scan, static_cast<std::uint8_t>(k.normal - 'a' + 1)};
        return Key{scan, static_cast<std::uint8_t>(c)};
    }
    for (const auto& k : named_keys)
        if (k.key.scan == scan && k.name != "Comma" && k.name != "Space") return k.key;
    return std::nullopt;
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
