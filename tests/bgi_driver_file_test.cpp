// The driver file format on its own: the checksum, a round trip, every way a
// file is refused, the lookup on disk, and the file the build writes.
#include "bgi_driver_file.h"

#include "driver_files.h"
#include "files.h"
#include "run_program.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <vector>

namespace {

using pc::DriverFileFault;
using test::encoded;
using test::write_file;

// Rewrites the trailing CRC-32 so that only the intended fault remains.
void reseal(std::vector<std::uint8_t>& file) {
    // The checksum covers everything but the last four bytes, which are overwritten low byte
    // first. A file shorter than four bytes would make the unsigned size wrap, so the cases that
    // cut the file down do not call this.
    const std::size_t body = file.size() - 4;
    const std::uint32_t crc = pc::crc32(std::span<const std::uint8_t>(file.data(), body));
    for (std::size_t k = 0; k < 4; ++k) file[body + k] = static_cast<std::uint8_t>(crc >> (8 * k));
}

// Still carries the name VGA256, because it starts from that description. The lookup test depends
// on this when it stores the result as TWO.BGI.
pc::DriverDescription two_mode_driver() {
    pc::DriverDescription d = pc::vga256_driver();
    d.mode_count = 2;
    d.modes[1] = pc::DriverMode{200, 100, 256, 0x13};
    return d;
}

TEST(DriverFileFormat, Crc32MatchesTheStandardCheckValue) {
    constexpr std::string_view check = "123456789";
    const std::vector<std::uint8_t> bytes(check.begin(), check.end());
    EXPECT_EQ(pc::crc32(bytes), 0xCBF43926U);
    // No input at all gives 0, the other end of the range from the check string.
    EXPECT_EQ(pc::crc32({}), 0U);
}

TEST(DriverFileFormat, Vga256DescribesTheOneMode) {
    const pc::DriverDescription d = pc::vga256_driver();
    EXPECT_EQ(pc::driver_name(d), "VGA256");
    ASSERT_EQ(d.mode_count, 1);
    EXPECT_EQ(d.modes[0], (pc::DriverMode{320, 200, 256, 0x13}));
}

TEST(DriverFileFormat, RoundTripKeepsEveryField) {
    for (const pc::DriverDescription& d : {pc::vga256_driver(), two_mode_driver()}) {
        const auto file = encoded(d);
        // The length follows from the mode count: 22 header bytes, 8 per mode and 4 for the
        // checksum. One mode gives 34 bytes, two give 42.
        EXPECT_EQ(file.size(), 22U + 8U * d.mode_count + 4U);
        const pc::ParsedDriverFile parsed = pc::parse_driver_file(file, "VGA256");
        EXPECT_EQ(parsed.fault, DriverFileFault::none);
        EXPECT_EQ(parsed.driver, d);
    }
}

TEST(DriverFileFormat, NameIsComparedWithoutLetterCase) {
    EXPECT_EQ(pc::parse_driver_file(encoded(pc::vga256_driver()), "vga256").fault,
              DriverFileFault::none);
}

TEST(DriverFileFormat, LayoutIsLittleEndianAtTheDocumentedOffsets) {
    const auto file = encoded(pc::vga256_driver());
    // Stops after the one mode entry (22 + 8 = 30), which leaves the four checksum bytes out of
    // the comparison.
    const std::vector<std::uint8_t> head(file.begin(), file.begin() + 30);
    const std::vector<std::uint8_t> expected{'M',  '1',  '3',  'G',  'D',  'R',  'V', 0x1A, // magic
                                             1,    0,                                    // version
                                             34,   0,                                    // size
                                             'V',  'G',  'A',  '2',  '5',  '6',  0,   0, // name
                                             1,    0,                                    // modes
                                             0x40, 0x01, 0xC8, 0x00, 0x00, 0x01, // 320 200 256
                                             0x13, 0};
    EXPECT_EQ(head, expected);
}

// One way to spoil a file: `damage` edits a valid encoded file in place, `fault` is the single
// reason the parser must then give.
struct FaultCase {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    DriverFileFault fault;
};

TEST(DriverFileFormat, EveryDamageIsRefusedWithItsReason) {
    using F = DriverFileFault;
    // The cases also pin the order of the checks. A changed magic is reported as such although the
    // checksum no longer matches either, and 40 bytes of text count as bad magic, not as too long.
    // Faults that are looked for after the checksum need reseal, or they would all come back as
    // bad_checksum.
    const std::vector<FaultCase> cases{
        {"empty", [](auto& f) { f.clear(); }, F::truncated},
        {"header only", [](auto& f) { f.resize(20); }, F::truncated},
        {"last byte cut", [](auto& f) { f.pop_back(); }, F::truncated},
        {"one byte more", [](auto& f) { f.push_back(0); }, F::too_long},
        {"text file", [](auto& f) { f.assign(40, 'x'); }, F::bad_magic},
        {"magic changed", [](auto& f) { f[0] = 'm'; }, F::bad_magic},
        {"version 2",
         [](auto& f) {
             f[8] = 2;
             reseal(f);
         },
         F::bad_version},
        // Damage that leaves every field valid: only the checksum tells.
        {"height 200 -> 192", [](auto& f) { f[24] ^= 0x08; }, F::bad_checksum},
        {"name padding byte set", [](auto& f) { f[19] ^= 0x01; }, F::bad_checksum},
        {"checksum flipped", [](auto& f) { f.back() ^= 0x80; }, F::bad_checksum},
        {"another driver's name",
         [](auto& f) {
             // Offset 12 is the first letter of the name, so the file now calls itself EGA256.
             f[12] = 'E';
             reseal(f);
         },
         F::wrong_name},
        {"name longer than expected",
         [](auto& f) {
             // Offset 18 is the first padding byte after the six letters; filling it turns the
             // name into VGA2567.
             f[18] = '7';
             reseal(f);
         },
         F::wrong_name},
        {"no modes",
         [](auto& f) {
             f[20] = 0;
             reseal(f);
         },
         F::bad_mode_table},
        {"more modes than bytes",
         [](auto& f) {
             // Two modes would need 22 + 16 + 4 = 42 bytes, but the file still has 34.
             f[20] = 2;
             reseal(f);
         },
         F::bad_mode_table},
        {"reserved byte set",
         [](auto& f) {
             // Offset 29 closes the mode entry, after the video mode byte at 28, and has to be
             // zero.
             f[29] = 1;
             reseal(f);
         },
         F::bad_mode_table},
        {"video mode 0x12",
         [](auto& f) {
             f[28] = 0x12;
             reseal(f);
         },
         F::unsupported_mode},
        {"16 colours",
         [](auto& f) {
             // The colour count 256 is stored as 00 01, so both bytes must change to make 16.
             f[26] = 16;
             f[27] = 0;
             reseal(f);
         },
         F::unsupported_mode},
        {"wider than the screen",
         [](auto& f) {
             // The high byte stays 0x01, so the width becomes 0x0141 = 321, one pixel more than
             // the screen has.
             f[22] = 0x41;
             reseal(f);
         },
         F::unsupported_mode},
        {"zero height",
         [](auto& f) {
             f[24] = 0;
             reseal(f);
         },
         F::unsupported_mode},
    };
    for (const FaultCase& c : cases) {
        // A fresh file for every case, so no damage carries over into the next one.
        auto file = encoded(pc::vga256_driver());
        c.damage(file);
        EXPECT_EQ(pc::parse_driver_file(file, "VGA256").fault, c.fault) << c.what;
    }
}

TEST(DriverFileLookup, TellsMissingFromUnusableFromFound) {
    const auto dir = test::temp_dir();
    EXPECT_EQ(pc::load_driver_file(dir.string(), "VGA256").lookup, pc::DriverFileLookup::missing);
    EXPECT_EQ(pc::load_driver_file((dir / "no such folder").string(), "VGA256").lookup,
              pc::DriverFileLookup::missing);

    // A folder with the driver's file name exists but cannot be read as a file, which must not be
    // mistaken for a missing one.
    std::filesystem::create_directory(dir / "VGA256.BGI");
    EXPECT_EQ(pc::load_driver_file(dir.string(), "VGA256").lookup, pc::DriverFileLookup::unusable);

    write_file(dir / "TWO.BGI", encoded(two_mode_driver()));
    const pc::LoadedDriverFile two = pc::load_driver_file(dir.string(), "TWO");
    // Found means that the file could be read, not that it is valid; the verdict on its contents
    // is in parsed.fault.
    ASSERT_EQ(two.lookup, pc::DriverFileLookup::found);
    EXPECT_EQ(two.parsed.fault, DriverFileFault::wrong_name); // the file calls itself VGA256
}

TEST(DriverFileLookup, AnOverlongFileIsReadOnlyUpToItsLimit) {
    const auto dir = test::temp_dir();
    auto file = encoded(pc::vga256_driver());
    // Grows the 34 valid bytes to 1 MiB and leaves them intact at the front, so the length is the
    // fault to report.
    file.resize(1 << 20, 0xEE);
    write_file(dir / "VGA256.BGI", file);
    const pc::LoadedDriverFile loaded = pc::load_driver_file(dir.string(), "VGA256");
    ASSERT_EQ(loaded.lookup, pc::DriverFileLookup::found);
    EXPECT_EQ(loaded.parsed.fault, DriverFileFault::too_long);
}

TEST(DriverFileLookup, EmptyFolderMeansTheCurrentOne) {
    // An empty folder gives a bare relative name. Joining it with a slash would point at the root
    // folder instead.
    EXPECT_EQ(pc::driver_file_path("", "VGA256"), std::filesystem::path("VGA256.BGI"));
    EXPECT_EQ(pc::driver_file_path("drivers", "VGA256"),
              std::filesystem::path("drivers/VGA256.BGI"));
    EXPECT_EQ(pc::driver_file_path("drivers/", "VGA256"),
              std::filesystem::path("drivers/VGA256.BGI"));
}

TEST(DriverFileLookup, TheBuildWritesAValidVga256File) {
    const pc::LoadedDriverFile built = pc::load_driver_file(test::bin_dir().string(), "VGA256");
    ASSERT_EQ(built.lookup, pc::DriverFileLookup::found);
    EXPECT_EQ(built.parsed.fault, DriverFileFault::none);
    // Compares the file on disk with the description in code, so a build that leaves an outdated
    // file behind fails here.
    EXPECT_EQ(built.parsed.driver, pc::vga256_driver());
}

} // namespace
