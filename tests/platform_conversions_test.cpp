// The conversions every back end and recorder shares: the DAC's colours to
// 8 bits and to bytes, key positions to scan codes, writing to the end.
#include "colour.h"
#include "key_positions.h"
#include "vga.h"
#include "write_all.h"

#include <gtest/gtest.h>

#include <array>
#include <csignal>
#include <fcntl.h>
#include <set>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

// A 6-bit component v widened to 8 bits repeats its top two bits below it:
// v * 4 + v / 16, so that 0 stays 0 and 63 becomes 255.
constexpr std::array<std::uint8_t, 64> widened{
    0,   4,   8,   12,  16,  20,  24,  28,  32,  36,  40,  44,  48,  52,  56,  60,
    65,  69,  73,  77,  81,  85,  89,  93,  97,  101, 105, 109, 113, 117, 121, 125,
    130, 134, 138, 142, 146, 150, 154, 158, 162, 166, 170, 174, 178, 182, 186, 190,
    195, 199, 203, 207, 211, 215, 219, 223, 227, 231, 235, 239, 243, 247, 251, 255};

// Every entry different in each component.
pc::Palette test_palette() {
    pc::Palette palette{};
    // Seven shares no factor with 64, so green takes each 6-bit value once per run of 64 entries,
    // while red rises and blue falls. Entry 65 gives red 1, green 458 % 64 = 10 and blue 62.
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = {static_cast<std::uint8_t>(i % 64),
                      static_cast<std::uint8_t>((i * 7 + 3) % 64),
                      static_cast<std::uint8_t>(63 - i % 64)};
    return palette;
}

TEST(Colour, EverySixBitValueWidensToItsEightBitValue) {
    // int{v} makes a failure print the number; a std::uint8_t would be streamed as a character.
    for (std::uint8_t v = 0; v < 64; ++v) EXPECT_EQ(pc::dac_to_8bit(v), widened[v]) << int{v};
}

TEST(Colour, APaletteWidensEntryByEntry) {
    const pc::Palette palette = test_palette();
    const auto rgb = pc::palette_rgb8(palette);
    // The parentheses around the braced Rgb8 keep its commas from splitting the macro's arguments.
    for (std::size_t i = 0; i < palette.size(); ++i)
        EXPECT_EQ(rgb[i],
                  (pc::Rgb8{widened[palette[i].r], widened[palette[i].g], widened[palette[i].b]}))
            << i;
    EXPECT_EQ(rgb[63], (pc::Rgb8{255, 243, 0})); // entry 63: (63, 444 % 64 = 60, 0)
}

TEST(Colour, APaletteBecomesRedGreenBlueBytesInEntryOrder) {
    // Entry i starts at byte 3 * i, so the 256 entries fill bytes 0 to 767.
    const auto bytes = pc::palette_bytes(test_palette());
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(bytes[1], 3);
    EXPECT_EQ(bytes[2], 63);
    EXPECT_EQ(bytes[3 * 65], 1);      // entry 65: 65 % 64
    EXPECT_EQ(bytes[3 * 65 + 1], 10); // (65 * 7 + 3) % 64 = 458 % 64
    EXPECT_EQ(bytes[3 * 65 + 2], 62);
    EXPECT_EQ(bytes[767], 0); // entry 255: 63 - 63

    // What dac_write_block loads from them is the palette again.
    pc::dac_write_block(0, 256, bytes);
    EXPECT_EQ(pc::dac_palette(), test_palette());
    std::array<std::uint8_t, 6> read{};
    pc::dac_read_block(255, 2, read); // wraps to entry 0
    // Entry 255 is 255 % 64 = 63, 1788 % 64 = 60 and 0; entry 0 follows with 0, 3 and 63.
    EXPECT_EQ(read, (std::array<std::uint8_t, 6>{63, 60, 0, 0, 3, 63}));
}

