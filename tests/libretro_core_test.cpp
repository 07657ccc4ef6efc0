// mode13_libretro.so as a front end loads it: loaded and driven through the
// libretro interface by a small front end of the test's own, which records
// what the core asks of it. Its pictures are checked against the headless
// recordings of the real programs, read back as RGB by libpng.
#include "entry_points.h"
#include "load_core.h"
#include "program_list.h"
#include "run_program.h"

#include <gtest/gtest.h>
#include <libretro.h>
#include <png.h>

#include <sys/stat.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Picture = std::vector<std::uint32_t>; // 320 x 200 XRGB8888 words

// The core's entry points, as every front end of the tests' finds them.
struct Core : front_end::EntryPoints {
    // Null unless the file was loaded; SetUp stops each LibretroCore test on that.
    void* handle = nullptr;
};

// Loads the core on the first call and hands out the same one afterwards, so all tests share one
// loaded library and whatever state it keeps. That is why each test has to leave it unloaded and
// deinitialised.
const Core& core() {
    static const Core loaded = [] {
        Core c;
        std::string error;
        c.handle = front_end::load_core(MODE13_LIBRETRO_CORE, error);
        // The failure is recorded in the test that asks first; later callers get the same result
        // with its null handle.
        if (c.handle == nullptr) {
            ADD_FAILURE() << error;
            return c;
        }
        const std::string missing = front_end::bind(
            c, [&](const char* name) { return front_end::find_in_core(c.handle, name); });
        if (!missing.empty()) ADD_FAILURE() << "not exported: " << missing;
        return c;
    }();
    return loaded;
}

// What the test's front end offers and what it has seen.
struct FrontEnd {
    // Version 2 makes the core declare its options as a structure. A test that sets 0 before load
    // gets the declaration through SET_VARIABLES instead.
    unsigned options_version = 2;
    // Handed to the core as a pointer into this string. SetUp gives it a folder; a test that
    // assigns a new FrontEnd leaves it empty.
    std::string system_folder;
    std::string option_key;
    std::vector<std::string> option_values; // as declared, in order
    std::string option_default;
    std::string variables; // the oldest interface's declaration
    // Empty means that no value is held: the core's question is then answered with false and it
    // uses its default.
    std::string option;    // the value the front end holds
    // Set by a test together with a new option; environment clears it once the core reads the
    // value.
    bool option_updated = false;
    // The core's own function, kept so that tests can type keys by calling it.
    retro_keyboard_event_t keyboard = nullptr;
    std::vector<std::string> messages;
    std::vector<std::string> log;
    int shutdowns = 0;
    // Counts the fixture's run() calls, also those made before a game is loaded.
    int runs = 0;
    int shutdown_run = 0; // the retro_run that asked first
    // 320 * 200 words, all zero until the first picture. The round brackets matter: braces would
    // make a vector holding the single word 64000.
    Picture picture = Picture(64000);
    int pictures = 0;
    // One entry for each batch the core sends, holding its number of stereo frames.
    std::vector<std::size_t> audio;
    // The state of each button by its joypad id, 1 while held. It stays as set until the test
    // changes it, so a press lasts over several runs.
    std::array<std::int16_t, 16> buttons{};
    std::string pixel_format;
};
// Global because libretro's callbacks get no pointer of the front end's own. Tests with several
// cases assign a new FrontEnd to start each from nothing.
FrontEnd front_end;

void log_line(retro_log_level, const char* format, ...) {
    std::array<char, 1024> line{};
    va_list args;
    va_start(args, format);
    // A line over 1023 characters is cut. The newline is kept as the core sent it, and the tests
    // compare it too.
    std::vsnprintf(line.data(), line.size(), format, args);
    va_end(args);
    front_end.log.emplace_back(line.data());
}

