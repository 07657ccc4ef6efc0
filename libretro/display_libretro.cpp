// The libretro core's display: each picture is turned into XRGB8888 words at
// once (the program goes on drawing after it), which the core hands to the
// front end at the end of its frame. Key events may come from another of
// the front end's threads, so they wait in a small queue until poll.
#include "display_libretro.h"

#include "colour.h"
#include "display.h"
#include "key_positions.h"
#include "keyboard.h"

#include <libretro.h>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>

namespace pc {

namespace {

// libretro's key codes (layout-independent on the front ends that matter:
// the unshifted key of the US layout) to the PC's key-position names.
constexpr std::array<std::pair<unsigned, std::string_view>, 76> positions{{
    {RETROK_ESCAPE, "Escape"},
    {RETROK_1, "Digit1"},
    {RETROK_2, "Digit2"},
    {RETROK_3, "Digit3"},
    {RETROK_4, "Digit4"},
    {RETROK_5, "Digit5"},
    {RETROK_6, "Digit6"},
    {RETROK_7, "Digit7"},
    {RETROK_8, "Digit8"},
    {RETROK_9, "Digit9"},
    {RETROK_0, "Digit0"},
    {RETROK_MINUS, "Minus"},
    {RETROK_EQUALS, "Equal"},
    {RETROK_BACKSPACE, "Backspace"},
    {RETROK_TAB, "Tab"},
    {RETROK_q, "KeyQ"},
    {RETROK_w, "KeyW"},
    {RETROK_e, "KeyE"},
    {RETROK_r, "KeyR"},
    {RETROK_t, "KeyT"},
    {RETROK_y, "KeyY"},
    {RETROK_u, "KeyU"},
    {RETROK_i, "KeyI"},
    {RETROK_o, "KeyO"},
    {RETROK_p, "KeyP"},
    {RETROK_LEFTBRACKET, "BracketLeft"},
    {RETROK_RIGHTBRACKET, "BracketRight"},
    {RETROK_RETURN, "Enter"},
    {RETROK_KP_ENTER, "NumpadEnter"},
    {RETROK_a, "KeyA"},
    {RETROK_s, "KeyS"},
    {RETROK_d, "KeyD"},
    {RETROK_f, "KeyF"},
    {RETROK_g, "KeyG"},
    {RETROK_h, "KeyH"},
    {RETROK_j, "KeyJ"},
    {RETROK_k, "KeyK"},
    {RETROK_l, "KeyL"},
    {RETROK_SEMICOLON, "Semicolon"},
    {RETROK_QUOTE, "Quote"},
    {RETROK_BACKQUOTE, "Backquote"},
    {RETROK_BACKSLASH, "Backslash"},
    {RETROK_z, "KeyZ"},
    {RETROK_x, "KeyX"},
    {RETROK_c, "KeyC"},
    {RETROK_v, "KeyV"},
    {RETROK_b, "KeyB"},
    {RETROK_n, "KeyN"},
    {RETROK_m, "KeyM"},
    {RETROK_COMMA, "Comma"},
    {RETROK_PERIOD, "Period"},
    {RETROK_SLASH, "Slash"},
    {RETROK_SPACE, "Space"},
    {RETROK_F1, "F1"},
    {RETROK_F2, "F2"},
    {RETROK_F3, "F3"},
    {RETROK_F4, "F4"},
    {RETROK_F5, "F5"},
    {RETROK_F6, "F6"},
    {RETROK_F7, "F7"},
    {RETROK_F8, "F8"},
    {RETROK_F9, "F9"},
    {RETROK_F10, "F10"},
    {RETROK_HOME, "Home"},
    {RETROK_UP, "ArrowUp"},
    {RETROK_PAGEUP, "PageUp"},
    {RETROK_LEFT, "ArrowLeft"},
    {RETROK_RIGHT, "ArrowRight"},
    {RETROK_END, "End"},
    {RETROK_DOWN, "ArrowDown"},
    {RETROK_PAGEDOWN, "PageDown"},
    {RETROK_INSERT, "Insert"},
    {RETROK_DELETE, "Delete"},
    {RETROK_F11, "F11"},
    {RETROK_F12, "F12"},
    {RETROK_OEM_102, "IntlBackslash"},
}};

constexpr bool every_position_known() {
    for (const auto& [keycode, code] : positions)
        if (!scan_for_code(code)) return false;
    return true;
}
static_assert(every_position_known(), "a name the PC's key-position table lacks");

std::optional<std::uint8_t> scan_for_keycode(unsigned keycode) {
    for (const auto& [k, code] : positions)
        if (k == keycode) return scan_for_code(code);
    return std::nullopt;
}

void plain_to_xrgb(std::span<const std::uint8_t, framebuffer_size> pixels,
                   const std::array<std::uint32_t, 256>& table,
                   std::span<std::uint32_t, framebuffer_size> out) {
    for (std::size_t i = 0; i < framebuffer_size; ++i) out[i] = table[pixels[i]];
}

#if defined(__x86_64__)
// Each of the three colour bytes has its own 256-byte table in four
// registers; two two-register permutes look up 64 indices in the lower and
// upper halves and bit 7 picks between them. Unpacking B with G and R with
// zero, then the words, interleaves them into XRGB words, lane by lane: the
// indices' 4-byte groups are transposed first so that the words leave in
// order.
[[gnu::target("avx512f,avx512bw,avx512vbmi")]] void
vbmi_to_xrgb(std::span<const std::uint8_t, framebuffer_size> pixels,
             const std::array<std::uint32_t, 256>& table,
             std::span<std::uint32_t, framebuffer_size> out) {
    static_assert(framebuffer_size % 64 == 0);
    alignas(64) std::array<std::array<std::uint8_t, 256>, 3> planes;
    for (std::size_t q = 0; q < 16; ++q) {
        const __m512i words = _mm512_loadu_si512(table.data() + 16 * q);
        for (std::size_t c = 0; c < 3; ++c)
            _mm_store_si128(reinterpret_cast<__m128i*>(planes[c].data() + 16 * q),
                            _mm512_cvtepi32_epi8(_mm512_srli_epi32(words, 8 * unsigned(c))));
    }
    __m512i quarters[3][4]; // not std::array, which drops the vector type's attributes
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t q = 0; q < 4; ++q)
            quarters[c][q] = _mm512_load_si512(planes[c].data() + 64 * q);
    const __m512i transpose =
        _mm512_setr_epi32(0, 4, 8, 12, 1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15);
    const __m512i zero = _mm512_setzero_si512();
    for (std::size_t i = 0; i < framebuffer_size; i += 64) {
        const __m512i index =
            _mm512_permutexvar_epi32(transpose, _mm512_loadu_si512(pixels.data() + i));
        const __mmask64 upper = _mm512_movepi8_mask(index);
        __m512i bytes[3];
        for (std::size_t c = 0; c < 3; ++c)
            bytes[c] = _mm512_mask_blend_epi8(
                upper, _mm512_permutex2var_epi8(quarters[c][0], index, quarters[c][1]),
                _mm512_permutex2var_epi8(quarters[c][2], index, quarters[c][3]));
        const __m512i bg_low = _mm512_unpacklo_epi8(bytes[0], bytes[1]);
        const __m512i bg_high = _mm512_unpackhi_epi8(bytes[0], bytes[1]);
        const __m512i r_low = _mm512_unpacklo_epi8(bytes[2], zero);
        const __m512i r_high = _mm512_unpackhi_epi8(bytes[2], zero);
        std::uint32_t* to = out.data() + i;
        _mm512_storeu_si512(to, _mm512_unpacklo_epi16(bg_low, r_low));
        _mm512_storeu_si512(to + 16, _mm512_unpackhi_epi16(bg_low, r_low));
        _mm512_storeu_si512(to + 32, _mm512_unpacklo_epi16(bg_high, r_high));
        _mm512_storeu_si512(to + 48, _mm512_unpackhi_epi16(bg_high, r_high));
    }
}

bool processor_has_vbmi() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vbmi");
}
#else
bool processor_has_vbmi() {
    return false;
}
#endif

