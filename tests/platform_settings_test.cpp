#include "files.h"
#include "settings.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using pc::Settings;

struct Rejected {
    std::string_view variable;
    std::string_view value;
};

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
        {"VGA_SCREENSHOT_DIR", "/no/such/folder"},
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
    using Parser = std::string (*)(std::string_view, Settings&);
    auto parser_for = [](std::string_view variable) -> Parser {
        if (variable == "VGA_DISPLAY") return pc::parse_display;
        if (variable == "VGA_PACE") return pc::parse_pace;
        if (variable == "VGA_TERMINAL") return pc::parse_terminal;
        if (variable == "VGA_KEYS") return pc::parse_keys;
        if (variable == "VGA_CLOCK") return pc::parse_clock;
        if (variable == "VGA_SCALE") return pc::parse_scale;
        if (variable == "VGA_FULLSCREEN") return pc::parse_fullscreen;
        if (variable == "VGA_STATS") return pc::parse_stats;
        if (variable == "VGA_SCREENSHOT_DIR") return pc::parse_screenshot_dir;
        if (variable == "VGA_CAPTURE") return pc::parse_capture;
        if (variable == "VGA_DEV_MEMORY") return pc::parse_dev_memory;
        return pc::parse_record;
    };
    for (auto [variable, value] : cases) {
        Settings s;
        std::string error = parser_for(variable)(value, s);
        EXPECT_TRUE(error.starts_with(std::string(variable) + ": ")) << value << " -> " << error;
        if (variable != "VGA_KEYS") {
            EXPECT_NE(error.find(value), std::string::npos) << error;
        }
        EXPECT_EQ(error.find('\n'), std::string::npos);
    }
}

TEST(Settings, ControlBytesArePrintedVisibly) {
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
    for (auto [text, shown] : cases) EXPECT_EQ(pc::visible(text), shown) << shown;
}

struct Shown {
    const char* what;
    std::string (*parse)(std::string_view, Settings&);
    std::string value;
    std::string message;
};

// A refused value is shown so that the message stays one line and sends a
// terminal nothing it acts on: control bytes and what is not printable UTF-8
// as \xHH, a backslash doubled, a long value cut after 60 bytes.
TEST(Settings, RefusedValuesAreShownVisiblyAndShortened) {
    const std::string keys_tail = " names no key (items are N:KEY, separated by commas)";
    const std::string long_item = "5:" + std::string(130'000, 'x');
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
                 for (int i = 0; i < 58; ++i) e += "\\x1b";
                 return e;
             }() +
             "'... (72 bytes)" + keys_tail},
        {"record path", pc::parse_record, "out\n.avi",
         "VGA_RECORD: 'out\\x0a.avi' is neither a folder (ending in /) nor a .gif, .mkv, .mp4 or "
         ".webm file"},
        {"window scaling", pc::parse_scale, "\a",
         "VGA_SCALE: '\\x07' is not one of sharp, integer, nearest, crt"},
        {"screenshot folder", pc::parse_screenshot_dir, "/none\r",
         "VGA_SCREENSHOT_DIR: '/none\\x0d' is not a folder"},
        {"terminal kind", pc::parse_terminal, "\x1bP",
         "VGA_TERMINAL: '\\x1bP' is not one of sixel, kitty, blocks"},
    };
    for (const Shown& c : cases) {
        Settings s;
        EXPECT_EQ(c.parse(c.value, s), c.message) << c.what;
    }
}

TEST(Settings, KeyScriptIsOrderedByRetraceKeepingTheOrderWithinOne) {
    Settings s;
    ASSERT_EQ(pc::parse_keys("9:Esc,0:a,3:Comma,0:CtrlBreak,3:F12,3::", s), "");
    ASSERT_EQ(s.keys.size(), 6u);
    EXPECT_EQ(s.keys[0].retrace, 0u);
    EXPECT_EQ(s.keys[0].key, (pc::Key{0x1E, 'a'}));
    EXPECT_EQ(s.keys[1].kind, pc::ScriptedKey::Kind::ctrl_break);
    EXPECT_EQ(s.keys[2].key, (pc::Key{0x33, ','}));
    EXPECT_EQ(s.keys[3].key, (pc::Key{0x86, 0}));
    EXPECT_EQ(s.keys[4].key, (pc::Key{0x27, ':'}));
    EXPECT_EQ(s.keys[5].retrace, 9u);
    EXPECT_EQ(s.keys[5].key, (pc::Key{0x01, 0x1B}));
}