TEST(KeyPositions, NamesAndUsagesGiveTheirScanCodes) {
    struct Case {
        std::string_view code;
        unsigned usage;
        std::uint8_t scan;
    };
    // Both Enter keys give scan code 0x1C: two positions may share a scan code, though not a name
    // or a usage.
    for (auto [code, usage, scan] :
         {Case{"Escape", 0x29, 0x01}, Case{"Digit1", 0x1E, 0x02}, Case{"Digit0", 0x27, 0x0B},
          Case{"KeyQ", 0x14, 0x10}, Case{"KeyA", 0x04, 0x1E}, Case{"KeyZ", 0x1D, 0x2C},
          Case{"Enter", 0x28, 0x1C}, Case{"NumpadEnter", 0x58, 0x1C}, Case{"Backquote", 0x35, 0x29},
          Case{"Space", 0x2C, 0x39}, Case{"F1", 0x3A, 0x3B}, Case{"F10", 0x43, 0x44},
          Case{"F11", 0x44, 0x85}, Case{"F12", 0x45, 0x86}, Case{"ArrowUp", 0x52, 0x48},
          Case{"Delete", 0x4C, 0x53}, Case{"IntlBackslash", 0x64, 0x56}}) {
        EXPECT_EQ(pc::scan_for_code(code), scan) << code;
        EXPECT_EQ(pc::scan_for_usb_usage(usage), scan) << code;
    }
    // Keys the PC keyboard here does not have.
    EXPECT_EQ(pc::scan_for_code("Pause"), std::nullopt);
    EXPECT_EQ(pc::scan_for_code("keya"), std::nullopt);
    EXPECT_EQ(pc::scan_for_usb_usage(0x48), std::nullopt); // Pause
    // The low byte of 0x104 is KeyA's usage 0x04, so a lookup that narrowed to 8 bits would
    // wrongly answer 0x1E.
    EXPECT_EQ(pc::scan_for_usb_usage(0x104), std::nullopt);
}

TEST(KeyPositions, EachNameAndUsageIsListedOnce) {
    std::set<std::string_view> codes;
    std::set<unsigned> usages;
    for (const pc::KeyPosition& k : pc::key_positions) {
        // insert().second is false for an element already in the set, so a duplicate row fails
        // here under its own name.
        EXPECT_TRUE(codes.insert(k.code).second) << k.code;
        EXPECT_TRUE(usages.insert(k.usb_usage).second) << k.code;
    }
}

TEST(WriteAll, AFullNonBlockingPipeTakesEveryByteInOrder) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    // Only the write end stops blocking; the flags it already has are kept. The reader's end still
    // waits for data.
    fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | O_NONBLOCK);
    std::string sent(300'000, '\0'); // several pipe buffers' worth
    // The pattern repeats after 251 bytes, which does not divide the reader's 4096, so a lost or
    // swapped block shows up as a mismatch.
    for (std::size_t i = 0; i < sent.size(); ++i) sent[i] = static_cast<char>(i * 31 % 251);
    std::string received;
    // The reader has to run alongside the writer: the pipe cannot hold 300,000 bytes, and room
    // appears only as they are read. The main thread looks at received only after the join.
    std::thread reader([&] {
        std::array<char, 4096> buffer;
        for (ssize_t n; (n = read(ends[0], buffer.data(), buffer.size())) > 0;)
            received.append(buffer.data(), static_cast<std::size_t>(n));
    });
    EXPECT_TRUE(pc::write_all(ends[1], sent));
    // The reader's loop ends when read returns 0, which needs the write end closed; joining first
    // would wait for ever.
    close(ends[1]);
    reader.join();
    close(ends[0]);
    EXPECT_EQ(received, sent);
}

TEST(WriteAll, FailsWhereNothingCanBeWritten) {
    std::array<int, 2> ends{};
    ASSERT_EQ(pipe(ends.data()), 0);
    close(ends[0]);
    // Writing to a pipe without a reader raises SIGPIPE, which by default ends the process.
    // Ignored, it lets the write fail with an error instead; the old handler is put back
    // afterwards.
    auto previous = std::signal(SIGPIPE, SIG_IGN);
    EXPECT_FALSE(pc::write_all(ends[1], std::string_view("lost")));
    std::signal(SIGPIPE, previous);
    close(ends[1]);
    const std::array<std::uint8_t, 2> bytes{1, 2};
    // No open file has descriptor -1, so this write fails without any signal.
    EXPECT_FALSE(pc::write_all(-1, bytes));
}

} // namespace