const XrgbVariant fastest_xrgb =
    processor_has_vbmi() ? XrgbVariant::avx512_vbmi : XrgbVariant::plain;

struct KeyEvent {
    unsigned keycode;
    std::uint16_t modifiers;
};
// The picture the front end is handed, and the keys its callback typed
// (presses only; a 33rd waiting before the program polls is dropped).
struct LibretroDisplayState {
    std::array<std::uint32_t, framebuffer_size> frame{};
    std::mutex queue_lock;
    std::array<KeyEvent, 32> queue{};
    std::size_t queued = 0;
};

LibretroDisplayState shown;

void forget_keys() {
    std::lock_guard lock(shown.queue_lock);
    shown.queued = 0;
}

class LibretroDisplay final : public Display {
  public:
    LibretroDisplay() { forget_keys(); }

    // The table is built again only when the palette changed.
    void present(const Picture& picture) override {
        if (!table_built_ ||
            std::memcmp(picture.palette.data(), palette_.data(), sizeof palette_) != 0) {
            palette_ = picture.palette;
            table_built_ = true;
            const auto rgb = palette_rgb8(palette_);
            for (std::size_t i = 0; i < xrgb_.size(); ++i)
                xrgb_[i] = std::uint32_t{rgb[i].r} << 16 | std::uint32_t{rgb[i].g} << 8 | rgb[i].b;
        }
        indices_to_xrgb(fastest_xrgb, picture.pixels, xrgb_, shown.frame);
    }

