// Every setting's parser against its grammar written out here: a value is
// accepted exactly when the grammar takes it, and a refusal is one line
// that names the variable, shows no byte a terminal would act on and stays
// short whatever the value's length.
#include "fuzz.h"

#include "escaped.h"
#include "settings.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <filesystem>
#include <string>

namespace fuzz {

namespace {

// Well-formed UTF-8 (the Unicode standard's table of byte sequences) of
// characters a terminal shows: no C0, DEL or C1 control, no line or
// paragraph separator, no bidirectional override.
bool printable_utf8(std::string_view s) {
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    while (i < s.size()) {
        const unsigned char b = at(i);
        std::size_t n = 0;
        char32_t c = 0;
        // Bounds for the second byte alone; four lead bytes narrow them below, and later bytes
        // take the full 80..BF.
        unsigned char low = 0x80, high = 0xBF;
        if (b < 0x80) {
            n = 1, c = b;
        } else if (b >= 0xC2 && b <= 0xDF) {
            n = 2, c = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            n = 3, c = b & 0x0F;
            // E0 followed by less than A0 would be an overlong form, and ED followed by more than
            // 9F a surrogate.
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            n = 4, c = b & 0x07;
            // F0 followed by less than 90 is overlong; F4 followed by more than 8F lies past
            // U+10FFFF.
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            // Left here are stray continuation bytes, C0 and C1, which could only start overlong
            // forms, and F5 upwards.
            return false;
        }
        // This must come before the loop, which reads up to n - 1 bytes past i.
        if (i + n > s.size()) return false;
        for (std::size_t k = 1; k < n; ++k) {
            const unsigned char lo = k == 1 ? low : 0x80, hi = k == 1 ? high : 0xBF;
            if (at(i + k) < lo || at(i + k) > hi) return false;
            // Each byte adds six bits: E2 80 A8 goes from 2 to 0x80 to 0x2028, a line separator,
            // which the test below refuses.
            c = c << 6 | (at(i + k) & 0x3F);
        }
        // A newline is below 0x20, so text that passes is also a single line.
        if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0x2028 && c <= 0x202E) ||
            (c >= 0x2066 && c <= 0x2069))
            return false;
        i += n;
    }
    return true;
}

