#include "display_terminal.h"

#include <algorithm>

namespace pc::terminal {

namespace {

TypedKeys none() {
    return {};
}

TypedKeys one(TypedKey key) {
    TypedKeys keys;
    keys.keys[0] = key;
    keys.count = 1;
    return keys;
}

TypedKeys plus(TypedKeys keys, TypedKeys more) {
    for (int i = 0; i < more.count && keys.count < 2; ++i) keys.keys[keys.count++] = more.keys[i];
    return keys;
}

TypedKeys named(std::string_view name) {
    auto key = key_by_name(name);
    return key ? one({*key}) : none();
}

constexpr Key esc_key{0x01, 0x1B};

// A byte outside any sequence.
TypedKeys plain_byte(std::uint8_t byte) {
    switch (byte) {
    case 0x03: return one({{}, true});
    case 0x0D:
    case 0x0A: return named("Enter");
    case 0x7F:
    case 0x08: return named("Backspace");
    case 0x09: return named("Tab");
    case 0x1B: return one({esc_key});
    // Ctrl with the keys that type these codes on a PC.
    case 0x00: return one({{0x03, 0x00}}); // Ctrl+2
    case 0x1C: return one({{0x2B, 0x1C}}); // Ctrl+Backslash
    case 0x1D: return one({{0x1B, 0x1D}}); // Ctrl+]
    case 0x1E: return one({{0x07, 0x1E}}); // Ctrl+6
    case 0x1F: return one({{0x0C, 0x1F}}); // Ctrl+Minus
    default: break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // Ctrl+letter: the letter's key, the control code.
        auto letter = key_for_char(static_cast<char>('a' + byte - 1));
        return letter ? one({{letter->scan, byte}}) : none();
    }
    if (byte >= 0x20 && byte < 0x7F) {
        auto key = key_for_char(static_cast<char>(byte));
        return key ? one({*key}) : none();
    }
    return none(); // stray bytes of broken UTF-8
}

// ESC [ n ~ by n.
TypedKeys tilde_key(unsigned n) {
    switch (n) {
    case 1:
    case 7: return named("Home");
    case 4:
    case 8: return named("End");
    case 2: return named("Ins");
    case 3: return named("Del");
    case 5: return named("PgUp");
    case 6: return named("PgDn");
    case 11: return named("F1");
    case 12: return named("F2");
    case 13: return named("F3");
    case 14: return named("F4");
    case 15: return named("F5");
    case 17: return named("F6");
    case 18: return named("F7");
    case 19: return named("F8");
    case 20: return named("F9");
    case 21: return named("F10");
    case 23: return named("F11");
    case 24: return named("F12");
    default: return none();
    }
}

// The letter that ends ESC [ ... or ESC O ...
TypedKeys letter_key(std::uint8_t final_byte) {
    switch (final_byte) {
    case 'A': return named("Up");
    case 'B': return named("Down");
    case 'C': return named("Right");
    case 'D': return named("Left");
    case 'H': return named("Home");
    case 'F': return named("End");
    case 'P': return named("F1");
    case 'Q': return named("F2");
    case 'R': return named("F3");
    case 'S': return named("F4");
    default: return none();
    }
}

bool is_final_byte(std::uint8_t byte) {
    return byte >= 0x40 && byte <= 0x7E;
}

// Alt with the key that types c: as the BIOS has it, the key's scan code and
// no character; Alt with the digit row has scan codes of its own.
TypedKeys alt_key(std::uint8_t c) {
    auto key = key_for_char(static_cast<char>(c));
    if (!key) return none();
    if (key->scan == 0x39) return one({*key}); // Alt+Space types a space
    if (key->scan >= 0x02 && key->scan <= 0x0D)
        return one({{static_cast<std::uint8_t>(0x78 + key->scan - 0x02), 0x00}});
    return one({{key->scan, 0x00}});
}

// Code page 437 from 0x80 on: the characters a PC types beyond ASCII.
constexpr std::array<char16_t, 128> code_page_437{
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

// A character beyond ASCII, typed as a PC types it with Alt and the keypad:
// scan code 0 and its code page 437 code; one the PC has not, not at all.
TypedKeys wide_character(char32_t c) {
    for (std::size_t i = 0; i < code_page_437.size(); ++i)
        if (code_page_437[i] == c) return one({{0x00, static_cast<std::uint8_t>(0x80 + i)}});
    return none();
}

} // namespace

TypedKeys KeyDecoder::feed(std::uint8_t byte) {
    switch (state_) {
    case State::ground:
        if (byte == 0x1B) {
            state_ = State::escape;
            return none();
        }
        if (byte >= 0xC2 && byte <= 0xF4) {
            // The first byte of a UTF-8 character: how many follow.
            utf8_left_ = byte >= 0xF0 ? 3 : byte >= 0xE0 ? 2 : 1;
            code_point_ = byte & (0x3Fu >> utf8_left_);
            state_ = State::utf8;
            return none();
        }
        return plain_byte(byte);
    case State::utf8:
        if ((byte & 0xC0) != 0x80) {
            state_ = State::ground; // broken off: the byte counts alone
            return feed(byte);
        }
        code_point_ = code_point_ << 6 | (byte & 0x3Fu);
        if (--utf8_left_ > 0) return none();
        state_ = State::ground;
        return wide_character(code_point_);
    case State::escape:
        if (byte == '[') {
            state_ = State::csi;
            params_ = {};
            param_count_ = 0;
            private_marker_ = false;
            return none();
        }
        if (byte == 'O') {
            state_ = State::ss3;
            ss3_started_ = false;
            return none();
        }
        if (byte == '_' || byte == 'P') {
            // An application or device control string: a terminal's answer
            // (to the graphics query, to a status request), never a key.
            // Swallowed up to its ST.
            state_ = State::string;
            string_kind_ = static_cast<char>(byte);
            string_started_ = false;
            return none();
        }
        state_ = State::ground;
        // Terminals send Alt with a key as Esc before it.
        if (byte > 0x20 && byte < 0x7F) return alt_key(byte);
        // Else the Esc was a key of its own.
        return plus(one({esc_key}), feed(byte));
    case State::csi:
        if (byte >= '0' && byte <= '9') {
            if (param_count_ == 0) param_count_ = 1;
            unsigned& p = params_[static_cast<std::size_t>(param_count_ - 1)];
            p = std::min(p * 10 + (byte - '0'), 9999u);
            return none();
        }
        if (byte == ';') {
            param_count_ =
                std::min(std::max(param_count_, 1) + 1, 4); // extra ones pile into the last
            return none();
        }
        if (byte == '[' && param_count_ == 0 && !private_marker_) {
            state_ = State::linux_function; // the Linux console's ESC [ [ A..E
            return none();
        }
        if ((byte >= 0x3C && byte <= 0x3F) || (byte >= 0x20 && byte <= 0x2F) || byte == ':') {
            private_marker_ = true; // a form no key here uses: swallowed at its end
            return none();
        }
        if (is_final_byte(byte)) {
            state_ = State::ground;
            return finish_csi(byte);
        }
        // A control byte or other stray byte breaks the sequence off and counts alone.
        state_ = State::ground;
        return feed(byte);
    case State::ss3:
        ss3_started_ = true;
        if ((byte >= '0' && byte <= '9') || byte == ';') return none(); // modifiers
        if (is_final_byte(byte)) {
            state_ = State::ground;
            if (byte == 'M') return named("Enter"); // keypad Enter
            return letter_key(byte);
        }
        state_ = State::ground;
        return feed(byte);
    case State::string:
        string_started_ = true;
        if (byte == 0x1B) state_ = State::string_escape;
        if (byte == 0x18 || byte == 0x1A) state_ = State::ground; // CAN, SUB: broken off
        return none();
    case State::string_escape:
        state_ = byte == '\\' ? State::ground : byte == 0x1B ? State::string_escape : State::string;
        return none();
    case State::linux_function:
        state_ = State::ground;
        if (byte >= 'A' && byte <= 'E') {
            constexpr std::array<std::string_view, 5> keys{"F1", "F2", "F3", "F4", "F5"};
            return named(keys[byte - 'A']);
        }
        if (is_final_byte(byte)) return none();
        return feed(byte);
    }
    return none();
}

TypedKeys KeyDecoder::finish_csi(std::uint8_t final_byte) {
    if (private_marker_) return none();
    if (final_byte == '~') return param_count_ == 0 ? none() : tilde_key(params_[0]);
    if (final_byte == 'Z') return one({{0x0F, 0x00}}); // Shift+Tab
    return letter_key(final_byte);
}

TypedKeys KeyDecoder::timeout() {
    State was = state_;
    state_ = State::ground;
    if (was == State::escape) return one({esc_key});
    // Esc [ or Esc O and nothing more: Alt with that key.
    if (was == State::csi && param_count_ == 0 && !private_marker_) return alt_key('[');
    if (was == State::ss3 && !ss3_started_) return alt_key('O');
    if (was == State::string && !string_started_) return alt_key(string_kind_);
    return none();
}

} // namespace pc::terminal