TEST(Settings, GoodValues) {
    Settings s;
    EXPECT_EQ(pc::parse_clock("23:59:59.99", s), "");
    EXPECT_EQ(s.clock->hours, 23);
    EXPECT_EQ(s.clock->hundredths, 99);
    EXPECT_EQ(pc::parse_record("out/", s), "");
    EXPECT_EQ(s.record, pc::RecordKind::png_folder);
    const std::pair<const char*, pc::RecordKind> files[] = {
        {"run.GIF", pc::RecordKind::gif},
        {"a.mkv", pc::RecordKind::mkv},
        {"b.Mp4", pc::RecordKind::mp4},
        {"c.webm", pc::RecordKind::webm},
    };
    for (auto [name, kind] : files) {
        EXPECT_EQ(pc::parse_record(name, s), "") << name;
        EXPECT_EQ(s.record, kind) << name;
        EXPECT_EQ(s.record_path, name);
    }
    EXPECT_EQ(pc::parse_pace("none", s), "");
    EXPECT_EQ(s.pace, pc::Pace::none);
    EXPECT_EQ(pc::parse_display("window", s), "");
    EXPECT_EQ(s.display, pc::DisplayKind::window);
    EXPECT_EQ(s.terminal, pc::TerminalKind::automatic);
    const std::pair<std::string_view, pc::TerminalKind> terminals[] = {
        {"sixel", pc::TerminalKind::sixel},
        {"kitty", pc::TerminalKind::kitty},
        {"blocks", pc::TerminalKind::blocks}};
    for (auto [value, kind] : terminals) {
        EXPECT_EQ(pc::parse_terminal(value, s), "");
        EXPECT_EQ(s.terminal, kind);
    }
    EXPECT_EQ(s.scale, pc::Scale::sharp) << "sharp unless VGA_SCALE says otherwise";
    EXPECT_EQ(pc::parse_scale("integer", s), "");
    EXPECT_EQ(s.scale, pc::Scale::integer);
    EXPECT_EQ(pc::parse_scale("nearest", s), "");
    EXPECT_EQ(s.scale, pc::Scale::nearest);
    EXPECT_EQ(pc::parse_scale("crt", s), "");
    EXPECT_EQ(s.scale, pc::Scale::crt);
    EXPECT_EQ(pc::parse_scale("sharp", s), "");
    EXPECT_EQ(s.scale, pc::Scale::sharp);
    EXPECT_EQ(s.capture, pc::RecordKind::mp4) << "mp4 unless VGA_CAPTURE says otherwise";
    EXPECT_EQ(s.dev_memory_mib, 1024u) << "1 GiB unless VGA_DEV_MEMORY says otherwise";
    const std::pair<std::string_view, std::uint64_t> memories[] = {
        {"16", 16}, {"256", 256}, {"1048576", 1048576}, {"none", 0}};
    for (auto [value, mib] : memories) {
        EXPECT_EQ(pc::parse_dev_memory(value, s), "") << value;
        EXPECT_EQ(s.dev_memory_mib, mib) << value;
    }
    const std::pair<std::string_view, pc::RecordKind> captures[] = {{"mkv", pc::RecordKind::mkv},
                                                                    {"webm", pc::RecordKind::webm},
                                                                    {"gif", pc::RecordKind::gif},
                                                                    {"mp4", pc::RecordKind::mp4}};
    for (auto [value, kind] : captures) {
        EXPECT_EQ(pc::parse_capture(value, s), "");
        EXPECT_EQ(s.capture, kind);
        EXPECT_EQ(pc::capture_ending(kind), value);
    }
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(pc::parse_fullscreen("1", s), "");
    EXPECT_TRUE(s.fullscreen);
    EXPECT_EQ(pc::parse_fullscreen("0", s), "");
    EXPECT_FALSE(s.fullscreen);
    EXPECT_EQ(pc::parse_stats("1", s), "");
    EXPECT_TRUE(s.stats);
    EXPECT_EQ(pc::parse_screenshot_dir("/", s), "");
    EXPECT_EQ(s.screenshot_dir, "/");
    EXPECT_EQ(pc::parse_keys("3:Pause,4:x", s), "");
    EXPECT_EQ(s.keys[0].kind, pc::ScriptedKey::Kind::pause);
    EXPECT_EQ(s.keys[1].kind, pc::ScriptedKey::Kind::key);
}

