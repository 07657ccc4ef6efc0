// The driver-file reader against the format written out plainly: a file it
// accepts must be exactly what the encoder writes for what it read (so
// every field, the padding and the checksum were checked), and the CRC-32
// must be the bit-by-bit one.
#include "fuzz.h"

#include "bgi_driver_file.h"

#include <algorithm>
#include <array>

namespace fuzz {

namespace {

// CRC-32 one bit at a time: reflected polynomial 0xEDB88320.
std::uint32_t plain_crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (const std::uint8_t b : bytes) {
        crc ^= b;
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

std::vector<std::uint8_t> file_of(const pc::DriverDescription& d) {
    std::array<std::uint8_t, pc::driver_file_max_size> bytes{};
    const std::size_t size = pc::encode_driver_file(d, bytes);
    return {bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(size)};
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    pc::DriverDescription two = pc::vga256_driver();
    two.mode_count = 2;
    two.modes[1] = {200, 100, 256, 0x13};
    pc::DriverDescription eight = pc::vga256_driver();
    eight.mode_count = 8;
    for (std::size_t m = 0; m < 8; ++m)
        eight.modes[m] = {static_cast<std::uint16_t>(320 - m), 200, 256, 0x13};
    std::vector<std::vector<std::uint8_t>> out;
    for (const auto& d : {pc::vga256_driver(), two, eight})
        for (const std::uint8_t seal : {std::uint8_t{0}, std::uint8_t{1}}) {
            auto seed = file_of(d);
            seed.insert(seed.begin(), seal);
            out.push_back(seed);
        }
    return out;
}

} // namespace fuzz

// Input: a byte that says whether to seal the file with the checksum it
// needs (so that mutations reach past the checksum test), then the file.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    std::vector<std::uint8_t> file(data + 1, data + size);
    if ((data[0] & 1) != 0 && file.size() >= 4) {
        const std::uint32_t crc =
            fuzz::plain_crc32(std::span<const std::uint8_t>(file).first(file.size() - 4));
        for (std::size_t k = 0; k < 4; ++k)
            file[file.size() - 4 + k] = static_cast<std::uint8_t>(crc >> (8 * k));
    }
    const std::span<const std::uint8_t> bytes(file);
    fuzz::check(pc::crc32(bytes) == fuzz::plain_crc32(bytes), "CRC-32 differs from the plain one");
    const pc::ParsedDriverFile parsed = pc::parse_driver_file(bytes, "VGA256");
    if (parsed.fault != pc::DriverFileFault::none) return 0;
    const auto again = fuzz::file_of(parsed.driver);
    fuzz::check(std::equal(bytes.begin(), bytes.end(), again.begin(), again.end()),
                "an accepted file is not the encoding of what was read");
    constexpr std::string_view name{"VGA256\0\0", 8};
    for (std::size_t k = 0; k < name.size(); ++k) {
        const char c = parsed.driver.name[k];
        fuzz::check(c == name[k] || (c >= 'a' && c <= 'z' && c - 'a' + 'A' == name[k]),
                    "an accepted file names another driver");
    }
    for (std::size_t m = 0; m < parsed.driver.mode_count; ++m) {
        const pc::DriverMode& mode = parsed.driver.modes[m];
        fuzz::check(mode.video_mode == 0x13 && mode.colours == 256 && mode.width >= 1 &&
                        mode.width <= 320 && mode.height >= 1 && mode.height <= 200,
                    "an accepted mode this display cannot show");
    }
    return 0;
}