    void poll() override {
        std::array<KeyEvent, shown.queue.size()> taken;
        std::size_t n = 0;
        {
            std::lock_guard lock(shown.queue_lock);
            n = shown.queued;
            std::copy_n(shown.queue.begin(), n, taken.begin());
            shown.queued = 0;
        }
        for (std::size_t i = 0; i < n; ++i) {
            const KeyAction action = libretro_key_action(taken[i].keycode, taken[i].modifiers);
            if (action.kind == KeyAction::Kind::ctrl_break)
                type_ctrl_break();
            else if (action.kind == KeyAction::Kind::pause)
                press_pause();
            else if (action.kind == KeyAction::Kind::press)
                press_key(action.scan, action.shift, action.ctrl, action.caps);
        }
    }

  private:
    Palette palette_{};
    bool table_built_ = false;
    std::array<std::uint32_t, 256> xrgb_{};
};

} // namespace

bool xrgb_variant_runs(XrgbVariant variant) {
    return variant == XrgbVariant::plain || processor_has_vbmi();
}

void indices_to_xrgb(XrgbVariant variant, std::span<const std::uint8_t, framebuffer_size> pixels,
                     const std::array<std::uint32_t, 256>& table,
                     std::span<std::uint32_t, framebuffer_size> out) {
#if defined(__x86_64__)
    if (variant == XrgbVariant::avx512_vbmi) return vbmi_to_xrgb(pixels, table, out);
#endif
    plain_to_xrgb(pixels, table, out);
}

std::span<const std::uint32_t, framebuffer_size> libretro_frame() {
    return shown.frame;
}

void clear_libretro_frame() {
    shown.frame.fill(0);
}

void libretro_key_event(bool down, unsigned keycode, std::uint16_t modifiers) {
    if (!down) return;
    std::lock_guard lock(shown.queue_lock);
    if (shown.queued < shown.queue.size()) shown.queue[shown.queued++] = {keycode, modifiers};
}

KeyAction libretro_key_action(unsigned keycode, std::uint16_t modifiers) {
    const bool ctrl = (modifiers & RETROKMOD_CTRL) != 0;
    // Ctrl+Pause is Ctrl-Break, as is Ctrl+Scroll Lock and the Break key
    // some layouts give Ctrl+Pause.
    if (keycode == RETROK_BREAK ||
        (ctrl && (keycode == RETROK_PAUSE || keycode == RETROK_SCROLLOCK)))
        return {KeyAction::Kind::ctrl_break};
    if (keycode == RETROK_PAUSE) return {KeyAction::Kind::pause};
    const auto scan = scan_for_keycode(keycode);
    if (!scan) return {};
    return {KeyAction::Kind::press, *scan, (modifiers & RETROKMOD_SHIFT) != 0, ctrl,
            (modifiers & RETROKMOD_CAPSLOCK) != 0};
}

std::unique_ptr<Display> open_libretro_display() {
    return std::make_unique<LibretroDisplay>();
}

} // namespace pc
