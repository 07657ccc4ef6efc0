// The point-file loader over bytes in memory, against the format's rule:
// min(500, size / 6) whole points when the size is a multiple of 6 or at
// least 3000 bytes, else error 100 at the read that comes up short.
#include "fuzz.h"

#include "point_file.h"

#include <array>

namespace fuzz {

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    std::vector<std::vector<std::uint8_t>> out;
    // The counts sit around the cap: 499 points are 2994 bytes, loaded because that is a multiple
    // of 6, and 500 are 3000, where the size alone is enough.
    for (int count : {1, 2, 125, 499, 500}) {
        std::vector<spin3d::Point> points;
        for (int k = 0; k < count; ++k)
            points.push_back({static_cast<std::int16_t>(k * 7 - 120),
                              static_cast<std::int16_t>(120 - k * 3),
                              static_cast<std::int16_t>(k)});
        out.push_back(spin3d::encode_points(points));
    }
    // Two inputs that must be refused: no bytes, and 7 bytes, one past a whole point.
    out.push_back({});
    out.push_back({1, 2, 3, 4, 5, 6, 7});
    return out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    static std::array<spin3d::Point, spin3d::max_points> points;
    // The array is static and keeps the last input's points, so it is refilled each time; the last
    // loop looks for this pattern past the count.
    points.fill({0x5A5A, 0x5A5A, 0x5A5A});
    const spin3d::LoadResult result = spin3d::read_points(bytes, points);

    // Zero is a multiple of 6 but holds no point, hence size > 0.
    const bool whole = size >= 3000 || (size > 0 && size % 6 == 0);
    if (!whole) {
        fuzz::check(result.error == spin3d::error_short_read, "a cut file must fail with 100");
        fuzz::check(result.step == spin3d::LoadStep::read, "the failure is a read");
        // The size rounded down to even: with 7 bytes the two-byte reads at 0, 2 and 4 succeed and
        // the one at 6 comes up short.
        fuzz::check(result.offset == (size & ~std::size_t{1}), "at the read that came up short");
        return 0;
    }
    const std::size_t count = std::min<std::size_t>(size / 6, 500);
    fuzz::check(result.error == 0, "whole points must load");
    fuzz::check(static_cast<std::size_t>(result.count) == count, "min(500, size / 6) points");
    for (std::size_t k = 0; k < count; ++k) {
        const auto at = [&](std::size_t i) {
            // The shift binds tighter than the or, and the cast brings the sign back: FF FF gives
            // -1.
            return static_cast<std::int16_t>(data[6 * k + i] | data[6 * k + i + 1] << 8);
        };
        fuzz::check(points[k] == spin3d::Point{at(0), at(2), at(4)}, "little-endian x, y, z");
    }
    for (std::size_t k = count; k < points.size(); ++k)
        fuzz::check(points[k] == spin3d::Point{0x5A5A, 0x5A5A, 0x5A5A}, "nothing past the points");
    return 0;
}
