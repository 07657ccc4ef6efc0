// The names of keys, for the key script, and what each key of the US
// layout types: pure tables, shared by the PC's keyboard and the settings.
#include "keyboard.h"

#include <array>

namespace pc {

namespace {

// US layout: what each key of the main block types, without and with Shift.
struct CharKey {
    std::uint8_t scan;
    char normal, shifted;
};
// Between them the two columns hold each printable ASCII character, 0x20 to 0x7E, exactly once,
// except the space, which is in both. A search by character therefore has one answer whatever the
// order of the rows.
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
// A zero character code makes read_key give 0 first and the scan code on its next call. Comma has
// a name because commas separate the entries of a key script.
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

// Names match exactly, case included: "Esc" is found, "esc" is not.
std::optional<Key> key_by_name(std::string_view name) {
    for (const auto& k : named_keys)
        if (k.name == name) return k.key;
    // A bare space is refused here and has to be written as Space. The bounds also keep out
    // control characters and bytes above ASCII, whether char is signed or not.
    if (name.size() == 1 && name[0] > ' ' && name[0] < 0x7F) return key_for_char(name[0]);
    return std::nullopt;
}

// key_by_name gives nullopt for this name and for Pause, so a caller has to ask for both
// separately.
bool is_ctrl_break_name(std::string_view name) {
    return name == "CtrlBreak";
}

bool is_pause_name(std::string_view name) {
    return name == "Pause";
}

// Both characters of a key give the same scan code: '1' is {0x02, 0x31} and '!' is {0x02, 0x21}.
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
        // Tested on the unshifted letter, so Ctrl wins over Shift: Ctrl+C gives 'c' - 'a' + 1 = 3
        // either way. On other keys Ctrl changes nothing.
        if (ctrl && k.normal >= 'a' && k.normal <= 'z')
            return Key{scan, static_cast<std::uint8_t>(k.normal - 'a' + 1)};
        return Key{scan, static_cast<std::uint8_t>(c)};
    }
    // Shift and Ctrl play no part for these keys. A scan code in neither table, such as 0x56,
    // gives nullopt, and press_key then types nothing.
    for (const auto& k : named_keys)
        if (k.key.scan == scan && k.name != "Comma" && k.name != "Space") return k.key;
    return std::nullopt;
}

} // namespace pc