// Plays the front end's side of each request, recording what the core declares or asks. A command
// not listed gets false, which in libretro means it is unsupported.
bool environment(unsigned command, void* data) {
    FrontEnd& f = front_end;
    switch (command) {
    case RETRO_ENVIRONMENT_SET_SUPPORT_NO_GAME: return true;
    case RETRO_ENVIRONMENT_GET_CORE_OPTIONS_VERSION:
        *static_cast<unsigned*>(data) = f.options_version;
        return true;
    case RETRO_ENVIRONMENT_SET_CORE_OPTIONS_V2: {
        if (f.options_version < 2) return false;
        const auto* options = static_cast<const retro_core_options_v2*>(data);
        // Only the first definition is read; the null key expected in the second shows that the
        // list ends there.
        const retro_core_option_v2_definition& d = options->definitions[0];
        f.option_key = d.key;
        f.option_values.clear();
        // The values stand in an array of fixed size, closed by a null value where the core has
        // fewer.
        for (const auto& v : d.values) {
            if (v.value == nullptr) break;
            f.option_values.emplace_back(v.value);
        }
        f.option_default = d.default_value;
        EXPECT_EQ(options->definitions[1].key, nullptr) << "one option";
        return true;
    }
    case RETRO_ENVIRONMENT_SET_VARIABLES: {
        const auto* variables = static_cast<const retro_variable*>(data);
        f.option_key = variables[0].key;
        // Kept as one string, "Program; first|second|...", in which the first value is the
        // default.
        f.variables = variables[0].value;
        EXPECT_EQ(variables[1].key, nullptr) << "one option";
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE: {
        auto* variable = static_cast<retro_variable*>(data);
        // The core must ask with the same key it declared, or it is told nothing.
        if (f.option.empty() || f.option_key != variable->key) return false;
        variable->value = f.option.c_str();
        // Reading the value takes note of the change, so a new option is reported until it is read
        // and then no more.
        f.option_updated = false;
        return true;
    }
    case RETRO_ENVIRONMENT_GET_VARIABLE_UPDATE:
        *static_cast<bool*>(data) = f.option_updated;
        return true;
    case RETRO_ENVIRONMENT_GET_LOG_INTERFACE:
        static_cast<retro_log_callback*>(data)->log = log_line;
        return true;
    case RETRO_ENVIRONMENT_SET_PIXEL_FORMAT: {
        const auto format = *static_cast<const retro_pixel_format*>(data);
        f.pixel_format = format == RETRO_PIXEL_FORMAT_XRGB8888 ? "XRGB8888" : "other";
        // Any other format is refused, as the pictures are compared as XRGB8888 words.
        return format == RETRO_PIXEL_FORMAT_XRGB8888;
    }
    case RETRO_ENVIRONMENT_SET_INPUT_DESCRIPTORS: return true;
    case RETRO_ENVIRONMENT_SET_KEYBOARD_CALLBACK:
        // Copies the function pointer out, so the core's struct is not needed after this call.
        f.keyboard = static_cast<const retro_keyboard_callback*>(data)->callback;
        return true;
    case RETRO_ENVIRONMENT_GET_SYSTEM_DIRECTORY:
        *static_cast<const char**>(data) = f.system_folder.c_str();
        return true;
    case RETRO_ENVIRONMENT_SET_MESSAGE:
        // Copies the text; the core's message need not outlive the call.
        f.messages.emplace_back(static_cast<const retro_message*>(data)->msg);
        return true;
    case RETRO_ENVIRONMENT_SHUTDOWN:
        // Only the first request notes the run. run() counts up before it enters the core, so a
        // shutdown inside the ninth call is noted as 9.
        if (f.shutdowns++ == 0) f.shutdown_run = f.runs;
        return true;
    default: return false;
    }
}

void video_refresh(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
    // Exactly 1280 bytes a row means no padding, which is what lets all 64000 words be copied in
    // one piece below.
    EXPECT_EQ(pitch, 320u * 4);
    // Leaves the callback at once, so a null picture is neither copied nor counted.
    ASSERT_NE(data, nullptr);
    const auto* words = static_cast<const std::uint32_t*>(data);
    front_end.picture.assign(words, words + 64000);
    ++front_end.pictures;
}

void audio_sample(std::int16_t, std::int16_t) {
    ADD_FAILURE() << "one sample at a time";
}

std::size_t audio_batch(const std::int16_t* data, std::size_t frames) {
    // Left and right samples alternate, so a batch holds two values for each frame. The break
    // keeps one loud batch from reporting thousands of failures.
    for (std::size_t i = 0; i < 2 * frames; ++i)
        if (data[i] != 0) {
            ADD_FAILURE() << "sound where silence was due";
            break;
        }
    front_end.audio.push_back(frames);
    // All frames are taken, so the core has nothing left to send again.
    return frames;
}

void input_poll() {}

std::int16_t input_state(unsigned port, unsigned device, unsigned index, unsigned id) {
    // Only the first pad exists. The bound on id also keeps the lookup below inside the 16
    // buttons.
    if (port != 0 || device != RETRO_DEVICE_JOYPAD || index != 0 || id >= 16) return 0;
    return front_end.buttons[id];
}

// A setting for the length of one test.
class ScopedEnv {
  public:
    // Keeps the pointer, not a copy of the name, so the name has to outlive the object; the tests
    // pass literals.
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        setenv(name, value.c_str(), 1);
    }
    // Removes the variable rather than restoring an earlier value.
    ~ScopedEnv() { unsetenv(name_); }
    // A copy would remove the variable when it went out of scope, while the original still needs
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

  private:
    const char* name_;
};

// The PNG frames 000001.png... of a folder, `frames` of them, read back as RGB.
std::vector<Picture> png_frames(const fs::path& dir, int frames) {
    // On a file that cannot be read the loop stops and the pictures so far are returned, so a
    // caller that compares counts sees the gap.
    std::vector<Picture> pictures;
    for (int n = 1; n <= frames; ++n) {
        std::array<char, 16> name{};
        std::snprintf(name.data(), name.size(), "%06d.png", n);
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        std::vector<std::uint8_t> rgb(64000 * 3);
        if (png_image_begin_read_from_file(&image, (dir / name.data()).c_str()) == 0) {
            ADD_FAILURE() << dir << " frame " << n << ": " << image.message;
            break;
        }
        // Has libpng convert whatever the file stores to 8-bit RGB, so the recording's own pixel
        // format does not matter.
        image.format = PNG_FORMAT_RGB;
        if (png_image_finish_read(&image, nullptr, rgb.data(), 320 * 3, nullptr) == 0) {
            ADD_FAILURE() << image.message;
            png_image_free(&image);
            break;
        }
        Picture p(64000);
        // Packs the bytes as the core's words with a zero top byte: 255, 128, 0 becomes
        // 0x00FF8000. Whole words are compared later, so the core's unused byte must be zero too.
        for (std::size_t i = 0; i < p.size(); ++i)
            p[i] = std::uint32_t{rgb[3 * i]} << 16 | std::uint32_t{rgb[3 * i + 1]} << 8 |
                   rgb[3 * i + 2];
        pictures.push_back(std::move(p));
    }
    return pictures;
}

