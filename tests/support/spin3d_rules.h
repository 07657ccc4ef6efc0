// spin3d's rules written out again for tests, apart from the code they
// check: the sine table from its literal first quarter and its symmetries,
// the 16-bit transform, the distance motion and the colour by depth. The
// expected pictures of the end-to-end tests come from here.
#pragma once

#include <array>
#include <cstdint>

namespace test::spin3d_rules {

struct Point {
    int x, y, z;
};
struct Angles {
    int x, y, z; // 0..255
};
struct OnScreen {
    int column, row, depth;
    friend constexpr bool operator==(const OnScreen&, const OnScreen&) = default;
};

// 256 * sin(2 pi i / 256) rounded, for i = 0..64.
inline constexpr std::array<int, 65> sine_quarter{
    0,   6,   13,  19,  25,  31,  38,  44,  50,  56,  62,  68,  74,  80,  86,  92,  98,
    104, 109, 115, 121, 126, 132, 137, 142, 147, 152, 157, 162, 167, 172, 177, 181, 185,
    190, 194, 198, 202, 206, 209, 213, 216, 220, 223, 226, 229, 231, 234, 237, 239, 241,
    243, 245, 247, 248, 250, 251, 252, 253, 254, 255, 255, 256, 256, 256};

constexpr int sine(int i) {
    i &= 255;
    if (i <= 64) return sine_quarter[static_cast<std::size_t>(i)];
    if (i < 128) return sine_quarter[static_cast<std::size_t>(128 - i)];
    return -sine(i - 128);
}
constexpr int cosine(int i) {
    return sine(i + 64);
}

// The low 16 bits of v as a signed value.
constexpr int wrap(long long v) {
    const auto low = static_cast<int>(v & 0xFFFF);
    return low >= 0x8000 ? low - 0x10000 : low;
}

// C++ division truncates toward zero, as the rule asks.
constexpr int fixmul(int table_entry, int coordinate) {
    return wrap(table_entry * coordinate) / 256;
}

constexpr OnScreen transform(Point p, Angles a, int distance) {
    const int y1 = wrap(fixmul(cosine(a.x), p.y) - fixmul(sine(a.x), p.z));
    const int z1 = wrap(fixmul(sine(a.x), p.y) + fixmul(cosine(a.x), p.z));
    const int x2 = wrap(fixmul(cosine(a.y), p.x) + fixmul(sine(a.y), z1));
    const int z2 = wrap(fixmul(sine(a.y), wrap(-p.x)) + fixmul(cosine(a.y), z1));
    const int x3 = wrap(fixmul(cosine(a.z), x2) - fixmul(sine(a.z), y1));
    const int y3 = wrap(fixmul(sine(a.z), x2) + fixmul(cosine(a.z), y1));
    const int depth = wrap(z2 + distance);
    const int divisor = depth == 0 ? 1 : depth; // never for points in the safe range
    return {wrap(wrap(wrap(x3 * 256) / divisor) + 160), wrap(wrap(wrap(y3 * 256) / divisor) + 100),
            depth};
}

constexpr int colour(int depth) {
    return wrap(33 - depth / 36);
}

// Distance and angles as frame after frame shows them: 256 and approaching
// at the start; each step -2 down to 160, then +3 up to 560 (cut there).
struct View {
    Angles angles;
    int distance = 256;
    int receding = 0;
    constexpr void step() {
        if (receding == 1) {
            distance += 3;
            if (distance >= 560) distance = 560, receding = 0;
        } else {
            distance -= 2;
            if (distance <= 160) distance = 160, receding = 1;
        }
        angles = {(angles.x + 3) & 255, (angles.y + 2) & 255, (angles.z + 1) & 255};
    }
};

} // namespace test::spin3d_rules
