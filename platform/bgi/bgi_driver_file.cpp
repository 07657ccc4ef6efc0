// The driver file: encoding, checking and reading. Only the standard library
// is used here, so that the build tool that writes the file shares this code.
#include "bgi_driver_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <system_error>

namespace pc {

namespace {

// Entry n is what eight shift steps, low bit first, make of the single byte n, so crc32 needs one
// lookup a byte. Byte 128 is shifted seven times down to 1, and the eighth step then gives
// 0xEDB88320.
constexpr std::array<std::uint32_t, 256> crc32_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1U) ? 0xEDB88320U ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}();

// Byte positions in the header, shared by encode_driver_file and parse_driver_file so that the two
// cannot disagree. A change here changes the format.
constexpr std::size_t offset_version = 8;
constexpr std::size_t offset_size = 10;
constexpr std::size_t offset_name = 12;
constexpr std::size_t offset_mode_count = 20;
constexpr std::size_t offset_reserved = 21;

// No modes gives 22 + 0 + 4 = 26 bytes, the least the parser accepts; one mode gives 34, and eight
// give 90, which is driver_file_max_size.
constexpr std::size_t file_size_for(std::size_t mode_count) {
    return driver_header_size + mode_count * driver_mode_entry_size + driver_checksum_size;
}

// Put together byte by byte, so neither the host's byte order nor alignment matters: 0x40 0x01
// reads as 320. There is no bounds check here; the caller must know that at + 1 is inside.
std::uint16_t get16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}

std::uint32_t get32(std::span<const std::uint8_t> b, std::size_t at) {
    // Each byte is widened before its shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return std::uint32_t{b[at]} | std::uint32_t{b[at + 1]} << 8 | std::uint32_t{b[at + 2]} << 16 |
           std::uint32_t{b[at + 3]} << 24;
}

void put16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    b[at] = static_cast<std::uint8_t>(v);
    b[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

void put32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    for (std::size_t k = 0; k < 4; ++k) b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

constexpr char ascii_upper(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool same_name(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return ascii_upper(x) == ascii_upper(y);
           });
}

// The modes this display can show: mode 0x13's one byte a pixel, within its
// 320 x 200 framebuffer.
bool mode_supported(const DriverMode& m) {
    // initgraph takes width and height as its clipping rectangle, so a larger mode let through
    // here would let drawing run over the end of a row.
    return m.video_mode == 0x13 && m.colours == 256 && m.width >= 1 && m.width <= 320 &&
           m.height >= 1 && m.height <= 200;
}

// A name over eight characters is cut, so parse_driver_file checks the length before it calls
// this; otherwise a long name could match on its first eight.
std::array<char, driver_name_length> padded_name(std::string_view name) {
    std::array<char, driver_name_length> padded{};
    std::copy_n(name.begin(), std::min(name.size(), driver_name_length), padded.begin());
    return padded;
}

} // namespace

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    // Starting from all ones makes leading zero bytes count; from 0 they would leave c unchanged.
    // No bytes at all give 0.
    std::uint32_t c = 0xFFFFFFFFU;
    for (const std::uint8_t byte : bytes) c = crc32_table[(c ^ byte) & 0xFFU] ^ (c >> 8);
    return c ^ 0xFFFFFFFFU;
}

DriverDescription vga256_driver() {
    DriverDescription d;
    constexpr std::string_view name = "VGA256";
    // Only six bytes are copied; the last two keep the NUL of the member's initialiser, which is
    // the padding the file needs.
    std::copy(name.begin(), name.end(), d.name.begin());
    d.mode_count = 1;
    d.modes[0] = DriverMode{320, 200, 256, 0x13};
    return d;
}

std::string_view driver_name(const DriverDescription& driver) {
    // A name that fills all eight bytes has no NUL; find then returns the end and the length is 8.
    // The view points into `driver` and must not outlive it.
    const auto end = std::find(driver.name.begin(), driver.name.end(), '\0');
    return {driver.name.data(), static_cast<std::size_t>(end - driver.name.begin())};
}

std::size_t encode_driver_file(const DriverDescription& driver,
                               std::span<std::uint8_t, driver_file_max_size> out) {
    // A count above eight is cut to eight, which keeps the reads inside driver.modes and the
    // writes inside `out`.
    const std::size_t count = std::min<std::size_t>(driver.mode_count, driver_max_modes);
    const std::size_t size = file_size_for(count);
    // The zeros also supply the reserved bytes, at 21 and at the end of each mode entry, which are
    // not written below and which the parser insists are 0.
    std::fill(out.begin(), out.end(), std::uint8_t{0});
    std::copy(driver_file_magic.begin(), driver_file_magic.end(), out.begin());
    put16(out, offset_version, driver_file_version);
    put16(out, offset_size, static_cast<std::uint16_t>(size));
    for (std::size_t k = 0; k < driver_name_length; ++k)
        out[offset_name + k] = static_cast<std::uint8_t>(driver.name[k]);
    out[offset_mode_count] = static_cast<std::uint8_t>(count);
    for (std::size_t m = 0; m < count; ++m) {
        const std::size_t at = driver_header_size + m * driver_mode_entry_size;
        put16(out, at, driver.modes[m].width);
        put16(out, at + 2, driver.modes[m].height);
        put16(out, at + 4, driver.modes[m].colours);
        out[at + 6] = driver.modes[m].video_mode;
    }
    // The checksum goes in last, since it covers every byte before it: for one mode, bytes 0 to
    // 29, with the CRC at 30.
    const std::size_t body = size - driver_checksum_size;
    put32(out, body, crc32(std::span<const std::uint8_t>(out.data(), body)));
    return size;
}

