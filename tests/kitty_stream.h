// The kitty graphics protocol's documented rules, checked by a parser of
// its own: every command an APC "ESC _ G keys ; payload ESC \\", payload
// base64 in chunks of at most 4096 bytes (whole groups of four but in the
// last), m=1 on every chunk but the last, continuation chunks with only m
// and q, the first naming the action, format, id, placement and q=2.
#pragma once

#include "terminal_kitty.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace test {

using pc::terminal::KittyFormat;

// One command as sent: the keys as plain text, the payload still in base64.
struct Command {
    std::map<std::string, std::string> keys;
    std::string payload;
};

// Splits a stream made only of graphics commands; fails on anything else.
inline std::vector<Command> parse_kitty(std::string_view stream) {
    std::vector<Command> commands;
    // Each pass takes one whole command off the front, so the loop ends when the stream is used up
    // or something else turns up.
    while (!stream.empty()) {
        if (!stream.starts_with("\x1B_G")) {
            ADD_FAILURE() << "not a graphics command at "
                          << testing::PrintToString(std::string(stream.substr(0, 20)));
            return commands;
        }
        // Base64 has no ESC in its alphabet, so the first terminator found belongs to this
        // command.
        std::size_t end = stream.find("\x1B\\");
        if (end == std::string_view::npos) {
            ADD_FAILURE() << "command not ended";
            return commands;
        }
        // Skips the three bytes of the opening. In "ESC _ G m=0;QUJD ESC \" written without
        // spaces, end is 11 and the body is the 8 characters "m=0;QUJD".
        std::string_view body = stream.substr(3, end - 3);
        stream.remove_prefix(end + 2);
        Command c;
        std::size_t semicolon = body.find(';');
        // With no semicolon the length is npos, so the whole body is keys and the payload stays
        // empty.
        std::string_view control = body.substr(0, semicolon);
        if (semicolon != std::string_view::npos) c.payload = body.substr(semicolon + 1);
        while (!control.empty()) {
            std::size_t comma = control.find(',');
            std::string_view pair = control.substr(0, comma);
            std::size_t eq = pair.find('=');
            // A failure here does not stop the parse: eq + 1 then wraps to 0, and the whole pair
            // serves as both key and value.
            EXPECT_NE(eq, std::string_view::npos) << pair;
            // emplace keeps the first value and reports a repeated key through its second member.
            EXPECT_TRUE(
                c.keys.emplace(std::string(pair.substr(0, eq)), std::string(pair.substr(eq + 1)))
                    .second)
                << "key twice: " << pair;
            // The npos case needs its own branch: npos + 1 is 0, so substr would return the same
            // text and the loop would never end.
            control =
                comma == std::string_view::npos ? std::string_view{} : control.substr(comma + 1);
        }
        commands.push_back(std::move(c));
    }
    return commands;
}

// Turns each four characters into a 24-bit group of three bytes. "QUJD" has the values 16, 20, 9
// and 3, which make 0x414243, or "ABC".
inline std::string from_base64(std::string_view text) {
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    std::string bytes;
    EXPECT_EQ(text.size() % 4, 0u);
    // Written as i + 3 < size so that an incomplete last group is never read and an empty text
    // gives no pass.
    for (std::size_t i = 0; i + 3 < text.size(); i += 4) {
        int v[4];
        int pad = 0;
        for (int k = 0; k < 4; ++k) {
            char c = text[i + static_cast<std::size_t>(k)];
            if (c == '=') {
                // Padding may stand only in the last group, where i + 4 reaches the end of the
                // text.
                EXPECT_GE(i + 4, text.size()) << "padding inside the data";
                v[k] = 0;
                ++pad;
            } else {
                v[k] = value(c);
                EXPECT_GE(v[k], 0) << "not base64: " << int(c);
            }
        }
        std::uint32_t group = std::uint32_t(v[0]) << 18 | std::uint32_t(v[1]) << 12 |
                              std::uint32_t(v[2]) << 6 | std::uint32_t(v[3]);
        bytes.push_back(static_cast<char>(group >> 16));
        // Each '=' takes one byte off the group: "QQ==" has two, so only the top byte of 0x410000,
        // "A", is kept.
        if (pad < 2) bytes.push_back(static_cast<char>(group >> 8 & 0xFF));
        if (pad < 1) bytes.push_back(static_cast<char>(group & 0xFF));
    }
    return bytes;
}

// Checks one transmission's chunks; returns the data it carries.
inline std::string check_transmission(const std::vector<Command>& commands, KittyFormat format,
                                      int columns, int rows) {
    EXPECT_FALSE(commands.empty());
    std::string base64;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        const Command& c = commands[i];
        SCOPED_TRACE("chunk " + std::to_string(i));
        const bool last = i + 1 == commands.size();
        EXPECT_LE(c.payload.size(), 4096u);
        if (!last) {
            // Whole groups in every chunk but the last let the payloads be joined and decoded as
            // one text.
            EXPECT_EQ(c.payload.size() % 4, 0u);
        }
        // A chunk without m counts as the last one here; the first chunk must still name m, since
        // the map below contains it.
        EXPECT_EQ(c.keys.count("m") ? c.keys.at("m") : "0", last ? "0" : "1");
        EXPECT_EQ(c.keys.count("q") ? c.keys.at("q") : "", "2") << "replies not suppressed";
        if (i == 0) {
            // The whole map is compared, so an extra key fails the check just as a missing or
            // wrong one does.
            std::map<std::string, std::string> want{{"a", "T"},
                                                    {"i", "1300"},
                                                    {"p", "1"},
                                                    {"q", "2"},
                                                    {"C", "1"},
                                                    {"c", std::to_string(columns)},
                                                    {"r", std::to_string(rows)}};
            if (format == KittyFormat::png) {
                // A PNG carries its own size; the raw form below is 24-bit RGB, zlib-compressed,
                // and has to state 320 by 200.
                want["f"] = "100";
            } else {
                want["f"] = "24";
                want["o"] = "z";
                want["s"] = "320";
                want["v"] = "200";
            }
            want["m"] = last ? "0" : "1";
            EXPECT_EQ(c.keys, want);
        } else {
            for (const auto& [key, value] : c.keys)
                EXPECT_TRUE(key == "m" || key == "q") << "continuation chunk with " << key;
        }
        base64 += c.payload;
    }
    // For the raw form the returned bytes are still compressed; inflating them is left to the
    // caller.
    return from_base64(base64);
}

} // namespace test