// A headless run of the real program, its recording read back as RGB.
std::vector<Picture> recorded(const std::string& program, int frames,
                              const std::vector<std::string>& args = {}) {
    const fs::path dir = test::temp_dir() / "frames";
    // The scripted key at retrace N ends the program after N pictures. The clock is the one SetUp
    // gives the core, so that both start from the same time of day.
    const auto run = test::run_program(program, args,
                                       {{"VGA_KEYS", std::to_string(frames) + ":x"},
                                        {"VGA_CLOCK", "12:00:00.00"},
                                        {"VGA_RECORD", dir.string() + "/"}});
    EXPECT_EQ(run.exit_code, 0) << program << ": " << run.err;
    return png_frames(dir, frames);
}

// Every picture of a video as ffmpeg decodes it, as RGB.
std::vector<Picture> video_frames(const fs::path& video) {
    std::string rgb;
    // Passthrough keeps ffmpeg from repeating or dropping pictures to even out the frame rate,
    // which would upset a comparison one by one.
    if (FILE* pipe = ::popen(("ffmpeg -nostdin -v error -i '" + video.string() +
                              "' -fps_mode passthrough -f rawvideo -pix_fmt rgb24 -")
                                 .c_str(),
                             "r")) {
        std::array<char, 65536> buffer{};
        // Appended with its length, as raw pixels contain zero bytes.
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;)
            rgb.append(buffer.data(), n);
        EXPECT_EQ(::pclose(pipe), 0) << video;
    }
    // A picture is 192000 bytes; any remainder means a cut-off stream. If ffmpeg could not be
    // started this passes with no pictures, and the comparison of counts fails instead.
    EXPECT_EQ(rgb.size() % (64000 * 3), 0u) << video;
    std::vector<Picture> pictures(rgb.size() / (64000 * 3), Picture(64000));
    // Runs on through the whole buffer from one picture to the next. The number of pictures was
    // rounded down, so it never passes the end.
    const auto* px = reinterpret_cast<const unsigned char*>(rgb.data());
    for (Picture& decoded : pictures)
        for (std::uint32_t& word : decoded) {
            word = std::uint32_t{px[0]} << 16 | std::uint32_t{px[1]} << 8 | px[2];
            px += 3;
        }
    return pictures;
}

// Pictures compared one by one, naming the first that differs, not printing it.
void expect_same_pictures(const std::vector<Picture>& actual, const std::vector<Picture>& expected,
                          const std::string& what) {
    // Has to stop here on a mismatch, since the loop indexes both lists by the expected count.
    ASSERT_EQ(actual.size(), expected.size()) << what << ": how many pictures";
    for (std::size_t n = 0; n < expected.size(); ++n)
        ASSERT_TRUE(actual[n] == expected[n]) << what << ": picture " << n + 1 << " differs";
}

// Drives the shared core through one life per test: load() connects and loads, run() counts and
// calls retro_run, and unload() takes it down again. The tests set front_end before load() and
// read from it what the core did.
class LibretroCore : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NE(core().handle, nullptr);
        front_end = FrontEnd{};
        front_end.system_folder = test::temp_dir().string();
        // The environment the tests were started in must not script, record or display the core's
        // runs; a test sets what it needs itself.
        unsetenv("VGA_KEYS");
        unsetenv("VGA_RECORD");
        unsetenv("VGA_DISPLAY");
        setenv("VGA_CLOCK", "12:00:00.00", 1);
    }
    // Also runs after a failed assertion, so the next test does not meet a core that is still
    // loaded.
    void TearDown() override {
        unload();
        unsetenv("VGA_CLOCK");
    }

    void unload() {
        // Makes a second call harmless, such as TearDown's after a test has unloaded by itself.
        // After a refused load it does nothing either, so that test has to call deinit on its own.
        if (!loaded_) return;
        core().unload_game();
        core().deinit();
        loaded_ = false;
    }

    // As RetroArch does it: callbacks and init, then the content (or none).
    static void connect() {
        const Core& c = core();
        c.set_environment(environment);
        c.set_video_refresh(video_refresh);
        c.set_audio_sample(audio_sample);
        c.set_audio_sample_batch(audio_batch);
        c.set_input_poll(input_poll);
        c.set_input_state(input_state);
        c.init();
    }
    // Returns the core's answer, so a test can expect a refusal. An empty content means a null
    // pointer: the core starts without a game.
    bool load(const std::string& content = "") {
        connect();
        // The struct points into content's characters and is gone when load returns, so the core
        // cannot rely on it afterwards.
        retro_game_info game{content.c_str(), nullptr, 0, nullptr};
        loaded_ = core().load_game(content.empty() ? nullptr : &game);
        return loaded_;
    }

    void run() {
        // Counted before the call, so that a shutdown asked for inside it is noted under this
        // run's number.
        ++front_end.runs;
        core().run();
    }

    // Runs the core once per recorded picture: each call's picture must be
    // the one the program showed at that retrace.
    void expect_pictures(const std::vector<Picture>& expected, const std::string& what) {
        for (std::size_t n = 0; n < expected.size(); ++n) {
            run();
            // A failure leaves only this helper; the calling test goes on to its own cleanup.
            ASSERT_TRUE(front_end.picture == expected[n]) << what << ": picture " << n + 1;
        }
    }

  private:
    bool loaded_ = false;
};

