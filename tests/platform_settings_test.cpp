/*
 * Checks how settings are read from text, from the environment and from the settings file, how
 * refusals are worded, and that the documents list the same settings as the table. Single parsers
 * are called with a value and a Settings to fill; test::said gives the refusal as text, empty on
 * success. The file tests go through read_settings, with a temporary home whose path is in the
 * environment. As the environment belongs to the whole process, their fixture saves and restores
 * the variables it changes.
 */
#include "escaped.h"
#include "files.h"
#include "said.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using pc::Settings;

// The message must start with the variable's name and, except for key scripts, contain the value.
struct Rejected {
    std::string_view variable;
    std::string_view value;
};

// Many of these lie just outside what is taken: 24:00:00.00 is one step past the last time of day,
// and 15 and 1048577 are one below and one above the range for memory. Others differ from a good
// value only in case, such as NONE and Sixel.
TEST(Settings, MalformedValuesAreRejectedWithTheVariableNamed) {
    const Rejected cases[] = {
        {"VGA_DISPLAY", "windows"},
        {"VGA_DISPLAY", "NONE"},
        {"VGA_PACE", "fast"},
        {"VGA_KEYS", "5x"},
        {"VGA_KEYS", ":x"},
        {"VGA_KEYS", "5:"},
        {"VGA_KEYS", "5:Escape"},
        {"VGA_KEYS", "5:x,"},
        {"VGA_KEYS", "-1:x"},
        {"VGA_KEYS", "99999999999:x"},
        {"VGA_KEYS", "5:xy"},
        {"VGA_CLOCK", "12:00:00"},
        {"VGA_CLOCK", "24:00:00.00"},
        {"VGA_CLOCK", "12:60:00.00"},
        {"VGA_CLOCK", "1:00:00.000"},
        {"VGA_CLOCK", "12-00-00.00"},
        {"VGA_RECORD", "frames"},
        {"VGA_RECORD", "movie.avi"},
        {"VGA_RECORD", ".mkv"},
        {"VGA_RECORD", "movie.mp4.part"},
        {"VGA_TERMINAL", "Sixel"},
        {"VGA_TERMINAL", "iterm"},
        {"VGA_TERMINAL", "auto"},
        {"VGA_SCALE", "Sharp"},
        {"VGA_SCALE", "smooth"},
        {"VGA_FULLSCREEN", "yes"},
        {"VGA_FULLSCREEN", "2"},
        {"VGA_STATS", "true"},
        {"VGA_SCREENSHOT_DIR", "/dev/null"},
        {"VGA_KEYS", "5:pause"},
        {"VGA_CAPTURE", "MP4"},
        {"VGA_CAPTURE", ".mp4"},
        {"VGA_CAPTURE", "png"},
        {"VGA_DEV_MEMORY", "15"},
        {"VGA_DEV_MEMORY", "1048577"},
        {"VGA_DEV_MEMORY", "1G"},
        {"VGA_DEV_MEMORY", "-1"},
        {"VGA_DEV_MEMORY", "unlimited"},
    };
    for (auto [variable, value] : cases) {
        // Looking the parser up by name also proves that the variable has a row in the table.
        const pc::Setting* setting = pc::find_setting(variable);
        ASSERT_NE(setting, nullptr) << variable << " has no row";
        Settings s;
        std::string error = test::said(setting->parse(value, s));
        EXPECT_TRUE(error.starts_with(std::string(variable) + ": ")) << value << " -> " << error;
        // A message about a key script speaks of an item, which need not be the whole value, so
        // the whole is not searched for.
        if (variable != "VGA_KEYS") {
            EXPECT_NE(error.find(value), std::string::npos) << error;
        }
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(Escaped, ControlBytesAreWrittenOutAsHex) {
    // The length 9 is given because a string_view made from the literal alone would end at its
    // NUL. Literals such as "\xC2\x9B" and "2J" are split because a hex escape takes in all the
    // hex digits that follow, and 2 is one.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"fast", "fast"},
        {std::string_view("a\nb\x1B[2J\0c", 9), "a\\x0ab\\x1b[2J\\x00c"},
        {"\t\r\x7F\x1F ~", "\\x09\\x0d\\x7f\\x1f ~"},
        {"caf\xC3\xA9", "caf\xC3\xA9"}, // UTF-8 stays as it is
        {"cannot write 'a/b': No space left on device",
         "cannot write 'a/b': No space left on device"},
        // What a terminal would still act on, or cannot show: C1 controls in
        // UTF-8, a bidirectional override, stray and cut-off bytes.
        {"\xC2\x9B"
         "2J",
         "\\xc2\\x9b"
         "2J"},
        {"\xE2\x80\xAE"
         "ab",
         "\\xe2\\x80\\xae"
         "ab"},
        {"\xC3\xA1\xC3", "\xC3\xA1\\xc3"},
        {"\xFF", "\\xff"},
        // The bidirectional isolates U+2066..2069, the line and paragraph
        // separators, UTF-16 surrogates (never characters in UTF-8); the
        // characters just outside each range stay as they are.
        {"\xE2\x81\xA6", "\\xe2\\x81\\xa6"},
        {"\xE2\x81\xA7", "\\xe2\\x81\\xa7"},
        {"\xE2\x81\xA8", "\\xe2\\x81\\xa8"},
        {"\xE2\x81\xA9", "\\xe2\\x81\\xa9"},
        {"\xE2\x80\xA8\xE2\x80\xA9", "\\xe2\\x80\\xa8\\xe2\\x80\\xa9"},
        {"\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"\xED\xBF\xBF", "\\xed\\xbf\\xbf"},
        {"\xE2\x81\xA5\xE2\x81\xAA", "\xE2\x81\xA5\xE2\x81\xAA"},
        {"\xED\x9F\xBF\xEE\x80\x80", "\xED\x9F\xBF\xEE\x80\x80"},
    };
    // A character is kept or escaped as a whole: "\xC3\xA1\xC3" keeps its complete two-byte
    // character and shows only the cut-off third byte as hex.
    for (auto [text, shown] : cases) EXPECT_EQ(pc::escaped(text), shown) << shown;
}

// One refusal with its complete message, compared for equality, so a change of wording in a parser
// has to be made here too.
struct Shown {
    const char* what;
    pc::SettingParser parse;
    std::string value;
    std::string message;
};

// A refused value is shown so that the message stays one line and sends a
// terminal nothing it acts on: control bytes and what is not printable UTF-8
// as \xHH, a backslash doubled, a long value cut after 60 bytes.
TEST(Settings, RefusedValuesAreShownVisiblyAndShortened) {
    const std::string keys_tail = " names no key (items are N:KEY, separated by commas)";
    // Two bytes of "5:" and 130,000 of x make the 130002 the message reports. Of these it shows
    // 60: the "5:" and 58 x.
    const std::string long_item = "5:" + std::string(130'000, 'x');
    // A file where a folder is asked for, its name ending in a CR.
    const std::string not_folder = std::filesystem::temp_directory_path().string() + "/mode13-" +
                                   std::to_string(::getpid()) + "-file\r";
    // The file must exist and be a plain file: a folder that is not there yet would be accepted,
    // and nothing would be refused.
    test::write_file(not_folder, std::span<const std::uint8_t>());
    // The 60 bytes are counted in the source and never split a character. "1:" and 57 y make 59
    // bytes, so the two-byte character after them crosses the limit, is kept whole, and only the z
    // is cut: 61 of 62 bytes shown.
    const Shown cases[] = {
        {"newline", pc::parse_display, "a\nb",
         "VGA_DISPLAY: 'a\\x0ab' is not one of window, terminal, none"},
        {"title sequence", pc::parse_display, "\x1b]0;x\x07",
         "VGA_DISPLAY: '\\x1b]0;x\\x07' is not one of window, terminal, none"},
        {"carriage return and tab", pc::parse_pace, "\rreal\t",
         "VGA_PACE: '\\x0dreal\\x09' is not one of real, none"},
        {"DEL", pc::parse_pace, "x\x7f", "VGA_PACE: 'x\\x7f' is not one of real, none"},
        {"backslash", pc::parse_pace, "a\\x07", "VGA_PACE: 'a\\\\x07' is not one of real, none"},
        {"printable UTF-8 kept", pc::parse_display, "fen\xc3\xaatre",
         "VGA_DISPLAY: 'fen\xc3\xaatre' is not one of window, terminal, none"},
        {"C1 control CSI in UTF-8", pc::parse_display,
         "\xc2\x9b"
         "2J",
         "VGA_DISPLAY: '\\xc2\\x9b"
         "2J' is not one of window, terminal, none"},
        {"bidirectional override", pc::parse_display,
         "\xe2\x80\xae"
         "ab",
         "VGA_DISPLAY: '\\xe2\\x80\\xae"
         "ab' is not one of window, terminal, none"},
        {"bidirectional isolate", pc::parse_display,
         "a\xe2\x81\xa6"
         "b",
         "VGA_DISPLAY: 'a\\xe2\\x81\\xa6b' is not one of window, terminal, none"},
        {"UTF-16 surrogate", pc::parse_pace, "\xed\xa0\x80real",
         "VGA_PACE: '\\xed\\xa0\\x80real' is not one of real, none"},
        {"stray and cut-off bytes", pc::parse_display, "\xff\xe2\x96",
         "VGA_DISPLAY: '\\xff\\xe2\\x96' is not one of window, terminal, none"},
        {"clock with a newline", pc::parse_clock, "12:00:00\n00",
         "VGA_CLOCK: '12:00:00\\x0a00' is not a time of day HH:MM:SS.hh"},
        {"130 kB key item", pc::parse_keys, long_item,
         "VGA_KEYS: '5:" + std::string(58, 'x') + "'... (130002 bytes)" + keys_tail},
        {"exactly 60 bytes, whole", pc::parse_keys, "1:" + std::string(58, 'y'),
         "VGA_KEYS: '1:" + std::string(58, 'y') + "'" + keys_tail},
        {"cut at a character's end", pc::parse_keys, "1:" + std::string(57, 'y') + "\xc3\xa9z",
         "VGA_KEYS: '1:" + std::string(57, 'y') + "\xc3\xa9'... (62 bytes)" + keys_tail},
        {"escapes count their source bytes", pc::parse_keys, "1:" + std::string(70, '\x1b'),
         "VGA_KEYS: '1:" +
             [] {
                 std::string e;
                 // Each ESC is one source byte but four characters on show, so 58 of the 70 fit
                 // after "1:" and the total reported is 72.
                 for (int i = 0; i < 58; ++i) e += "\\x1b";
                 return e;
             }() +
             "'... (72 bytes)" + keys_tail},
        {"record path", pc::parse_record, "out\n.avi",
         "VGA_RECORD: 'out\\x0a.avi' is neither a folder (ending in /) nor a .gif, .mkv, .mp4 or "
         ".webm file"},
        {"window scaling", pc::parse_scale, "\a",
         "VGA_SCALE: '\\x07' is not one of sharp, integer, nearest, crt"},
        {"screenshot folder", pc::parse_screenshot_dir, not_folder,
         "VGA_SCREENSHOT_DIR: '" + not_folder.substr(0, not_folder.size() - 1) +
             "\\x0d' is not a folder"},
        {"terminal kind", pc::parse_terminal, "\x1bP",
         "VGA_TERMINAL: '\\x1bP' is not one of sixel, kitty, blocks"},
    };
    for (const Shown& c : cases) {
        Settings s;
        EXPECT_EQ(test::said(c.parse(c.value, s)), c.message) << c.what;
    }
    // Removed only after the loop, because the parser looks at the file when its case runs.
    std::filesystem::remove(not_folder);
}

TEST(Settings, KeyScriptIsOrderedByRetraceKeepingTheOrderWithinOne) {
    Settings s;
    // Sorted by retrace this becomes a, CtrlBreak, Comma, F12, the colon and Esc. Items of one
    // retrace keep their written order, which a sort that is not stable could lose. In "3::" the
    // first colon ends the number and the second is the key.
    ASSERT_EQ(test::said(pc::parse_keys("9:Esc,0:a,3:Comma,0:CtrlBreak,3:F12,3::", s)), "");
    ASSERT_EQ(s.keys.size(), 6u);
    EXPECT_EQ(s.keys[0].retrace, 0u);
    EXPECT_EQ(s.keys[0].key, (pc::Key{0x1E, 'a'}));
    // Ctrl-Break is a kind of its own rather than a key with codes, so key is not compared here.
    EXPECT_EQ(s.keys[1].kind, pc::ScriptedKey::Kind::ctrl_break);
    EXPECT_EQ(s.keys[2].key, (pc::Key{0x33, ','}));
    EXPECT_EQ(s.keys[3].key, (pc::Key{0x86, 0}));
    EXPECT_EQ(s.keys[4].key, (pc::Key{0x27, ':'}));
    EXPECT_EQ(s.keys[5].retrace, 9u);
    EXPECT_EQ(s.keys[5].key, (pc::Key{0x01, 0x1B}));
}

TEST(Settings, GoodValues) {
    // One Settings is carried through the whole test. A default can therefore be checked only
    // before the parser that sets its field has run; moving such a check down would break it.
    Settings s;
    EXPECT_EQ(test::said(pc::parse_clock("23:59:59.99", s)), "");
    // clock is an optional, empty until a time is given, so it may be dereferenced only after the
    // successful parse above.
    EXPECT_EQ(s.clock->hours, 23);
    EXPECT_EQ(s.clock->hundredths, 99);
    EXPECT_EQ(test::said(pc::parse_record("out/", s)), "");
    EXPECT_EQ(s.record, pc::RecordKind::png_folder);
    const std::pair<const char*, pc::RecordKind> files[] = {
        {"run.GIF", pc::RecordKind::gif},
        {"a.mkv", pc::RecordKind::mkv},
        {"b.Mp4", pc::RecordKind::mp4},
        {"c.webm", pc::RecordKind::webm},
    };
    for (auto [name, kind] : files) {
        EXPECT_EQ(test::said(pc::parse_record(name, s)), "") << name;
        EXPECT_EQ(s.record, kind) << name;
        // The ending is matched in any case, but the path is stored as it was written.
        EXPECT_EQ(s.record_path, name);
    }
    EXPECT_EQ(test::said(pc::parse_pace("none", s)), "");
    EXPECT_EQ(s.pace, pc::Pace::none);
    EXPECT_EQ(test::said(pc::parse_display("window", s)), "");
    EXPECT_EQ(s.display, pc::DisplayKind::window);
    // No value chooses automatic: it is what remains while VGA_TERMINAL is unset, and "auto" is
    // among the refused values.
    EXPECT_EQ(s.terminal, pc::TerminalKind::automatic);
    const std::pair<std::string_view, pc::TerminalKind> terminals[] = {
        {"sixel", pc::TerminalKind::sixel},
        {"kitty", pc::TerminalKind::kitty},
        {"blocks", pc::TerminalKind::blocks}};
    for (auto [value, kind] : terminals) {
        EXPECT_EQ(test::said(pc::parse_terminal(value, s)), "");
        EXPECT_EQ(s.terminal, kind);
    }
    EXPECT_EQ(s.scale, pc::Scale::sharp) << "sharp unless VGA_SCALE says otherwise";
    EXPECT_EQ(test::said(pc::parse_scale("integer", s)), "");
    EXPECT_EQ(s.scale, pc::Scale::integer);
    EXPECT_EQ(test::said(pc::parse_scale("nearest", s)), "");
    EXPECT_EQ(s.scale, pc::Scale::nearest);
    EXPECT_EQ(test::said(pc::parse_scale("crt", s)), "");
    EXPECT_EQ(s.scale, pc::Scale::crt);
    EXPECT_EQ(test::said(pc::parse_scale("sharp", s)), "");
    EXPECT_EQ(s.scale, pc::Scale::sharp);
    // asked_capture supplies the default, so it is asked before the loop further down sets
    // capture.
    EXPECT_EQ(pc::asked_capture(s), pc::RecordKind::mp4) << "mp4 unless VGA_CAPTURE says otherwise";
    EXPECT_EQ(s.dev_memory_mib, 1024u) << "1 GiB unless VGA_DEV_MEMORY says otherwise";
    // 16 and 1048576 are the two ends of the range and are themselves accepted; "none" is stored
    // as 0.
    const std::pair<std::string_view, std::uint64_t> memories[] = {
        {"16", 16}, {"256", 256}, {"1048576", 1048576}, {"none", 0}};
    for (auto [value, mib] : memories) {
        EXPECT_EQ(test::said(pc::parse_dev_memory(value, s)), "") << value;
        EXPECT_EQ(s.dev_memory_mib, mib) << value;
    }
    const std::pair<std::string_view, pc::RecordKind> captures[] = {{"mkv", pc::RecordKind::mkv},
                                                                    {"webm", pc::RecordKind::webm},
                                                                    {"gif", pc::RecordKind::gif},
                                                                    {"mp4", pc::RecordKind::mp4}};
    for (auto [value, kind] : captures) {
        EXPECT_EQ(test::said(pc::parse_capture(value, s)), "");
        EXPECT_EQ(s.capture, kind);
        // capture_ending is the way back from a kind to its word, so both directions have to
        // agree.
        EXPECT_EQ(pc::capture_ending(kind), value);
    }
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(test::said(pc::parse_fullscreen("1", s)), "");
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(test::said(pc::parse_fullscreen("0", s)), "");
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(test::said(pc::parse_stats("1", s)), "");
    EXPECT_TRUE(s.stats);
    EXPECT_EQ(test::said(pc::parse_screenshot_dir("/", s)), "");
    EXPECT_EQ(s.screenshot_dir, "/");
    // The script sets the kind of each item: Pause is no key with codes, while x is an ordinary
    // one.
    EXPECT_EQ(test::said(pc::parse_keys("3:Pause,4:x", s)), "");
    EXPECT_EQ(s.keys[0].kind, pc::ScriptedKey::Kind::pause);
    EXPECT_EQ(s.keys[1].kind, pc::ScriptedKey::Kind::key);
}

TEST(Keys, NamesAndCharactersGiveUsLayoutCodes) {
    // A name stands for codes with or without a character: Up has 0, Esc has 0x1B. A shifted
    // character shares the scan code of its key, so x and X both have 0x2D.
    const std::pair<std::string_view, pc::Key> cases[] = {
        {"Esc", {0x01, 0x1B}}, {"Enter", {0x1C, 0x0D}},     {"Space", {0x39, ' '}},
        {"Tab", {0x0F, 0x09}}, {"Backspace", {0x0E, 0x08}}, {"Up", {0x48, 0}},
        {"Left", {0x4B, 0}},   {"Del", {0x53, 0}},          {"F1", {0x3B, 0}},
        {"F10", {0x44, 0}},    {"F11", {0x85, 0}},          {"x", {0x2D, 'x'}},
        {"X", {0x2D, 'X'}},    {"!", {0x02, '!'}},          {"?", {0x35, '?'}},
        {"~", {0x29, '~'}},
    };
    for (auto [name, key] : cases) EXPECT_EQ(pc::key_by_name(name), key) << name;
    // Names are matched with their case, and the space bar goes by its name only, not by the
    // character.
    EXPECT_FALSE(pc::key_by_name("esc"));
    EXPECT_FALSE(pc::key_by_name(" "));
    EXPECT_TRUE(pc::is_ctrl_break_name("CtrlBreak"));
    EXPECT_TRUE(pc::is_pause_name("Pause"));
    EXPECT_FALSE(pc::key_by_name("Pause")) << "Pause types no key";
}

std::string read_text(const std::filesystem::path& path) {
    // A file that cannot be opened gives an empty text, so the comparisons made with it fail
    // rather than the reading.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines between a Markdown heading and the next heading.
std::vector<std::string> section(const std::string& text, std::string_view heading) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        // Any line starting with # ends the section, a deeper heading included. The heading is
        // compared as a whole line, so the caller passes its marks too, as in "## Settings".
        if (line.starts_with("#")) {
            inside = line == heading;
            continue;
        }
        if (inside) lines.push_back(line);
    }
    return lines;
}

// The first cells of a Markdown table's rows, in backticks: "| `X` | ..." gives X.
std::vector<std::string> first_cells(const std::vector<std::string>& lines) {
    std::vector<std::string> cells;
    for (const std::string& line : lines) {
        if (!line.starts_with("| `")) continue;
        // Position 3 is just behind "| `", so the search finds the closing backtick. A row without
        // one is left out.
        const std::size_t end = line.find('`', 3);
        if (end != std::string::npos) cells.push_back(line.substr(3, end - 3));
    }
    return cells;
}

// The README's table of settings, the launchers' table of flags and the
// manual page's flags are the table's rows, each once, in its order.
TEST(SettingsTable, IsWhatTheReadmeTheFlagTableAndTheManualPageList) {
    // The source folder comes from the build as a macro, so the documents are found wherever the
    // test is run.
    const std::filesystem::path source = MODE13_SOURCE_DIR;
    std::vector<std::string> names, flags;
    for (const pc::Setting& setting : pc::settings_table) {
        names.emplace_back(setting.name);
        EXPECT_TRUE(setting.name.starts_with("VGA_")) << setting.name;
        EXPECT_FALSE(setting.description.empty()) << setting.name;
        EXPECT_EQ(setting.description.find('\n'), std::string_view::npos) << setting.name;
        // The launchers' usage gives it a line of 80 columns, after 22 of name.
        std::size_t columns = 0;
        // UTF-8 continuation bytes have 10 as their top bits and are not counted, so a character
        // of two bytes adds one column. This takes each character as one column wide.
        for (unsigned char c : setting.description) columns += (c & 0xC0) != 0x80;
        // The 22 columns of the name leave 80 - 22 = 58.
        EXPECT_LE(columns, 58u) << setting.name;
        if (!setting.flag.empty()) flags.emplace_back(setting.flag);
    }
    // Whole lists are compared, so a missing, extra, repeated or misplaced row fails, not just a
    // wrong name.
    EXPECT_EQ(first_cells(section(read_text(source / "README.md"), "## Settings")), names);
    // docs/install.md: | `--scale=MODE` | `VGA_SCALE=MODE` |, a switch's `VGA_STATS=1`.
    const auto rows = section(read_text(source / "docs/install.md"), "## The launcher");
    EXPECT_EQ(first_cells(rows), flags);
    const std::string man = read_text(source / "dist/mode13.1.in");
    for (const pc::Setting& setting : pc::settings_table) {
        if (setting.flag.empty()) continue;
        // An equals sign in the flag means that it takes a value; a flag without one is a switch
        // and stands for the setting's value 1.
        const std::size_t equals = setting.flag.find('=');
        const std::string name(setting.name);
        std::string in_table, in_man;
        // roff reads a plain - as a hyphen; \- gives the minus sign that a reader can copy as an
        // option.
        auto roff = [](std::string_view flag) {
            std::string out;
            for (char c : flag) out += c == '-' ? std::string("\\-") : std::string(1, c);
            return out;
        };
        if (equals == std::string_view::npos) {
            in_table = "| `" + std::string(setting.flag) + "` | `" + name + "=1` |";
            in_man = ".B " + roff(setting.flag) + "\n.BR " + name + " =1\n";
        } else {
            const std::string value(setting.flag.substr(equals + 1));
            std::string lower = value;
            for (char& c : lower)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            // For --scale=MODE the row is "| `--scale=MODE` | `VGA_SCALE=MODE` |", while the
            // manual page has the value in lower case and italics: ".BI \-\-scale= mode", then
            // ".BR VGA_SCALE = \fImode\fR". The spacing counts, since the texts are matched
            // literally.
            in_table = "| `" + std::string(setting.flag) + "` | `" + name + "=" + value + "` |";
            in_man = ".BI " + roff(setting.flag.substr(0, equals + 1)) + " " + lower + "\n.BR " +
                     name + " = \\fI" + lower + "\\fR\n";
        }
        // The row is looked up whole among the section's lines, but the manual page's two lines as
        // a piece of the full text.
        EXPECT_NE(std::find(rows.begin(), rows.end(), in_table), rows.end()) << in_table;
        EXPECT_NE(man.find(in_man), std::string::npos) << in_man;
    }
}

TEST(SettingsTable, RecordingFormatsServeBothRecordAndCapture) {
    // Each ending names the same kind both ways: as a file's ending in any
    // case for VGA_RECORD, and alone for VGA_CAPTURE.
    const std::pair<std::string_view, pc::RecordKind> formats[] = {
        {"gif", pc::RecordKind::gif},
        {"mkv", pc::RecordKind::mkv},
        {"mp4", pc::RecordKind::mp4},
        {"webm", pc::RecordKind::webm},
    };
    for (auto [ending, kind] : formats) {
        Settings s;
        ASSERT_EQ(test::said(pc::parse_capture(ending, s)), "") << ending;
        EXPECT_EQ(s.capture, kind) << ending;
        EXPECT_EQ(pc::capture_ending(kind), ending);
        std::string upper = "run." + std::string(ending);
        // toupper is undefined for negative values, which a plain char may hold, hence the step
        // through unsigned char.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        ASSERT_EQ(test::said(pc::parse_record(upper, s)), "") << upper;
        EXPECT_EQ(s.record, kind) << upper;
    }
    // png is refused here because a capture goes to one file; a PNG recording is a folder, which
    // VGA_RECORD asks for with a slash at the end.
    Settings s;
    EXPECT_EQ(test::said(pc::parse_capture("png", s)),
              "VGA_CAPTURE: 'png' is not one of gif, mkv, mp4, webm");
}

} // namespace

namespace settings_file {

namespace fs = std::filesystem;

// A home and a config folder of the test's own, the environment put back after.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only variables that are set are saved, and this has to come before the first setenv
        // below. One that is absent from saved was unset and has to end up unset.
        for (const char* name : saved_names)
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        // The process number keeps test processes running at the same time out of each other's
        // folders. What an earlier one with the same number may have left is deleted first.
        home = fs::temp_directory_path() / ("mode13-settings-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "config" / "mode13");
        fs::create_directories(home / "shots");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        // A value in the environment wins over the file, so these are removed for the file's lines
        // to show.
        for (const char* name : {"VGA_DISPLAY", "VGA_SCALE", "VGA_STATS", "VGA_CLOCK", "VGA_RECORD",
                                 "VGA_SCREENSHOT_DIR"})
            unsetenv(name);
    }
    void TearDown() override {
        // All names are unset before the saved ones are set again; otherwise a variable that a
        // test added would outlive it.
        for (const char* name : saved_names) unsetenv(name);
        for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(home);
    }
    // Replaces the whole file. The length comes from the view, so a text may hold NUL bytes, which
    // the tests below use.
    void write(std::string_view text) {
        test::write_file(
            file(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
    // The path that read_settings must come to by itself from XDG_CONFIG_HOME, and the start of
    // the refusals that concern this file.
    fs::path file() const { return home / "config" / "mode13" / "settings"; }

    static constexpr const char* saved_names[] = {"HOME",       "XDG_CONFIG_HOME",   "VGA_DISPLAY",
                                                  "VGA_SCALE",  "VGA_STATS",         "VGA_CLOCK",
                                                  "VGA_RECORD", "VGA_SCREENSHOT_DIR"};
    std::vector<std::pair<std::string, std::string>> saved;
    fs::path home;
};

TEST_F(SettingsFile, GivesWhatTheEnvironmentLeavesOut) {
    write("# my settings\n"
          "\n"
          "   \t\n"
          "  # indented comment\n"
          "VGA_SCALE=integer\n"
          "VGA_DISPLAY=window\r\n"
          "  VGA_STATS=1\n"
          "VGA_CLOCK=01:02:03.04\n"
          "VGA_SCREENSHOT_DIR=shots\n");
    // The file says window, so none can only have come from the environment. VGA_CLOCK, set but
    // empty, leaves the file's 01:02:03.04 in force.
    setenv("VGA_DISPLAY", "none", 1); // the environment wins
    setenv("VGA_CLOCK", "", 1);       // empty, as if not set
    Settings s;
    ASSERT_EQ(test::said(pc::read_settings(s)), "");
    EXPECT_EQ(s.scale, pc::Scale::integer);
    EXPECT_EQ(s.display, pc::DisplayKind::none);
    EXPECT_TRUE(s.stats);
    ASSERT_TRUE(s.clock.has_value());
    EXPECT_EQ(s.clock->seconds, 3);
    // A relative folder in the file is the home's, wherever the program runs.
    EXPECT_EQ(s.screenshot_dir, (home / "shots").string());
}

TEST_F(SettingsFile, AnAbsoluteConfigHomeOnlyElseTheHomesConfig) {
    fs::create_directories(home / ".config" / "mode13");
    const std::string_view text = "VGA_SCALE=nearest\n";
    test::write_file(home / ".config" / "mode13" / "settings",
                     std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    // An empty or a relative XDG_CONFIG_HOME counts as unset, and .config in the home is used.
    // "config" would name a folder relative to wherever the program runs.
    for (const char* config : {"", "config"}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        EXPECT_EQ(pc::settings_file_path(), (home / ".config/mode13/settings").string()) << config;
        Settings s;
        ASSERT_EQ(test::said(pc::read_settings(s)), "") << config;
        EXPECT_EQ(s.scale, pc::Scale::nearest) << config;
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    // With neither variable there is no place for a file: the path is empty, and reading settings
    // succeeds without one.
    EXPECT_EQ(pc::settings_file_path(), "");
    Settings s;
    EXPECT_EQ(test::said(pc::read_settings(s)), "");
}

TEST_F(SettingsFile, ABadLineNamesTheFileAndItsNumber) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"VGA_SCALE=sharp\n\nVGA_SCALE=blurry\n",
         ":3: VGA_SCALE: 'blurry' is not one of sharp, integer, nearest"},
        {"# x\nVGA_SCALE sharp\n", ":2: 'VGA_SCALE sharp' is not VGA_NAME=value"},
        {"VGA_SCALLE=sharp\n", ":1: 'VGA_SCALLE' is not a setting (VGA_DISPLAY, VGA_TERMINAL, "
                               "VGA_PACE, VGA_KEYS, VGA_CLOCK, VGA_RECORD, VGA_SCALE, "
                               "VGA_FULLSCREEN, VGA_STATS, VGA_SCREENSHOT_DIR, VGA_CAPTURE, "
                               "VGA_DEV_MEMORY)"},
        {"export VGA_STATS=1\n", ":1: 'export VGA_STATS' is not a setting"},
        {"VGA_STATS=\"1\"\n", ":1: VGA_STATS: '\"1\"' is not 0 or 1"},
        {"\n\x1b]0;x\x07=1", ":2: '\\x1b]0;x\\x07' is not a setting"},
        // Checked even where the environment has its own value.
        {"VGA_DISPLAY=windows\n",
         ":1: VGA_DISPLAY: 'windows' is not one of window, terminal, none"},
    };
    // The last case needs this: the environment's good value would be used, yet the bad line in
    // the file is still refused.
    setenv("VGA_DISPLAY", "none", 1);
    for (auto [text, message] : cases) {
        write(text);
        Settings s;
        const std::string error = test::said(pc::read_settings(s));
        // Only as much of the error as the expected text is long is compared, so a case may leave
        // out the end of a message, such as the last of the choices.
        EXPECT_EQ(error.substr(0, std::min(error.size(), file().string().size() + message.size())),
                  file().string() + std::string(message))
            << text;
    }
}

TEST_F(SettingsFile, OneThatCannotBeReadIsRefusedWithoutWaiting) {
    // Opening a pipe like this for reading normally waits until someone opens it for writing, and
    // nobody does here. The file's type therefore has to be found out without such a wait.
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    Settings s;
    ::alarm(10); // a wait for a writer ends the test, rather than hanging it
    EXPECT_EQ(test::said(pc::read_settings(s)), file().string() +
                                                    ": cannot read the settings file: not a "
                                                    "regular file");
    fs::remove(file());
    // A folder can be opened, so here it is the type and not a failed open that has to lead to the
    // refusal.
    fs::create_directory(file());
    EXPECT_EQ(test::said(pc::read_settings(s)), file().string() +
                                                    ": cannot read the settings file: not a "
                                                    "regular file");
    ::alarm(0);
}

// A file of 64 kB is read; one byte more is no settings file.
TEST_F(SettingsFile, SixtyFourKilobytesAndNotOneByteMore) {
    const std::string line = "VGA_STATS=1\n";
    // The setting's line has 12 bytes; the # and the last newline take 2 more, so 65536 - 14 =
    // 65522 x fill the rest.
    std::string text = line + "#" + std::string(64 * 1024 - line.size() - 2, 'x') + "\n";
    ASSERT_EQ(text.size(), 65536u);
    write(text);
    Settings s;
    EXPECT_EQ(test::said(pc::read_settings(s)), "");
    // Shows that the line was really taken from a file of the largest size, not just that no error
    // came.
    EXPECT_TRUE(s.stats);
    // One more newline makes 65537 bytes. It adds only an empty line, so the length alone can be
    // what is refused.
    write(text + "\n");
    EXPECT_EQ(test::said(pc::read_settings(s)),
              file().string() + ": cannot read the settings file: longer than 64 kB");
}

// A relative path in the file is the home folder's, for each setting that is
// a path; without a home there is nothing to take it from.
TEST_F(SettingsFile, RelativePathsAreTheHomeFoldersOrRefused) {
    write("VGA_RECORD=rec.gif\nVGA_SCREENSHOT_DIR=shots\n");
    Settings s;
    ASSERT_EQ(test::said(pc::read_settings(s)), "");
    EXPECT_EQ(s.record_path, home.string() + "/rec.gif");
    EXPECT_EQ(s.record, pc::RecordKind::gif);
    EXPECT_EQ(s.screenshot_dir, home.string() + "/shots");
    pc::SettingValues values;
    ASSERT_EQ(test::said(pc::setting_values(values)), "");
    // The values stand in the order of the settings table, counted from 0: VGA_RECORD is number 5
    // and VGA_SCREENSHOT_DIR number 9. A row added before them moves these numbers.
    EXPECT_EQ(values[5], home.string() + "/rec.gif");
    unsetenv("HOME");
    Settings t;
    EXPECT_EQ(test::said(pc::read_settings(t)),
              file().string() +
                  ":1: VGA_RECORD: 'rec.gif' is relative, and there is no HOME to take it from");
}

// The name ends at the first "=": the value may hold more.
TEST_F(SettingsFile, TheValueIsAllAfterTheFirstEquals) {
    fs::create_directories(home / "a" / "k=v");
    // Both values contain an equals sign of their own: a folder named k=v and the = key typed at
    // retrace 3. Splitting at the last one would spoil both names.
    write("VGA_SCREENSHOT_DIR=" + (home / "a" / "k=v").string() + "\nVGA_KEYS=3:=\n");
    Settings s;
    ASSERT_EQ(test::said(pc::read_settings(s)), "");
    EXPECT_EQ(s.screenshot_dir, (home / "a" / "k=v").string());
    ASSERT_EQ(s.keys.size(), 1u);
    EXPECT_EQ(s.keys[0].key.ch, '=');
}

// A NUL byte would cut the value short where it is used: the line is
// refused, naming where it is.
TEST_F(SettingsFile, ANulByteInAValueIsRefusedNamingTheLine) {
    // The lengths count the NUL: 4 bytes of comment line, 18 up to rec.gif, then NUL, slash and
    // newline make 25. That value ends in a slash, as a folder does, but used as a C string it
    // would be the file rec.gif.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {std::string_view("# x\nVGA_RECORD=rec.gif\0/\n", 25),
         ":2: VGA_RECORD: 'rec.gif\\x00/' holds a NUL byte"},
        {std::string_view("VGA_RECORD=out\0.gif\n", 20),
         ":1: VGA_RECORD: 'out\\x00.gif' holds a NUL byte"},
        {std::string_view("VGA_STATS=1\0\n", 13), ":1: VGA_STATS: '1\\x00' holds a NUL byte"},
    };
    for (auto [text, message] : cases) {
        write(text);
        Settings s;
        EXPECT_EQ(test::said(pc::read_settings(s)), file().string() + std::string(message));
    }
}

// Leading blanks and a CR at the end are no part of a line: an empty value
// after them is no value.
TEST_F(SettingsFile, AnIndentedOrCrlfLineIsTheSameLine) {
    write(" \tVGA_SCREENSHOT_DIR=shots\r\nVGA_STATS=1\r\n");
    Settings s;
    ASSERT_EQ(test::said(pc::read_settings(s)), "");
    EXPECT_EQ(s.screenshot_dir, (home / "shots").string());
    EXPECT_TRUE(s.stats);
    // Once the CR is dropped nothing is left after the equals sign. Kept, it would be a folder
    // name of one control character.
    write("VGA_SCREENSHOT_DIR=\r\n");
    pc::SettingValues values;
    ASSERT_EQ(test::said(pc::setting_values(values)), "");
    EXPECT_EQ(values[9], "");
}

// A folder that is not there yet is taken: the first screenshot makes it.
TEST_F(SettingsFile, AScreenshotFolderNotThereYetIsTaken) {
    // Neither Pictures nor the folder in it exists, so a path may lack more than its last part and
    // still be accepted.
    write("VGA_SCREENSHOT_DIR=Pictures/mode13\n");
    Settings s;
    ASSERT_EQ(test::said(pc::read_settings(s)), "");
    EXPECT_EQ(s.screenshot_dir, (home / "Pictures" / "mode13").string());
}

TEST_F(SettingsFile, TheZeroDeviceIsRefusedWithoutReadingIt) {
    // The link is followed, so what counts is the type of its target. A device is no regular file,
    // and /dev/zero never comes to an end when read.
    fs::create_symlink("/dev/zero", file());
    Settings s;
    ::alarm(10);
    EXPECT_EQ(test::said(pc::read_settings(s)), file().string() +
                                                    ": cannot read the settings file: not a "
                                                    "regular file");
    ::alarm(0);
}

} // namespace settings_file
