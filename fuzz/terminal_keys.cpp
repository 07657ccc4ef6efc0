// The terminal's key decoder on any byte stream, with pauses (the byte 0xFF
// stands for one: no terminal sends it, and the decoder sees it as any stray
// byte). Whatever comes in, at most two keys a byte, each a key a PC has; a
// pause leaves nothing waiting; a printable character alone types itself.
#include "fuzz.h"

#include "display_terminal.h"

#include <string_view>

namespace fuzz {

namespace {

constexpr std::uint8_t pause = 0xFF;

// A PC key: a scan code with or without a character, Ctrl-Break, or the
// Alt+keypad form of a character beyond ASCII (scan code 0, code 0x80 up).
bool pc_key(const pc::terminal::TypedKey& k) {
    if (k.ctrl_break) return k.key == pc::Key{};
    if (k.key.scan == 0) return k.key.ch >= 0x80;
    return k.key.scan <= 0x86;
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    const std::string_view streams[] = {
        "abc\r\x7f\t",
        "\x1b[A\x1b[B\x1b[C\x1b[D",
        "\x1bOP\x1bOQ\x1b[15~\x1b[24~",
        "\x1b[1;5A\x1b[3~",
        "\x1b\xff\x1b[\xff",
        "\x1b[[A\x1b[[E",
        "\xc3\xa9\xc3\xbc\xe2\x82\xac",
        "\x1bx\x1b\x1b",
        "\x03\x1a\x00",
        "\x1b[?1;2c\x1b[200~",
        "\x1b_Gi=31;OK\x1b\\\x1bP1$r0m\x1b\\\x1bP",
        "\x1b[9999999999999;;;;;;;~",
    };
    std::vector<std::vector<std::uint8_t>> out;
    for (std::string_view s : streams) out.emplace_back(s.begin(), s.end());
    return out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzz::check;
    pc::terminal::KeyDecoder decoder;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t byte = data[i];
        const bool was_waiting = decoder.waiting();
        const pc::terminal::TypedKeys keys =
            byte == fuzz::pause ? decoder.timeout() : decoder.feed(byte);
        check(keys.count >= 0 && keys.count <= 2, "more than two keys from one byte");
        for (const auto& k : keys) check(fuzz::pc_key(k), "a key no PC has");
        if (byte == fuzz::pause) {
            check(!decoder.waiting(), "something still waits after a pause");
        } else if (!was_waiting && byte >= 0x20 && byte < 0x7F) {
            check(keys.count == 1 && keys.keys[0].key.ch == byte && !keys.keys[0].ctrl_break,
                  "a printable character does not type itself");
        }
    }
    decoder.timeout();
    check(!decoder.waiting(), "something still waits at the end");
    return 0;
}