TEST_F(LibretroCore, TellsTheFrontEndItsPictureTimingAndContent) {
    EXPECT_EQ(core().api_version(), unsigned{RETRO_API_VERSION});
    ASSERT_TRUE(load());
    retro_system_av_info av{};
    core().get_system_av_info(&av);
    EXPECT_EQ(av.geometry.base_width, 320u);
    EXPECT_EQ(av.geometry.base_height, 200u);
    EXPECT_EQ(av.geometry.max_width, 320u);
    EXPECT_EQ(av.geometry.max_height, 200u);
    // The shape on the screen, not 320 / 200 = 1.6: the pixels are taller than they are wide.
    EXPECT_EQ(av.geometry.aspect_ratio, 4.0f / 3.0f);
    // 25.175 MHz over 800 x 449 clocks: the nearest double, and no other.
    EXPECT_EQ(av.timing.fps, 25175000.0 / 359200.0);
    EXPECT_NEAR(av.timing.fps * 359200.0, 25175000.0, 1e-6);
    EXPECT_EQ(av.timing.sample_rate, 48000.0);

    retro_system_info info{};
    core().get_system_info(&info);
    EXPECT_STREQ(info.library_name, "mode13");
    EXPECT_STREQ(info.valid_extensions, "pt3");
    // The core is to be given a path and not the file's bytes, which is why load() fills in
    // nothing else.
    EXPECT_TRUE(info.need_fullpath);
    EXPECT_EQ(front_end.pixel_format, "XRGB8888");
    EXPECT_NE(front_end.keyboard, nullptr);
    // The core offers no saved states: a size of 0 and a refusal to write one.
    EXPECT_EQ(core().serialize_size(), 0u);
    std::array<char, 16> state{};
    EXPECT_FALSE(core().serialize(state.data(), state.size()));
}

TEST_F(LibretroCore, OffersTheRegistrysProgramsAsOneOptionFire2x2First) {
    ASSERT_TRUE(load());
    EXPECT_EQ(front_end.option_key, "mode13_program");
    EXPECT_EQ(front_end.option_default, "fire2x2");
    std::vector<std::string> names;
    for (const auto& program : registry::list) names.emplace_back(program.name);
    // The default is named apart from the values, so the order here is simply the registry's.
    EXPECT_EQ(front_end.option_values, names);
}

TEST_F(LibretroCore, AnOlderFrontEndGetsTheOptionAsAVariable) {
    // Must be set before load(), during which the core asks for the version.
    front_end.options_version = 0;
    ASSERT_TRUE(load());
    EXPECT_EQ(front_end.option_key, "mode13_program");
    // This interface has no field for the default: the first value is it. So fire2x2 is put in
    // front and left out of the loop.
    std::string values = "Program; fire2x2";
    for (const auto& program : registry::list)
        if (std::string_view(program.name) != "fire2x2") values += std::string("|") + program.name;
    EXPECT_EQ(front_end.variables, values);
}

TEST_F(LibretroCore, EachRunShowsThePictureOfOneRetraceAsTheProgramDrewIt) {
    struct Case {
        const char* program;
        int frames;
    };
    for (const Case c :
         {Case{"fire2x2", 40}, Case{"plasma2x1", 12}, Case{"palrot", 12}, Case{"spin3d", 12}}) {
        const auto expected = recorded(c.program, c.frames);
        ASSERT_EQ(expected.size(), static_cast<std::size_t>(c.frames));
        // Clears the counts and the option of the previous case, so that the checks below speak of
        // this program alone.
        front_end = FrontEnd{};
        front_end.option = c.program;
        ASSERT_TRUE(load());
        expect_pictures(expected, c.program);
        // Exactly one picture for each run, none skipped and none sent twice.
        EXPECT_EQ(front_end.pictures, c.frames);
        EXPECT_EQ(front_end.shutdowns, 0);
        // The next case calls init again, so the core has to be taken down first.
        unload();
    }
}

TEST_F(LibretroCore, AScriptedKeyAtRetraceNEndsTheCoreInRunN) {
    // Set before load(), so that the script is in place when the program starts.
    ScopedEnv keys("VGA_KEYS", "25:x");
    ASSERT_TRUE(load());
    // Runs 1 to 24 must pass without an end; the run after them is the 25th, where the key falls.
    for (int n = 1; n < 25; ++n) run();
    EXPECT_EQ(front_end.shutdowns, 0);
    run();
    EXPECT_EQ(front_end.shutdowns, 1);
    EXPECT_TRUE(front_end.messages.empty()) << "a plain end has nothing to say";
    ASSERT_FALSE(front_end.log.empty());
    EXPECT_EQ(front_end.log.back(), "fire2x2 ended with exit code 0\n");
    // The front end may call once more before it stops: nothing happens.
    const Picture last = front_end.picture;
    // After the end, a further call neither asks for a second shutdown nor changes the last
    // picture.
    run();
    EXPECT_EQ(front_end.shutdowns, 1);
    EXPECT_EQ(front_end.picture, last);
}

