// The terminal's key decoder: the bytes a terminal sends for each key, the
// PC keys they become, and sequences split across reads or unknown.
#include "display_terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using pc::Key;
using pc::terminal::KeyDecoder;
using pc::terminal::TypedKey;

// Keeps no state of its own: a sequence left unfinished stays in `decoder`, so the split tests can
// hand over the rest in a second call. No pause is signalled here, so a lone Esc gives nothing
// yet.
std::vector<TypedKey> feed(KeyDecoder& decoder, std::string_view bytes) {
    std::vector<TypedKey> keys;
    // One byte may give no key or several, hence the inner loop. The cast keeps bytes such as 0xC3
    // from turning negative where char is signed.
    for (char c : bytes)
        for (const TypedKey& k : decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(k);
    return keys;
}

// The keys for `bytes` typed at once, then a pause.
std::vector<TypedKey> decode(std::string_view bytes) {
    KeyDecoder decoder;
    auto keys = feed(decoder, bytes);
    // Bytes that could still begin something longer are settled only here: "\x1B" becomes Esc,
    // "\x1B[" Alt with the [ key.
    for (const TypedKey& k : decoder.timeout()) keys.push_back(k);
    return keys;
}

TypedKey key(std::uint8_t scan, std::uint8_t ch) {
    return {Key{scan, ch}};
}
// Carries an empty key and only the flag. `shown` tests the flag first, so the key beside it never
// counts in a comparison.
const TypedKey ctrl_break{{}, true};

// Key lists are compared as text, so that a failure prints readable codes: key(0x1E, 'a') reads
// "[1E 61]". An empty list gives an empty string, which is how "swallowed" is expected.
std::string shown(const std::vector<TypedKey>& keys) {
    std::string s;
    char buffer[32];
    for (const auto& k : keys) {
        if (k.ctrl_break)
            s += "[break]";
        else {
            std::snprintf(buffer, sizeof buffer, "[%02X %02X]", k.key.scan, k.key.ch);
            s += buffer;
        }
    }
    return s;
}

// A string built from a literal stops at the first zero byte, so a case with a NUL in `bytes` must
// be built by length, as std::string(1, '\0') is.
struct Case {
    std::string bytes;
    std::vector<TypedKey> keys;
};

void expect_cases(const std::vector<Case>& cases) {
    for (const auto& c : cases) {
        // Each case gets a fresh decoder inside `decode`, so its outcome doesn't depend on the
        // cases before it.
        auto keys = decode(c.bytes);
        EXPECT_EQ(shown(keys), shown(c.keys)) << "bytes: " << testing::PrintToString(c.bytes);
    }
}

TEST(TerminalKeys, PrintableCharactersTypeTheirUsKeys) {
    // The scan code names the physical key and ignores Shift: 'a' and 'A' share 0x1E, '1' and '!'
    // share 0x02. Only the character tells them apart.
    expect_cases({
        {"a", {key(0x1E, 'a')}},
        {"A", {key(0x1E, 'A')}},
        {"x", {key(0x2D, 'x')}},
        {"1", {key(0x02, '1')}},
        {"!", {key(0x02, '!')}},
        {" ", {key(0x39, ' ')}},
        {",", {key(0x33, ',')}},
        {"~", {key(0x29, '~')}},
        {"/", {key(0x35, '/')}},
        {"xy", {key(0x2D, 'x'), key(0x15, 'y')}},
    });
}

TEST(TerminalKeys, ControlBytes) {
    // Ctrl with a letter gives the letter's scan code and the control byte itself. Bytes that have
    // a key of their own go to that key instead: 0x0D is Enter, not Ctrl+M, and 0x09 is Tab, not
    // Ctrl+I. 0x03 gives no key at all, just the break flag.
    expect_cases({
        {"\r", {key(0x1C, 0x0D)}},
        {"\n", {key(0x1C, 0x0D)}},
        {"\x7F", {key(0x0E, 0x08)}},
        {"\b", {key(0x0E, 0x08)}},
        {"\t", {key(0x0F, 0x09)}},
        {"\x1B", {key(0x01, 0x1B)}},
        {"\x03", {ctrl_break}},
        {"\x01", {key(0x1E, 0x01)}}, // Ctrl+A
        {"\x11", {key(0x10, 0x11)}}, // Ctrl+Q, no flow control
        {"\x13", {key(0x1F, 0x13)}}, // Ctrl+S
        {"\x1A", {key(0x2C, 0x1A)}}, // Ctrl+Z, no suspend
        {"\x1C", {key(0x2B, 0x1C)}}, // Ctrl+Backslash, no quit
        {std::string(1, '\0'), {key(0x03, 0x00)}},
    });
}

TEST(TerminalKeys, CursorAndEditingKeys) {
    // Character 0 marks a key that types nothing, so the scan code alone identifies it.
    const auto up = key(0x48, 0), down = key(0x50, 0), right = key(0x4D, 0), left = key(0x4B, 0);
    const auto home = key(0x47, 0), end = key(0x4F, 0);
    expect_cases({
        {"\x1B[A", {up}},
        {"\x1B[B", {down}},
        {"\x1B[C", {right}},
        {"\x1B[D", {left}},
        {"\x1BOA", {up}},
        {"\x1BOD", {left}},
        {"\x1B[H", {home}},
        {"\x1B[F", {end}},
        {"\x1BOH", {home}},
        {"\x1BOF", {end}},
        {"\x1B[1~", {home}},
        {"\x1B[7~", {home}},
        {"\x1B[4~", {end}},
        {"\x1B[8~", {end}},
        {"\x1B[2~", {key(0x52, 0)}},
        {"\x1B[3~", {key(0x53, 0)}},
        {"\x1B[5~", {key(0x49, 0)}},
        {"\x1B[6~", {key(0x51, 0)}},
        {"\x1B[Z", {key(0x0F, 0)}},
        // With modifiers: the plain key.
        {"\x1B[1;5A", {up}},
        {"\x1B[1;2H", {home}},
        {"\x1B[3;5~", {key(0x53, 0)}},
    });
}

TEST(TerminalKeys, FunctionKeysInEveryCommonForm) {
    std::vector<Case> cases;
    const std::string_view ss3 = "PQRS";
    // Entry i of `tilde` and of `scans` belong to F(i+1). Both need tables because neither runs
    // evenly: the numbers skip 16 and 22, and the scan codes jump from 0x44 to 0x85 after F10. F6,
    // at index 5, is "17" and 0x40.
    const std::vector<std::string> tilde{"11", "12", "13", "14", "15", "17",
                                         "18", "19", "20", "21", "23", "24"};
    const std::uint8_t scans[12] = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                    0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
    for (int i = 0; i < 12; ++i) {
        cases.push_back({"\x1B[" + tilde[i] + "~", {key(scans[i], 0)}});
        cases.push_back({"\x1B[" + tilde[i] + ";2~", {key(scans[i], 0)}});
    }
    // F1 to F4 also come as letters, after "\x1BO" when plain and after "\x1B[1;5" with a
    // modifier. The std::string is needed, since a literal plus a char would only move the
    // pointer.
    for (int i = 0; i < 4; ++i) {
        cases.push_back({std::string("\x1BO") + ss3[i], {key(scans[i], 0)}});
        cases.push_back({std::string("\x1B[1;5") + ss3[i], {key(scans[i], 0)}});
    }
    // Here the second [ is part of the prefix: "\x1B[[B" is F2, while "\x1B[B" is the down arrow.
    for (int i = 0; i < 5; ++i) // the Linux console
        cases.push_back({std::string("\x1B[[") + static_cast<char>('A' + i), {key(scans[i], 0)}});
    expect_cases(cases);
}

TEST(TerminalKeys, UnknownSequencesAreSwallowedWhole) {
    // A trailing x or q shows that the decoder is back at its start right after the sequence,
    // neither eating the next key nor typing leftovers. In the answer with a doubled Esc, the
    // second one must still count as the start of the terminator.
    expect_cases({
        {"\x1B[99~", {}},
        {"\x1B[~", {}},
        {"\x1B[E", {}}, // keypad 5
        {"\x1BOX", {}},
        {"\x1B[?1;2c", {}},    // a terminal's identification
        {"\x1B[<0;12;5M", {}}, // a mouse report
        {"\x1B[200~", {}},     // start of a paste
        {"\x1B[>1u", {}},
        {"\x1B[99~x", {key(0x2D, 'x')}},
        // Answers to the graphics query, in whatever state they come.
        {"\x1B_Gi=31;OK\x1B\\", {}},
        {"\x1B_Gi=1300;ENOENT:gone\x1B\\x", {key(0x2D, 'x')}},
        {"\x1B_Gi=31;O\x1B\x1B\\q", {key(0x10, 'q')}},
        {"\x1B_Gi=31\x18x", {key(0x2D, 'x')}}, // CAN breaks it off
        {"\x1B_Gi=31;OK", {}},                 // cut off: dropped at the pause
        {"\x1B_", {key(0x82, 0)}},             // and alone: Alt with the _ key
        // Device control strings: a status report (DECRQSS), an identification.
        {"\x1BP1$r0m\x1B\\", {}},
        {"\x1BP>|xterm(390)\x1B\\x", {key(0x2D, 'x')}},
        {"\x1BP1$r0m\x18q", {key(0x10, 'q')}},
        {"\x1BP1$r0m", {}},
        {"\x1BP", {key(0x19, 0)}}, // alone: Alt+P
    });
}

TEST(TerminalKeys, EscBeforeACharacterIsAltWithItsKey) {
    // Alt keeps the scan code and clears the character, so x and X come out alike. Where the
    // second byte is a space, Esc or another control byte, Esc is typed as a key of its own first.
    // The digits stand in separate literals because a hex escape takes in every hex digit after
    // it: "\x1B1" would be one oversized character.
    expect_cases({
        {"\x1Bx", {key(0x2D, 0)}},
        {"\x1BX", {key(0x2D, 0)}},
        {"\x1B"
         "1",
         {key(0x78, 0)}}, // the digit row's own Alt codes
        {"\x1B"
         "0",
         {key(0x81, 0)}},
        {"\x1B=", {key(0x83, 0)}},
        {"\x1B!", {key(0x78, 0)}},
        {"\x1B;", {key(0x27, 0)}},
        {"\x1B[", {key(0x1A, 0)}}, // and nothing after it
        {"\x1BO", {key(0x18, 0)}},
        {"\x1B ", {key(0x01, 0x1B), key(0x39, ' ')}},
        {"\x1B\x1B", {key(0x01, 0x1B), key(0x01, 0x1B)}},
        {"\x1B\x1B[A", {key(0x01, 0x1B), key(0x48, 0)}},
        {"\x1B\x03", {key(0x01, 0x1B), ctrl_break}},
        {"\x1B\r", {key(0x01, 0x1B), key(0x1C, 0x0D)}},
    });
}

TEST(TerminalKeys, CharactersBeyondAsciiAsAltKeypadCodes) {
    // UTF-8 is decoded, then looked up in the PC character set, and typed with scan code 0. For é,
    // 0xC3 gives 3 and 0xA9 gives 0x29, so 3 * 64 + 0x29 = 0xE9, which is PC character 0x82. A
    // character broken off is dropped, and the byte that broke it is still handled.
    expect_cases({
        {"\xC3\xA9", {key(0x00, 0x82)}},     // é
        {"\xC3\x9C", {key(0x00, 0x9A)}},     // Ü
        {"\xC3\x9F", {key(0x00, 0xE1)}},     // ß
        {"\xC2\xA3", {key(0x00, 0x9C)}},     // £
        {"\xC2\xA0", {key(0x00, 0xFF)}},     // no-break space
        {"\xE2\x96\x91", {key(0x00, 0xB0)}}, // light shade
        {"\xE2\x82\xAC", {}},                // €: no PC character
        {"\xF0\x9F\x94\xA5", {}},            // beyond 16 bits
        {"\xA9", {}},                        // a stray continuation byte
        {"\xC3x", {key(0x2D, 'x')}},         // broken off
        {"\xE2\x96\x03", {ctrl_break}},
        {"\xC3\xA9\xC3\xA8", {key(0x00, 0x82), key(0x00, 0x8A)}},
    });
}

TEST(TerminalKeys, ControlByteBreaksOffASequenceAndCountsAlone) {
    // Esc inside a sequence starts a new one: "\x1BO\x1B[B" is just the down arrow, with no Alt+O
    // before it.
    expect_cases({
        {"\x1B[1\x03", {ctrl_break}},
        {"\x1B[\r", {key(0x1C, 0x0D)}},
        {"\x1BO\x1B[B", {key(0x50, 0)}},
    });
}

TEST(TerminalKeys, SequenceSplitAcrossReadsWaitsForItsEnd) {
    for (std::string_view sequence :
         {"\x1B[A", "\x1B[15~", "\x1BOP", "\x1B[1;5C", "\x1B[[B", "\x1Bx", "\xE2\x96\x91"}) {
        // Both parts always hold at least one byte: the five bytes of "\x1B[15~" are split after
        // 1, 2, 3 and 4.
        for (std::size_t split = 1; split < sequence.size(); ++split) {
            KeyDecoder decoder;
            EXPECT_TRUE(feed(decoder, sequence.substr(0, split)).empty());
            EXPECT_TRUE(decoder.waiting());
            // No timeout is called, so the last byte alone must complete the key.
            auto keys = feed(decoder, sequence.substr(split));
            EXPECT_EQ(keys.size(), 1u) << testing::PrintToString(std::string(sequence)) << split;
            EXPECT_FALSE(decoder.waiting());
            EXPECT_EQ(shown(keys), shown(decode(sequence)));
        }
    }
}

// Strings a terminal sends on its own (the graphics answer as an APC, a
// status report as a DCS) are never keys, split across reads anywhere.
TEST(TerminalKeys, AnswerSplitAcrossReadsIsSwallowedWhole) {
    const std::string_view strings[] = {"\x1B_Gi=31;OK\x1B\\", "\x1BP1$r0m\x1B\\"};
    for (std::string_view answer : strings) {
        // One split falls between the Esc and the backslash of the terminator, where a decoder
        // that forgot the string would type Alt with the backslash key.
        for (std::size_t split = 1; split < answer.size(); ++split) {
            KeyDecoder decoder;
            EXPECT_TRUE(feed(decoder, answer.substr(0, split)).empty());
            EXPECT_TRUE(decoder.waiting());
            EXPECT_EQ(shown(feed(decoder, std::string(answer.substr(split)) + "x")),
                      shown({key(0x2D, 'x')}))
                << testing::PrintToString(std::string(answer)) << " split at " << split;
        }
    }
}

TEST(TerminalKeys, PauseAfterEscTypesEscAndDropsAnUnfinishedSequence) {
    KeyDecoder lone;
    EXPECT_TRUE(feed(lone, "\x1B").empty());
    auto keys = lone.timeout();
    // Must stop the test on failure, as the next line reads the first entry.
    ASSERT_EQ(keys.count, 1);
    EXPECT_EQ(keys.keys[0], key(0x01, 0x1B));
    // The first timeout used the Esc up, so a second one doesn't type it again.
    EXPECT_EQ(lone.timeout().count, 0);

    KeyDecoder cut;
    // With the digit after the bracket this can no longer be Alt with the [ key, so the pause
    // drops it.
    feed(cut, "\x1B[1");
    EXPECT_EQ(cut.timeout().count, 0);
    EXPECT_FALSE(cut.waiting());
    EXPECT_EQ(shown(feed(cut, "x")), shown({key(0x2D, 'x')}));
}

} // namespace