bool digits(std::string_view s) {
    return !s.empty() &&
           std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool two_digits_at_most(std::string_view s, int max) {
    // The order matters: the size makes s[1] valid, and the digit test makes the subtraction give
    // 0 to 9.
    return s.size() == 2 && digits(s) && (s[0] - '0') * 10 + (s[1] - '0') <= max;
}

// HH:MM:SS.hh, 00..23, 00..59, 00..59, 00..99.
bool clock_grammar(std::string_view v) {
    // The length comes first so that the indices and the substr calls stay in range. "23:59:59.99"
    // passes; "24:00:00.00" fails on the hour.
    return v.size() == 11 && v[2] == ':' && v[5] == ':' && v[8] == '.' &&
           two_digits_at_most(v.substr(0, 2), 23) && two_digits_at_most(v.substr(3, 2), 59) &&
           two_digits_at_most(v.substr(6, 2), 59) && two_digits_at_most(v.substr(9, 2), 99);
}

// The key names the README lists (CtrlBreak and Pause among them), and one
// printable character.
bool key_name(std::string_view name) {
    // Names match in exact letter case. "Comma" has a name because a comma itself ends the item in
    // keys_grammar.
    static const std::array<std::string_view, 28> names{
        "Esc", "Enter", "Space", "Tab", "Backspace", "Up",  "Down", "Left", "Right", "Home",
        "End", "PgUp",  "PgDn",  "Ins", "Del",       "F1",  "F2",   "F3",   "F4",    "F5",
        "F6",  "F7",    "F8",    "F9",  "F10",       "F11", "F12",  "Comma"};
    if (name == "CtrlBreak" || name == "Pause") return true;
    if (std::find(names.begin(), names.end(), name) != names.end()) return true;
    // Space is left out here and goes by its name. Bytes from 0x80 up fail whether char is signed
    // or not, and an empty name fails on the size.
    return name.size() == 1 && name[0] > ' ' && name[0] < 0x7F;
}

// N:KEY[,N:KEY...], N a decimal retrace number that fits in 32 bits.
bool keys_grammar(std::string_view v, std::size_t& items) {
    // The count grows item by item, so it stands for the whole value only when the result is true.
    items = 0;
    for (std::size_t start = 0;;) {
        const std::size_t comma = v.find(',', start);
        const std::string_view item = v.substr(
            start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        // The first colon splits the item, so "1::" is retrace 1 with the colon key.
        const std::size_t colon = item.find(':');
        if (colon == std::string_view::npos) return false;
        std::string_view n = item.substr(0, colon);
        if (!digits(n)) return false;
        while (n.size() > 1 && n[0] == '0') n.remove_prefix(1);
        // With the leading zeros gone, two ten-digit strings compare as text in the same order as
        // their numbers: "4294967295" passes, "4294967296" does not. No conversion means no
        // overflow.
        if (n.size() > 10 || (n.size() == 10 && n > "4294967295")) return false;
        if (!key_name(item.substr(colon + 1))) return false;
        ++items;
        if (comma == std::string_view::npos) return true;
        // After a trailing comma, start equals the size, and the empty item left has no colon, so
        // the value is refused. An empty value goes the same way.
        start = comma + 1;
    }
}

// A folder (ending in / or one that exists), or a file ending in .gif,
// .mkv, .mp4 or .webm in any letter case, with a name before it.
bool record_grammar(std::string_view v) {
    // n must not exceed the size of v, or the subtraction wraps; the loop below tests the size
    // first. The cast to unsigned char is needed because tolower is undefined for negative values
    // other than EOF.
    const auto lower_tail = [&](std::size_t n) {
        std::string tail(v.substr(v.size() - n));
        for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return tail;
    };
    std::error_code ec;
    // The result depends on the file system at the time of the run. With ec a failed lookup does
    // not throw and counts as no folder.
    if (v.ends_with('/') || std::filesystem::is_directory(std::string(v), ec)) return true;
    // The strict comparison asks for a name before the ending: ".gif" alone is refused, "a.gif"
    // taken.
    for (const std::string_view ending : {".gif", ".mkv", ".mp4", ".webm"})
        if (v.size() > ending.size() && lower_tail(ending.size()) == ending) return true;
    return false;
}

// A count of MiB from 16 to 1048576: decimal digits, leading zeros allowed.
bool mib_grammar(std::string_view value) {
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    std::uint64_t n = 0;
    for (char c : value) {
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
        // Stopping at each digit keeps n small however long the value is, so it cannot wrap back
        // into range. Leading zeros leave n at 0 and cost nothing.
        if (n > 1048576) return false;
    }
    return n >= 16;
}

} // namespace

void init() {}

std::vector<std::vector<std::uint8_t>> seeds() {
    // The number becomes the seed's first byte, which the target uses as an index into
    // settings_table, so these pairs depend on the table's order. Refused values are mixed in to
    // reach the messages.
    const std::pair<std::uint8_t, std::string_view> values[] = {
        {0, "window"},
        {0, "terminal"},
        {0, "\x1b]0;x\x07"},
        {1, "sixel"},
        {1, "Kitty"},
        {2, "real"},
        {2, "none"},
        {3, "5:x,0:Esc"},
        {3, "3:CtrlBreak,9:F12,1::"},
        {3, "4294967295:a"},
        {4, "12:34:56.78"},
        {4, "23:59:59.99"},
        {5, "out/"},
        {5, "run.GIF"},
        {5, "a.webm"},
        {5, "a\nb.avi"},
        {6, "sharp"},
        {6, "Integer"},
        {7, "1"},
        {8, "0"},
        {8, "yes"},
        {9, "/tmp"},
        {9, "/no/such\x1b"},
        {3, "2:Pause,4:x"},
        {6, "crt"},
        {10, "webm"},
        {10, "MP4"},
    };
    std::vector<std::vector<std::uint8_t>> out;
    for (auto [which, value] : values) {
        std::vector<std::uint8_t> seed{which};
        seed.insert(seed.end(), value.begin(), value.end());
        out.push_back(seed);
    }
    return out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    Input in({data, size});
    // The remainder lets any first byte pick a setting; an empty value is possible too.
    const pc::Setting& variable = pc::settings_table[in.byte() % pc::settings_table.size()];
    const auto rest = in.rest();
    // A view into the input itself: it may hold NUL or any other byte and has no terminator.
    const std::string_view value(reinterpret_cast<const char*>(rest.data()), rest.size());

    pc::Settings settings;
    const pc::Outcome<> parsed = variable.parse(value, settings);
    const std::string message = parsed ? "" : parsed.reason();
    std::size_t items = 0;
    bool accepted_by_grammar = false;
    if (variable.name == "VGA_DISPLAY")
        accepted_by_grammar = value == "window" || value == "terminal" || value == "none";
    else if (variable.name == "VGA_TERMINAL")
        accepted_by_grammar = value == "sixel" || value == "kitty" || value == "blocks";
    else if (variable.name == "VGA_PACE")
        accepted_by_grammar = value == "real" || value == "none";
    else if (variable.name == "VGA_KEYS")
        accepted_by_grammar = keys_grammar(value, items);
    else if (variable.name == "VGA_CLOCK")
        accepted_by_grammar = clock_grammar(value);
    else if (variable.name == "VGA_RECORD")
        accepted_by_grammar = record_grammar(value);
    else if (variable.name == "VGA_SCALE")
        accepted_by_grammar =
            value == "sharp" || value == "integer" || value == "nearest" || value == "crt";
    else if (variable.name == "VGA_DEV_MEMORY")
        accepted_by_grammar = value == "none" || mib_grammar(value);
    else if (variable.name == "VGA_CAPTURE")
        accepted_by_grammar = value == "mp4" || value == "mkv" || value == "webm" || value == "gif";
    else if (variable.name == "VGA_FULLSCREEN" || variable.name == "VGA_STATS")
        accepted_by_grammar = value == "0" || value == "1";
    else if (variable.name == "VGA_SCREENSHOT_DIR") {
        // A folder, or nothing yet: the first screenshot makes it.
        std::error_code ec;
        // If the lookup fails, both calls return false and the path counts as not there, so it is
        // accepted. An existing regular file is refused.
        accepted_by_grammar = std::filesystem::is_directory(std::string(value), ec) ||
                              !std::filesystem::exists(std::string(value), ec);
    } else {
        // A setting added to the table needs a branch above, or the first input that picks it
        // fails here.
        check(false, "a setting with no grammar here");
    }
    // This works both ways: a bad value taken and a good value refused are both findings.
    check(bool(parsed) == accepted_by_grammar, "accepted or refused against the grammar");

    if (!parsed) {
        check(message.starts_with(std::string(variable.name) + ": "), "names the variable");
        check(printable_utf8(message), "a refusal shows a byte a terminal acts on");
        check(message.size() <= 400, "a refusal is not kept short");
    } else if (variable.name == "VGA_KEYS") {
        // Items are counted with repeats, so "1:a,1:a" must give two keys.
        check(settings.keys.size() == items, "one scripted key an item");
        // The value may list retraces in any order: "5:x,0:Esc" must come out with 0 first. Equal
        // retraces may stand side by side.
        check(std::is_sorted(settings.keys.begin(), settings.keys.end(),
                             [](const auto& a, const auto& b) { return a.retrace < b.retrace; }),
              "keys in retrace order");
    }

    const std::string shown = pc::escaped(value);
    check(printable_utf8(shown), "escaped() leaves a byte a terminal acts on");
    // Checked for accepted and refused values alike. Printable text must come back unchanged, so
    // escaping cannot pass by altering everything.
    if (printable_utf8(value)) check(shown == value, "escaped() changes printable text");
    return 0;
}