TEST_F(LibretroCore, ChangingTheOptionStartsThatProgramAfresh) {
    const auto fire = recorded("fire2x2", 30);
    const auto plasma = recorded("plasma2x2", 10);
    front_end.option = "fire2x2";
    ASSERT_TRUE(load());
    // Stops at picture 20 of 30, so the change comes in the middle of a run.
    expect_pictures({fire.begin(), fire.begin() + 20}, "fire2x2");
    front_end.option = "plasma2x2";
    // The core learns of a new option only through this flag. The very next run must show the
    // first picture of plasma2x2, with none of fire2x2's between.
    front_end.option_updated = true;
    expect_pictures(plasma, "plasma2x2 after fire2x2");
    // Back again: the same run as from a fresh process, the PC's state and
    // the fire's both started anew.
    front_end.option = "fire2x2";
    front_end.option_updated = true;
    // All 30 from the first: going on at picture 21 would fail at once.
    expect_pictures(fire, "fire2x2 again");
    // No option changed here, so a reset restarts the program that is running.
    core().reset();
    expect_pictures({fire.begin(), fire.begin() + 5}, "fire2x2 after a reset");
}

// A small asymmetric cloud, as a point file at `path`.
void write_line_cloud(const fs::path& path) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    // Eleven points from -100 to 100, each three 16-bit numbers in the machine's byte order: 66
    // bytes in all. The first is -100, -50, 0.
    for (std::int16_t x = -100; x <= 100; x += 20) {
        const std::int16_t point[3] = {x, static_cast<std::int16_t>(x / 2), 0};
        out.write(reinterpret_cast<const char*>(point), sizeof point);
    }
}

TEST_F(LibretroCore, APointFileAsContentRunsSpin3dWithItAgainAfterAReset) {
    const fs::path cloud = test::temp_dir() / "line.pt3";
    write_line_cloud(cloud);
    // The real program gets the same file on its command line.
    const auto expected = recorded("spin3d", 10, {cloud.string()});
    front_end.option = "fire2x2"; // the content wins over the option
    ASSERT_TRUE(load(cloud.string()));
    expect_pictures({expected.begin(), expected.begin() + 5}, "spin3d with a point file");
    // An update that leaves the option as it was changes nothing.
    front_end.option_updated = true;
    // Not expect_pictures, which would compare from picture 1 again: the run has to go on at the
    // sixth picture as if nothing had been said.
    for (std::size_t n = 5; n < expected.size(); ++n) {
        run();
        ASSERT_TRUE(front_end.picture == expected[n]) << "picture " << n + 1 << " after the update";
    }
    // A reset starts spin3d afresh with the same file, not the option's program.
    core().reset();
    expect_pictures({expected.begin(), expected.begin() + 5}, "spin3d after a reset");
    // A second reset shows that the content's path is still held after the first one used it.
    core().reset();
    expect_pictures({expected.begin(), expected.begin() + 5}, "spin3d after a second reset");
}

// The program splits its command line at spaces and resolves a relative
// name in its own folder: the content reaches it whatever its path.
TEST_F(LibretroCore, ContentIsFoundAtAnyPathRelativeOrWithSpaces) {
    const fs::path here = test::temp_dir();
    write_line_cloud(here / "plain" / "line.pt3");
    write_line_cloud(here / "with space" / "a line.pt3");
    // One recording serves every case, since both files hold the same points.
    const auto expected = recorded("spin3d", 5, {(here / "plain" / "line.pt3").string()});
    // The current folder belongs to the whole process, so each case has to put it back.
    const fs::path before = fs::current_path();
    struct Case {
        fs::path folder;     // the front end's
        std::string content; // as it hands it over
    };
    const Case cases[] = {
        {before, (here / "with space" / "a line.pt3").string()},
        {here / "plain", "line.pt3"},
        {here, "plain/line.pt3"},
        {here, "with space/a line.pt3"},
        {here / "with space", "./a line.pt3"},
    };
    for (const Case& c : cases) {
        front_end = FrontEnd{};
        fs::current_path(c.folder);
        // The result is kept and asserted only after the folder is restored: an assertion here
        // would leave the test in the wrong folder.
        const bool loaded = load(c.content);
        if (loaded) expect_pictures(expected, c.content);
        EXPECT_EQ(front_end.shutdowns, 0) << c.content;
        unload();
        fs::current_path(before);
        ASSERT_TRUE(loaded) << c.content;
    }
}