ParsedDriverFile parse_driver_file(std::span<const std::uint8_t> bytes,
                                   std::string_view expected_name) {
    ParsedDriverFile result;
    auto refuse = [&](DriverFileFault fault) {
        result.fault = fault;
        return result;
    };
    // This comes first because the magic, version, size and name are read at fixed offsets, all
    // inside the 26 bytes it guarantees.
    if (bytes.size() < file_size_for(0)) return refuse(DriverFileFault::truncated);
    if (!std::equal(driver_file_magic.begin(), driver_file_magic.end(), bytes.begin()))
        return refuse(DriverFileFault::bad_magic);
    if (get16(bytes, offset_version) != driver_file_version)
        return refuse(DriverFileFault::bad_version);
    const std::size_t size = get16(bytes, offset_size);
    // After this test and the next, the size field equals the number of bytes given, so offsets
    // worked out from it stay inside.
    if (bytes.size() < size) return refuse(DriverFileFault::truncated);
    if (bytes.size() > size || size > driver_file_max_size)
        return refuse(DriverFileFault::too_long);
    if (size < file_size_for(0)) return refuse(DriverFileFault::truncated);
    const std::size_t body = size - driver_checksum_size;
    // Checked before the name and modes are looked at, so that damage there is reported as damage
    // and not as a wrong name or an odd mode.
    if (crc32(bytes.first(body)) != get32(bytes, body))
        return refuse(DriverFileFault::bad_checksum);

    DriverDescription& d = result.driver;
    for (std::size_t k = 0; k < driver_name_length; ++k)
        d.name[k] = static_cast<char>(bytes[offset_name + k]);
    const std::size_t count = bytes[offset_mode_count];
    // The count must also account for the exact size, for example 42 bytes for two modes. This is
    // what keeps the loop below inside both `bytes` and d.modes.
    if (count < 1 || count > driver_max_modes || size != file_size_for(count) ||
        bytes[offset_reserved] != 0)
        return refuse(DriverFileFault::bad_mode_table);
    // All eight name bytes must match the expected name and its padding.
    if (expected_name.size() > driver_name_length ||
        !same_name(std::string_view(d.name.data(), driver_name_length),
                   std::string_view(padded_name(expected_name).data(), driver_name_length)))
        return refuse(DriverFileFault::wrong_name);
    // From here a refusal can leave some modes already filled in, so the driver is to be used only
    // when fault is `none`.
    d.mode_count = static_cast<std::uint8_t>(count);
    for (std::size_t m = 0; m < count; ++m) {
        const std::size_t at = driver_header_size + m * driver_mode_entry_size;
        d.modes[m] =
            DriverMode{get16(bytes, at), get16(bytes, at + 2), get16(bytes, at + 4), bytes[at + 6]};
        if (bytes[at + 7] != 0) return refuse(DriverFileFault::bad_mode_table);
        if (!mode_supported(d.modes[m])) return refuse(DriverFileFault::unsupported_mode);
    }
    return result;
}

std::filesystem::path driver_file_path(std::string_view folder, std::string_view name) {
    std::string file_name(name);
    // The name keeps its letter case, so where file names are case-sensitive "vga256" looks for
    // "vga256.BGI", although the parser ignores case.
    file_name += driver_file_extension;
    if (folder.empty()) return std::filesystem::path(file_name);
    return std::filesystem::path(folder) / file_name;
}

LoadedDriverFile load_driver_file(std::string_view folder, std::string_view name) {
    LoadedDriverFile result;
    const std::filesystem::path path = driver_file_path(folder, name);
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    // Tested before `error`, which may be set for an absent file too; the other way round a
    // missing file would count as unusable.
    if (status.type() == std::filesystem::file_type::not_found) {
        result.lookup = DriverFileLookup::missing;
        return result;
    }
    // status follows links, so a link to a regular file passes, while a folder or a device stops
    // here before it is opened.
    if (error || status.type() != std::filesystem::file_type::regular) {
        result.lookup = DriverFileLookup::unusable;
        return result;
    }
    // A stream opens the path as the system names files (wide on some).
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // The file can vanish between the status call and the open, so a failed open may still
        // mean missing.
        result.lookup = errno == ENOENT ? DriverFileLookup::missing : DriverFileLookup::unusable;
        return result;
    }
    // One byte more than the largest valid file tells an overlong one.
    std::array<std::uint8_t, driver_file_max_size + 1> buffer{};
    file.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    // A file shorter than the buffer sets the stream's end and fail flags, which is the normal
    // case; only bad() means a read error, and gcount has the true length.
    if (file.bad()) {
        result.lookup = DriverFileLookup::unusable;
        return result;
    }
    // Found means only that the bytes were read. The parser may still have refused them, so
    // callers look at parsed.fault as well.
    result.lookup = DriverFileLookup::found;
    result.parsed = parse_driver_file(std::span<const std::uint8_t>(buffer.data(), got), name);
    return result;
}

} // namespace pc
