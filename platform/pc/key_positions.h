// The keys of the PC keyboard by where they sit, not by what they type: the
// one table for back ends whose input names key positions. Each position has
// its name as a browser's KeyboardEvent.code gives it, its USB HID usage
// (keyboard page; SDL numbers its scancodes so), and the PC scan code it sends.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pc {

struct KeyPosition {
    std::string_view code;
    std::uint8_t usb_usage;
    std::uint8_t scan;
};

// Both Enter keys send 0x1C; F11 and F12 send the codes of the enhanced keyboard.
inline constexpr std::array<KeyPosition, 76> key_positions{{
    {"Escape", 0x29, 0x01},       {"Digit1", 0x1E, 0x02},
    {"Digit2", 0x1F, 0x03},       {"Digit3", 0x20, 0x04},
    {"Digit4", 0x21, 0x05},       {"Digit5", 0x22, 0x06},
    {"Digit6", 0x23, 0x07},       {"Digit7", 0x24, 0x08},
    {"Digit8", 0x25, 0x09},       {"Digit9", 0x26, 0x0A},
    {"Digit0", 0x27, 0x0B},       {"Minus", 0x2D, 0x0C},
    {"Equal", 0x2E, 0x0D},        {"Backspace", 0x2A, 0x0E},
    {"Tab", 0x2B, 0x0F},          {"KeyQ", 0x14, 0x10},
    {"KeyW", 0x1A, 0x11},         {"KeyE", 0x08, 0x12},
    {"KeyR", 0x15, 0x13},         {"KeyT", 0x17, 0x14},
    {"KeyY", 0x1C, 0x15},         {"KeyU", 0x18, 0x16},
    {"KeyI", 0x0C, 0x17},         {"KeyO", 0x12, 0x18},
    {"KeyP", 0x13, 0x19},         {"BracketLeft", 0x2F, 0x1A},
    {"BracketRight", 0x30, 0x1B}, {"Enter", 0x28, 0x1C},
    {"NumpadEnter", 0x58, 0x1C},  {"KeyA", 0x04, 0x1E},
    {"KeyS", 0x16, 0x1F},         {"KeyD", 0x07, 0x20},
    {"KeyF", 0x09, 0x21},         {"KeyG", 0x0A, 0x22},
    {"KeyH", 0x0B, 0x23},         {"KeyJ", 0x0D, 0x24},
    {"KeyK", 0x0E, 0x25},         {"KeyL", 0x0F, 0x26},
    {"Semicolon", 0x33, 0x27},    {"Quote", 0x34, 0x28},
    {"Backquote", 0x35, 0x29},    {"Backslash", 0x31, 0x2B},
    {"KeyZ", 0x1D, 0x2C},         {"KeyX", 0x1B, 0x2D},
    {"KeyC", 0x06, 0x2E},         {"KeyV", 0x19, 0x2F},
    {"KeyB", 0x05, 0x30},         {"KeyN", 0x11, 0x31},
    {"KeyM", 0x10, 0x32},         {"Comma", 0x36, 0x33},
    {"Period", 0x37, 0x34},       {"Slash", 0x38, 0x35},
    {"Space", 0x2C, 0x39},        {"F1", 0x3A, 0x3B},
    {"F2", 0x3B, 0x3C},           {"F3", 0x3C, 0x3D},
    {"F4", 0x3D, 0x3E},           {"F5", 0x3E, 0x3F},
    {"F6", 0x3F, 0x40},           {"F7", 0x40, 0x41},
    {"F8", 0x41, 0x42},           {"F9", 0x42, 0x43},
    {"F10", 0x43, 0x44},          {"Home", 0x4A, 0x47},
    {"ArrowUp", 0x52, 0x48},      {"PageUp", 0x4B, 0x49},
    {"ArrowLeft", 0x50, 0x4B},    {"ArrowRight", 0x4F, 0x4D},
    {"End", 0x4D, 0x4F},          {"ArrowDown", 0x51, 0x50},
    {"PageDown", 0x4E, 0x51},     {"Insert", 0x49, 0x52},
    {"Delete", 0x4C, 0x53},       {"F11", 0x44, 0x85},
    {"F12", 0x45, 0x86},          {"IntlBackslash", 0x64, 0x56},
}};

constexpr std::optional<std::uint8_t> scan_for_code(std::string_view code) {
    for (const KeyPosition& k : key_positions)
        if (k.code == code) return k.scan;
    return std::nullopt;
}

constexpr std::optional<std::uint8_t> scan_for_usb_usage(unsigned usage) {
    for (const KeyPosition& k : key_positions)
        if (k.usb_usage == usage) return k.scan;
    return std::nullopt;
}

} // namespace pc