// Anything but a regular file is refused before spin3d starts: a FIFO would
// hold it waiting for a writer inside retro_run, and the front end with it.
TEST_F(LibretroCore, ContentThatIsNotARegularFileIsRefusedWithItsMessage) {
    const fs::path here = test::temp_dir();
    const fs::path fifo = here / "cloud.pt3";
    // It has no writer, so opening it to read would block; the core has to look at the kind of
    // file first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    fs::create_directory(here / "folder.pt3");
    // The refusal names the FIFO and not the link, so links are followed before the kind is
    // judged.
    fs::create_symlink(fifo, here / "link.pt3");
    struct Case {
        std::string content, why;
    };
    const Case cases[] = {
        {fifo.string(), "it is a FIFO, not a regular file"},
        {(here / "link.pt3").string(), "it is a FIFO, not a regular file"},
        {(here / "folder.pt3").string(), "it is a folder, not a regular file"},
        {"/dev/zero", "it is a character device, not a regular file"},
        {(here / "missing.pt3").string(), "No such file or directory"},
        {(here / "bell\a.pt3").string(), "No such file or directory"},
    };
    for (const Case& c : cases) {
        front_end = FrontEnd{};
        EXPECT_FALSE(load(c.content)) << c.content;
        std::string shown = c.content;
        // A control character in a name is shown as its code: the bell must arrive as the four
        // characters \x07.
        if (const auto bell = shown.find('\a'); bell != std::string::npos)
            shown.replace(bell, 1, "\\x07");
        const std::string message = "spin3d: cannot load '" + shown + "': " + c.why;
        ASSERT_EQ(front_end.messages.size(), 1u) << c.content;
        EXPECT_EQ(front_end.messages[0], message);
        ASSERT_FALSE(front_end.log.empty());
        // The log gets the same text as the screen message, closed by a newline.
        EXPECT_EQ(front_end.log.back(), message + "\n");
        // Refused, nothing runs: the front end may still call.
        run();
        EXPECT_EQ(front_end.pictures, 0) << c.content;
        EXPECT_EQ(front_end.shutdowns, 0) << c.content;
        // A refused load leaves loaded_ false, so unload() would skip this, yet init was called
        // and the next case calls it again.
        core().deinit();
    }
}

// Before a game is loaded there is no program: a call of retro_run shows,
// logs and ends nothing; the game loaded, the program starts as usual.
TEST_F(LibretroCore, RetroRunBeforeAGameIsLoadedDoesNothing) {
    const auto expected = recorded("fire2x2", 3);
    const Core& c = core();
    // Only callbacks and init, without load_game: the state in which the core has no program.
    connect();
    for (int n = 0; n < 5; ++n) run();
    c.reset();
    run();
    EXPECT_EQ(front_end.shutdowns, 0);
    EXPECT_EQ(front_end.pictures, 0);
    EXPECT_TRUE(front_end.audio.empty());
    // The text after << is evaluated only when the check fails, so front() is never called on an
    // empty log.
    EXPECT_TRUE(front_end.log.empty()) << front_end.log.front();
    EXPECT_TRUE(front_end.messages.empty());
    // Ends this init before load() makes its own.
    c.deinit();
    ASSERT_TRUE(load());
    expect_pictures(expected, "fire2x2 once loaded");
    EXPECT_EQ(front_end.shutdowns, 0);
}

TEST_F(LibretroCore, TheProgramsEndIsShownLoggedAndShutsTheCoreDown) {
    const fs::path bad_cloud = test::temp_dir() / "short.pt3";
    // Five bytes, less than one point of three 16-bit numbers.
    std::ofstream(bad_cloud, std::ios::binary) << "abcde";
    // The expected texts are taken from real runs of the programs, so the core has to repeat their
    // words exactly.
    const auto native = test::run_program("spin3d", {bad_cloud.string()}, {});
    ASSERT_NE(native.exit_code, 0);
    // This report is on standard output and ends at the carriage return; the refusal below is on
    // standard error and ends at the newline.
    const std::string report = native.out.substr(0, native.out.find('\r'));

    const auto refused = test::run_program("plasma2x2", {}, {{"VGA_KEYS", "9:Nope"}});
    ASSERT_EQ(refused.exit_code, 78);
    const std::string refusal = refused.err.substr(0, refused.err.find('\n'));

    const fs::path no_data = test::temp_dir();
    // An empty mode13 folder in the system folder, where palrot then finds nothing to start from.
    fs::create_directory(no_data / "mode13");
    struct Case {
        std::string program, keys, content, system_folder;
        // The retro_run call in which the core must ask for the shutdown.
        int run;
        std::string message, log;
    };
    const Case cases[] = {
        {"fire2x2", "3:CtrlBreak", "", "", 3, "fire2x2: ^C",
         "fire2x2 ended with exit code 255: ^C\n"},
        {"palrot", "", "", no_data.string(), 1, "palrot: Chyba behom Init: -3",
         "palrot ended with exit code 1: Chyba behom Init: -3\n"},
        {"fire2x2", "", bad_cloud.string(), "", 1, "spin3d: " + report,
         "spin3d ended with exit code " + std::to_string(native.exit_code) + ": " + report + "\n"},
        {"plasma2x2", "9:Nope", "", "", 1, "plasma2x2: " + refusal,
         "plasma2x2 ended with exit code 78: " + refusal + "\n"},
    };
    for (const Case& c : cases) {
        front_end = FrontEnd{};
        front_end.option = c.program;
        front_end.system_folder = c.system_folder;
        if (c.keys.empty())
            unsetenv("VGA_KEYS");
        else
            setenv("VGA_KEYS", c.keys.c_str(), 1);
        // Loading succeeds even where the program is bound to fail: the end comes in a run, unlike
        // content that is no regular file.
        ASSERT_TRUE(load(c.content));
        // Five runs of slack, then the loop gives up, so that a core which never ends fails the
        // check below and does not hang the test.
        for (int n = 0; n < c.run + 5 && front_end.shutdowns == 0; ++n) run();
        EXPECT_EQ(front_end.shutdown_run, c.run) << c.program << " " << c.keys;
        ASSERT_EQ(front_end.messages.size(), 1u) << c.program << " " << c.keys;
        EXPECT_EQ(front_end.messages[0], c.message);
        ASSERT_FALSE(front_end.log.empty());
        EXPECT_EQ(front_end.log.back(), c.log);
        unload();
    }
    // Set without ScopedEnv above, so it is removed by hand; after an early exit the next SetUp
    // does it.
    unsetenv("VGA_KEYS");
}

