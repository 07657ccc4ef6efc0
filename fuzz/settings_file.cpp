// The settings file against a reader written here from its documentation
// (docs/install.md, "The settings file"): the same lines taken, the same
// values given, and a refusal exactly where the documented reader refuses,
// naming the file and that line on one line a terminal shows as it is. The
// values themselves are the settings' parsers' to judge (the settings
// target checks those against their grammars); here, the file's lines.
#include "fuzz.h"

#include "settings.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>

namespace fuzz {

namespace {

namespace fs = std::filesystem;

// The README's table of settings, in its order; the two that are paths.
constexpr std::array<std::string_view, 12> names{
    "VGA_DISPLAY", "VGA_TERMINAL",       "VGA_PACE",    "VGA_KEYS",
    "VGA_CLOCK",   "VGA_RECORD",         "VGA_SCALE",   "VGA_FULLSCREEN",
    "VGA_STATS",   "VGA_SCREENSHOT_DIR", "VGA_CAPTURE", "VGA_DEV_MEMORY"};
bool is_path(std::string_view name) {
    return name == "VGA_RECORD" || name == "VGA_SCREENSHOT_DIR";
}

struct Folders {
    fs::path home, file;
} folders;

// What the documented reader makes of `text`: each setting's value (empty:
// none), or the number of the line it refuses.
struct Reading {
    std::array<std::string, names.size()> values;
    std::optional<std::size_t> refused_line;
};

Reading read_as_documented(std::string_view text, const std::string& home) {
    Reading r;
    std::size_t number = 0;
    const auto refuse = [&] {
        r.refused_line = number;
        return r;
    };
    std::size_t start = 0;
    while (start < text.size()) {
        // One line a "\n"; the last may have none.
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        // A CR at its end and its leading blanks are no part of it.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        // Blank lines and comments are left out.
        if (line.empty() || line.front() == '#') continue;
        // VGA_NAME=value: the name up to the first "=", a known one; the
        // value the rest, with no NUL in it.
        const std::size_t equals = line.find('=');
        std::size_t which = names.size();
        if (equals != std::string_view::npos)
            for (std::size_t i = 0; i < names.size(); ++i)
                if (line.substr(0, equals) == names[i]) which = i;
        if (which == names.size()) return refuse();
        std::string value(line.substr(equals + 1));
        if (value.find('\0') != std::string::npos) return refuse();
        // A relative path is the home folder's.
        if (is_path(names[which]) && !value.empty() && value.front() != '/')
            value = home + "/" + value;
        // A value its setting refuses, even one the environment overrides.
        pc::Settings scratch;
        if (!value.empty() && !pc::find_setting(names[which])->parse(value, scratch))
            return refuse();
        // A later line wins; an empty value is no value.
        r.values[which] = value;
    }
    return r;
}

// Shown as it is by a terminal: no C0 or C1 control, no DEL.
bool one_plain_line(std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const auto b = static_cast<unsigned char>(s[i]);
        if (b < 0x20 || b == 0x7F) return false;
        if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) < 0xA0)
            return false;
    }
    return true;
}

} // namespace

void init() {
    // In memory where there is a file system there: each input is a file
    // written, which on a disk costs forty times the reading.
    std::error_code ec;
    const fs::path base = fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0
                              ? fs::path("/dev/shm")
                              : fs::temp_directory_path();
    folders.home = base / ("mode13-fuzz-settings-" + std::to_string(::getpid()));
    fs::create_directories(folders.home / "config" / "mode13");
    fs::create_directories(folders.home / "shots");
    folders.file = folders.home / "config" / "mode13" / "settings";
    ::setenv("HOME", folders.home.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (folders.home / "config").c_str(), 1);
    for (std::string_view name : names) ::unsetenv(std::string(name).c_str());
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(folders.home, ec);
    });
}

std::vector<std::vector<std::uint8_t>> seeds() {
    const std::string_view texts[] = {
        "# my mode13\nVGA_SCALE=integer\nVGA_STATS=1\nVGA_SCREENSHOT_DIR=Pictures/mode13\n",
        " \tVGA_DISPLAY=none\r\nVGA_DISPLAY=\r\n#\n\n",
        "VGA_RECORD=out/\nVGA_KEYS=3:=,4:x\nVGA_SCREENSHOT_DIR=shots\n",
        std::string_view("VGA_RECORD=rec.gif\0/\n", 21),
        "VGA_SCALE sharp\n",
        "VGA_SCALLE=sharp",
        "VGA_CLOCK=12:00:00.00\nVGA_PACE=fast\n",
        "\xef\xbb\xbfVGA_STATS=1\n",
        "VGA_CAPTURE=webm\rVGA_STATS=1\n",
    };
    std::vector<std::vector<std::uint8_t>> out;
    for (std::string_view t : texts) out.emplace_back(t.begin(), t.end());
    return out;
}

} // namespace fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace fuzz;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        std::ofstream out(folders.file, std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    check(pc::settings_table.size() == names.size(), "the table has the README's settings");
    for (std::size_t i = 0; i < names.size(); ++i)
        check(pc::settings_table[i].name == names[i], "the table's names are the README's");

    pc::SettingValues values;
    const pc::Outcome<> read = pc::setting_values(values);
    const std::string message = read ? "" : read.reason();
    const Reading expected = read_as_documented(text, folders.home.string());
    if (expected.refused_line) {
        const std::string where =
            folders.file.string() + ":" + std::to_string(*expected.refused_line) + ": ";
        check(message.starts_with(where), "refused, naming the file and the line");
        check(one_plain_line(message), "a refusal a terminal shows as it is, on one line");
        check(message.size() <= 400 + where.size() + 16 * 11, "a refusal is kept short");
    } else {
        check(bool(read), "taken as documented");
        for (std::size_t i = 0; i < names.size(); ++i)
            check(values[i] == expected.values[i], "each value as documented");
    }
    return 0;
}