TEST(Keys, NamesAndCharactersGiveUsLayoutCodes) {
    const std::pair<std::string_view, pc::Key> cases[] = {
        {"Esc", {0x01, 0x1B}}, {"Enter", {0x1C, 0x0D}},     {"Space", {0x39, ' '}},
        {"Tab", {0x0F, 0x09}}, {"Backspace", {0x0E, 0x08}}, {"Up", {0x48, 0}},
        {"Left", {0x4B, 0}},   {"Del", {0x53, 0}},          {"F1", {0x3B, 0}},
        {"F10", {0x44, 0}},    {"F11", {0x85, 0}},          {"x", {0x2D, 'x'}},
        {"X", {0x2D, 'X'}},    {"!", {0x02, '!'}},          {"?", {0x35, '?'}},
        {"~", {0x29, '~'}},
    };
    for (auto [name, key] : cases) EXPECT_EQ(pc::key_by_name(name), key) << name;
    EXPECT_FALSE(pc::key_by_name("esc"));
    EXPECT_FALSE(pc::key_by_name(" "));
    EXPECT_TRUE(pc::is_ctrl_break_name("CtrlBreak"));
    EXPECT_TRUE(pc::is_pause_name("Pause"));
    EXPECT_FALSE(pc::key_by_name("Pause")) << "Pause types no key";
}

} // namespace

namespace settings_file {

namespace fs = std::filesystem;

// A home and a config folder of the test's own, the environment put back after.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* name : saved_names)
            if (const char* v = std::getenv(name)) saved.emplace_back(name, v);
        home = fs::temp_directory_path() / ("mode13-settings-" + std::to_string(::getpid()));
        fs::remove_all(home);
        fs::create_directories(home / "config" / "mode13");
        fs::create_directories(home / "shots");
        setenv("HOME", home.c_str(), 1);
        setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
        for (const char* name : {"VGA_DISPLAY", "VGA_SCALE", "VGA_STATS", "VGA_CLOCK", "VGA_RECORD",
                                 "VGA_SCREENSHOT_DIR"})
            unsetenv(name);
    }
    void TearDown() override {
        for (const char* name : saved_names) unsetenv(name);
        for (const auto& [name, value] : saved) setenv(name.c_str(), value.c_str(), 1);
        fs::remove_all(home);
    }
    void write(std::string_view text) {
        test::write_file(
            file(), std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    }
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
    setenv("VGA_DISPLAY", "none", 1); // the environment wins
    setenv("VGA_CLOCK", "", 1);       // empty, as if not set
    Settings s;
    ASSERT_EQ(pc::read_settings(s), "");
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
    for (const char* config : {"", "config"}) {
        setenv("XDG_CONFIG_HOME", config, 1);
        EXPECT_EQ(pc::settings_file_path(), (home / ".config/mode13/settings").string()) << config;
        Settings s;
        ASSERT_EQ(pc::read_settings(s), "") << config;
        EXPECT_EQ(s.scale, pc::Scale::nearest) << config;
    }
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("HOME");
    EXPECT_EQ(pc::settings_file_path(), "");
    Settings s;
    EXPECT_EQ(pc::read_settings(s), "");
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
    setenv("VGA_DISPLAY", "none", 1);
    for (auto [text, message] : cases) {
        write(text);
        Settings s;
        const std::string error = pc::read_settings(s);
        EXPECT_EQ(error.substr(0, std::min(error.size(), file().string().size() + message.size())),
                  file().string() + std::string(message))
            << text;
    }
}

TEST_F(SettingsFile, OneThatCannotBeReadIsRefusedWithoutWaiting) {
    ASSERT_EQ(::mkfifo(file().c_str(), 0600), 0);
    Settings s;
    ::alarm(10); // a wait for a writer ends the test, rather than hanging it
    EXPECT_EQ(pc::read_settings(s), file().string() + ": cannot read the settings file: not a "
                                                      "regular file");
    fs::remove(file());
    fs::create_directory(file());
    EXPECT_EQ(pc::read_settings(s), file().string() + ": cannot read the settings file: not a "
                                                      "regular file");
    ::alarm(0);
}

} // namespace settings_file