TEST_F(LibretroCore, AKeyFromTheKeyboardCallbackEndsTheProgram) {
    ASSERT_TRUE(load());
    for (int n = 0; n < 4; ++n) run();
    ASSERT_NE(front_end.keyboard, nullptr);
    front_end.keyboard(false, RETROK_x, 'x', 0); // a release types nothing
    // Shift alone is no key that a waiting program would take.
    front_end.keyboard(true, RETROK_LSHIFT, 0, RETROKMOD_SHIFT);
    run();
    EXPECT_EQ(front_end.shutdowns, 0);
    // Pause holds the PC; the key that ends the pause is thrown away.
    front_end.keyboard(true, RETROK_PAUSE, 0, 0);
    run();
    run();
    front_end.keyboard(true, RETROK_x, 'x', 0);
    run();
    EXPECT_EQ(front_end.shutdowns, 0);
    front_end.keyboard(true, RETROK_x, 'x', 0);
    run();
    // Runs 1 to 5 pass before the pause and 6 and 7 during it; run 8 spends the first x on ending
    // it, and run 9 takes the second.
    EXPECT_EQ(front_end.shutdown_run, 9);
    EXPECT_EQ(front_end.log.back(), "fire2x2 ended with exit code 0\n");
}

TEST_F(LibretroCore, AGamepadsStartOrAEndsTheProgramAsEnter) {
    for (const unsigned button : {RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_A}) {
        front_end = FrontEnd{};
        ASSERT_TRUE(load());
        // Both are still held when the tested button goes down, so they must not hide it either.
        front_end.buttons[RETRO_DEVICE_ID_JOYPAD_B] = 1;
        front_end.buttons[RETRO_DEVICE_ID_JOYPAD_SELECT] = 1;
        for (int n = 0; n < 3; ++n) run();
        EXPECT_EQ(front_end.shutdowns, 0) << "B and Select type nothing";
        front_end.buttons[button] = 1;
        run();
        // Three runs with nothing typed, then the button is seen in the fourth.
        EXPECT_EQ(front_end.shutdown_run, 4) << button;
        EXPECT_EQ(front_end.log.back(), "fire2x2 ended with exit code 0\n");
        unload();
    }
}

// A button held down is one press: held through a pause, its Enter ends the
// pause and nothing more; released and pressed again, it ends the program.
TEST_F(LibretroCore, AGamepadButtonHeldDownTypesEnterOnce) {
    for (const unsigned button : {RETRO_DEVICE_ID_JOYPAD_START, RETRO_DEVICE_ID_JOYPAD_A}) {
        front_end = FrontEnd{};
        ASSERT_TRUE(load());
        for (int n = 0; n < 3; ++n) run();
        front_end.keyboard(true, RETROK_PAUSE, 0, 0);
        run();
        front_end.buttons[button] = 1;
        // Runs 5 to 9, with the button down all the time. If it typed Enter again in each run, the
        // second one would end the program.
        for (int n = 0; n < 5; ++n) run();
        EXPECT_EQ(front_end.shutdowns, 0) << button << " held: the pause ended, nothing more";
        front_end.buttons[button] = 0;
        // Run 10 lets the core see the button up, without which the next press could not be told
        // from the old one.
        run();
        EXPECT_EQ(front_end.shutdowns, 0) << button << " released";
        front_end.buttons[button] = 1;
        run();
        EXPECT_EQ(front_end.shutdown_run, 11) << button << " pressed again";
        unload();
    }
}

TEST_F(LibretroCore, SilenceComesInStepWithTheFrames) {
    ASSERT_TRUE(load());
    // A frame lasts 48000 * 359200 / 25175000 = 689664 / 1007 samples, so the pattern of batch
    // sizes repeats after 1007 frames. This covers three whole rounds and the start of a fourth.
    constexpr int runs = 3 * 1007 + 5;
    for (int n = 0; n < runs; ++n) run();
    ASSERT_EQ(front_end.audio.size(), static_cast<std::size_t>(runs));
    // Frame n ends at sample n * 48000 / (25175000 / 359200), rounded down.
    const auto end_of = [](std::uint64_t n) { return n * 48000 * 359200 / 25175000; };
    std::uint64_t total = 0;
    for (std::size_t n = 0; n < front_end.audio.size(); ++n) {
        ASSERT_EQ(front_end.audio[n], end_of(n + 1) - end_of(n)) << "frame " << n + 1;
        total += front_end.audio[n];
    }
    // The roundings cancel out over the run, so the sound never drifts from the pictures.
    EXPECT_EQ(total, end_of(runs));
}

