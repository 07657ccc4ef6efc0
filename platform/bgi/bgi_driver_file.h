// The driver file of the graphics library (NAME.BGI): plain data that names
// one display driver and lists its modes, with a format version and a CRC-32
// over its bytes. The library reads it; nothing in it is ever run.
//
// Layout, all integers little-endian:
//   0   8 bytes  magic "M13GDRV" 0x1A
//   8   u16      format version (1)
//   10  u16      size of the whole file in bytes
//   12  8 bytes  driver name, ASCII, padded with NUL bytes
//   20  u8       number of modes, 1..8
//   21  u8       0
//   22  8 bytes per mode: u16 width, u16 height, u16 colours,
//                u8 BIOS video mode number, u8 0
//   end u32      CRC-32 (IEEE, as in zip and PNG) of every byte before it
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace pc {

inline constexpr std::array<std::uint8_t, 8> driver_file_magic = {'M', '1', '3', 'G',
                                                                  'D', 'R', 'V', 0x1A};
inline constexpr std::uint16_t driver_file_version = 1;
inline constexpr std::size_t driver_name_length = 8;
inline constexpr std::size_t driver_max_modes = 8;
inline constexpr std::size_t driver_header_size = 22;
inline constexpr std::size_t driver_mode_entry_size = 8;
inline constexpr std::size_t driver_checksum_size = 4;
inline constexpr std::size_t driver_file_max_size =
    driver_header_size + driver_max_modes * driver_mode_entry_size + driver_checksum_size;

// The file name's extension after the driver's name.
inline constexpr std::string_view driver_file_extension = ".BGI";

// One entry of a driver's mode table.
struct DriverMode {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint16_t colours = 0;
    std::uint8_t video_mode = 0; // handed to set_video_mode by initgraph
    friend constexpr bool operator==(const DriverMode&, const DriverMode&) = default;
};

// What a driver file says.
struct DriverDescription {
    std::array<char, driver_name_length> name{}; // NUL-padded
    std::uint8_t mode_count = 0;
    std::array<DriverMode, driver_max_modes> modes{};
    friend constexpr bool operator==(const DriverDescription&, const DriverDescription&) = default;
};

// Why a file was refused; `none` for a valid driver.
enum class DriverFileFault {
    none,
    truncated,       // shorter than its header, or than its size field says
    too_long,        // longer than any valid driver file, or than its size field says
    bad_magic,       // not a driver file at all
    bad_version,     // a format version this library does not read
    bad_checksum,    // CRC-32 does not match: damaged
    wrong_name,      // a valid file, but of another driver
    bad_mode_table,  // no modes, too many, nonzero reserved bytes
    unsupported_mode // a mode this display cannot show (not 0x13, > 320x200, not 256 colours)
};

struct ParsedDriverFile {
    DriverFileFault fault = DriverFileFault::none;
    DriverDescription driver{};
};

// CRC-32 (IEEE 802.3, reflected, initial and final value 0xFFFFFFFF).
std::uint32_t crc32(std::span<const std::uint8_t> bytes);

// The one driver this system ships: "VGA256", mode 0 = 320x200, 256 colours,
// BIOS mode 0x13.
DriverDescription vga256_driver();

// The driver's name as text, without its padding.
std::string_view driver_name(const DriverDescription& driver);

// Writes the file for `driver` into `out`; returns the number of bytes used.
std::size_t encode_driver_file(const DriverDescription& driver,
                               std::span<std::uint8_t, driver_file_max_size> out);

// Checks and decodes a whole file; the name is compared without regard to
// ASCII letter case.
ParsedDriverFile parse_driver_file(std::span<const std::uint8_t> bytes,
                                   std::string_view expected_name);

// Result of looking a driver file up on disk.
enum class DriverFileLookup { found, missing, unusable };

struct LoadedDriverFile {
    DriverFileLookup lookup = DriverFileLookup::missing;
    ParsedDriverFile parsed{}; // meaningful when lookup is `found`
};

// Reads and checks <folder>/<name>.BGI ("" = the current folder). Missing:
// no such file. Unusable: something of that name that cannot be read as a
// file (a folder, no permission). Reads at most one byte more than the
// largest valid file.
LoadedDriverFile load_driver_file(std::string_view folder, std::string_view name);

// The file name for a driver name: "VGA256" -> "VGA256.BGI".
std::filesystem::path driver_file_path(std::string_view folder, std::string_view name);

} // namespace pc