TEST_F(LibretroCore, RecordsWhereTheFrontEndWasStartedAsTheProgramWould) {
    const auto expected = recorded("plasma2x2", 6);
    const fs::path here = test::temp_dir();
    const fs::path before = fs::current_path();
    // Entered before load(), so that the relative name in VGA_RECORD is resolved here.
    fs::current_path(here);
    {
        ScopedEnv record("VGA_RECORD", "out/");
        ScopedEnv keys("VGA_KEYS", "6:x");
        front_end.option = "plasma2x2";
        ASSERT_TRUE(load());
        for (int n = 0; n < 6; ++n) run();
        EXPECT_EQ(front_end.shutdown_run, 6);
    }
    fs::current_path(before);
    for (int n = 1; n <= 6; ++n) {
        std::array<char, 16> name{};
        std::snprintf(name.data(), name.size(), "%06d.png", n);
        EXPECT_TRUE(fs::exists(here / "out" / name.data())) << name.data();
    }
    // The recording stops with the program: six pictures and no file beyond them.
    EXPECT_FALSE(fs::exists(here / "out" / "000007.png"));
}

// A video too: FFV1 keeps every colour, so ffmpeg's decoding of the core's
// recording is the headless program's pictures exactly.
TEST_F(LibretroCore, RecordsAVideoThatFfmpegDecodesToTheProgramsPictures) {
    const auto expected = recorded("fire2x1", 6);
    const fs::path video = test::temp_dir() / "core.mkv";
    {
        ScopedEnv record("VGA_RECORD", video.string());
        ScopedEnv keys("VGA_KEYS", "6:x");
        front_end.option = "fire2x1";
        ASSERT_TRUE(load());
        for (int n = 0; n < 6; ++n) run();
        // The program has ended by now, and only then is the video read back.
        EXPECT_EQ(front_end.shutdown_run, 6);
    }
    expect_same_pictures(video_frames(video), expected, video.string());
}

// Within one core session a reset or a change of program never replaces or
// mixes into a recording: each run after the first records under the next
// numbered name that names nothing yet, and what was there stays untouched.
TEST_F(LibretroCore, EachRunOfASessionRecordsUnderANameOfItsOwn) {
    const auto fire = recorded("fire2x2", 30);
    const auto plasma = recorded("plasma2x2", 5);
    struct Case {
        std::string record;               // VGA_RECORD, relative to the front end's folder
        std::array<std::string, 4> names; // the session's recordings, in order
        std::string taken;                // there before, left alone
        bool folder;
    };
    // The third name is already in use in both cases, so the session has to step from 2 to 4. The
    // closing slash asks for a folder of PNG frames instead of a video.
    const Case cases[] = {
        {"session.mkv",
         {"session.mkv", "session-2.mkv", "session-4.mkv", "session-5.mkv"},
         "session-3.mkv",
         false},
        {"out/", {"out/", "out-2/", "out-4/", "out-5/"}, "out-3", true},
    };
    const fs::path before = fs::current_path();
    for (const Case& c : cases) {
        const fs::path here = test::temp_dir();
        fs::current_path(here);
        if (c.folder) {
            // The taken name is without the slash and holds a frame 1, which a careless recording
            // would overwrite.
            fs::create_directory(c.taken);
            std::ofstream(here / c.taken / "000001.png") << "keep";
        } else {
            std::ofstream(c.taken) << "keep";
        }
        {
            ScopedEnv record("VGA_RECORD", c.record);
            front_end = FrontEnd{};
            front_end.option = "fire2x2";
            ASSERT_TRUE(load());
            for (int n = 0; n < 30; ++n) run();
            // Starts the second recording: fire2x2 again from its first picture, ten pictures
            // long.
            core().reset();
            for (int n = 0; n < 10; ++n) run();
            front_end.option = "plasma2x2";
            // The change of program starts the third recording with five pictures, and the reset
            // after it the fourth with three.
            front_end.option_updated = true;
            for (int n = 0; n < 5; ++n) run();
            core().reset();
            for (int n = 0; n < 3; ++n) run();
            unload();
            // A new session starts from the name as given again, as a
            // program run again would.
            front_end.option = "fire2x2";
            ASSERT_TRUE(load());
            for (int n = 0; n < 2; ++n) run();
            // Closes the last recording before anything is read back.
            unload();
        }
        fs::current_path(before);
        const auto frames = [&](const std::string& name, std::size_t count) {
            // For a video the count is left to expect_same_pictures, which compares the number of
            // decoded pictures.
            if (!c.folder) return video_frames(here / name);
            // Counts everything in the folder, so frames mixed in from another run show up even
            // under other names.
            EXPECT_EQ(std::distance(fs::directory_iterator(here / name), {}),
                      static_cast<std::ptrdiff_t>(count))
                << name;
            return png_frames(here / name, static_cast<int>(count));
        };
        // The first session's first recording, run again by the second (a
        // folder keeps the first run's later frames, as a program run twice).
        if (c.folder)
            expect_same_pictures(png_frames(here / c.names[0], 30), fire, c.names[0]);
        else
            expect_same_pictures(frames(c.names[0], 2), {fire.begin(), fire.begin() + 2},
                                 c.names[0]);
        expect_same_pictures(frames(c.names[1], 10), {fire.begin(), fire.begin() + 10}, c.names[1]);
        expect_same_pictures(frames(c.names[2], 5), plasma, c.names[2]);
        expect_same_pictures(frames(c.names[3], 3), {plasma.begin(), plasma.begin() + 3},
                             c.names[3]);
        // The file that was there first must still hold its own word, whether it is the video's
        // name or a frame in the folder.
        std::ifstream kept(c.folder ? here / c.taken / "000001.png" : here / c.taken);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep") << c.taken;
    }
}

} // namespace
