// The terminal display in real terminal programs from Debian: xterm as a
// VT340 on a virtual X server (its screen compared with the recorded frames,
// scaled as the display scales them) and tmux (which answers the start-up
// question itself: half blocks, keys untouched).
#include "recording.h"
#include "run_program.h"
#include "wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wait_until(const std::function<bool()>& ready) {
    return test::wait_until(test::patience, ready, std::chrono::milliseconds(50));
}

int run(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A screenshot in X's own dump format (xwd): 32-bit TrueColor pixels.
struct Shot {
    int width = 0, height = 0;
    std::vector<std::uint32_t> rgb; // 0xRRGGBB
    std::uint32_t at(int x, int y) const {
        return rgb[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                   static_cast<std::size_t>(x)];
    }
};

Shot read_xwd(const fs::path& file) {
    std::string data = read_text(file);
    Shot shot;
    auto field = [&](int index) {
        const auto* p = reinterpret_cast<const unsigned char*>(data.data()) + 4 * index;
        return std::uint32_t{p[0]} << 24 | std::uint32_t{p[1]} << 16 | std::uint32_t{p[2]} << 8 |
               p[3];
    };
    if (data.size() < 100) {
        ADD_FAILURE() << "no screenshot";
        return shot;
    }
    const std::uint32_t header = field(0), format = field(2), width = field(4), height = field(5),
                        byte_order = field(7), bits = field(11), line = field(12), red = field(14),
                        green = field(15), blue = field(16), colours = field(19);
    if (format != 2 || bits != 32) {
        ADD_FAILURE() << "screenshot not 32-bit ZPixmap: format " << format << " bits " << bits;
        return shot;
    }
    const std::size_t pixels = header + colours * 12;
    if (data.size() < pixels + std::size_t{line} * height) {
        ADD_FAILURE() << "screenshot cut short";
        return shot;
    }
    auto channel = [](std::uint32_t v, std::uint32_t mask) {
        int shift = 0;
        while (mask != 0 && (mask & 1) == 0) {
            mask >>= 1;
            ++shift;
        }
        return (v >> shift) & 0xFF;
    };
    shot.width = static_cast<int>(width);
    shot.height = static_cast<int>(height);
    shot.rgb.resize(std::size_t{width} * height);
    for (std::uint32_t y = 0; y < height; ++y)
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto* p =
                reinterpret_cast<const unsigned char*>(data.data()) + pixels + y * line + 4 * x;
            std::uint32_t v = byte_order == 0
                                  ? std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 |
                                        std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24
                                  : std::uint32_t{p[3]} | std::uint32_t{p[2]} << 8 |
                                        std::uint32_t{p[1]} << 16 | std::uint32_t{p[0]} << 24;
            shot.rgb[y * width + x] =
                channel(v, red) << 16 | channel(v, green) << 8 | channel(v, blue);
        }
    return shot;
}

int expand(int v6) {
    return v6 * 4 + v6 / 16;
}

// Pixels of the picture area at (left, top) off from the frame scaled by
// the nearest centre to width x height, beyond sixel's percentage steps.
long wrong_pixels(const Shot& shot, int left, int top, const test::Frame& f, int width,
                  int height) {
    long wrong = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            int sx = static_cast<int>(std::floor((x + 0.5) * 320.0 / width));
            int sy = static_cast<int>(std::floor((y + 0.5) * 200.0 / height));
            const pc::Rgb6& c = f.palette[f.at(sx, sy)];
            std::uint32_t got = shot.at(left + x, top + y);
            const int want[3] = {expand(c.r), expand(c.g), expand(c.b)};
            const int have[3] = {int(got >> 16), int(got >> 8 & 0xFF), int(got & 0xFF)};
            for (int k = 0; k < 3; ++k)
                if (std::abs(have[k] - want[k]) > 3) {
                    ++wrong;
                    break;
                }
        }
    return wrong;
}

// Milliseconds from the time in `started` (written by date +%s%N just before
// the program was started) to its first recorded picture. The start-up
// question ends where the terminal answers its device attributes: a start
// takes a retrace and the program's own start, never the whole 150 ms wait
// of a terminal that answers nothing (a start is never quicker than that
// wait with it, so a busy machine cannot hide one).
long long start_ms(const fs::path& started, const fs::path& frames) {
    const std::string t0 = read_text(started);
    struct stat file {};
    if (t0.empty() || ::stat((frames / "000001.png").c_str(), &file) != 0) return -1;
    const long long t1 = file.st_mtim.tv_sec * 1'000'000'000LL + file.st_mtim.tv_nsec;
    return (t1 - std::stoll(t0)) / 1'000'000;
}
constexpr long long whole_wait_ms = 150;

class VirtualX {
  public:
    VirtualX() : dir_(test::temp_dir()) {
        int status = run("Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>'" +
                         (dir_ / "display").string() + "' >'" + (dir_ / "xvfb.log").string() +
                         "' 2>&1 & echo $! >'" + (dir_ / "xvfb.pid").string() + "'");
        EXPECT_EQ(status, 0);
        if (!wait_until([&] { return !read_text(dir_ / "display").empty(); })) {
            ADD_FAILURE() << "Xvfb did not start: " << read_text(dir_ / "xvfb.log");
            return;
        }
        display_ = ":" + std::to_string(std::stoi(read_text(dir_ / "display")));
    }
    ~VirtualX() {
        std::string pid = read_text(dir_ / "xvfb.pid");
        if (!pid.empty()) run("kill " + pid);
    }
    const std::string& display() const { return display_; }

  private:
    fs::path dir_;
    std::string display_;
};

// fire2x2 in xterm as a VT340 with 256 colour registers, 80 x 25 cells of
// 6 x 13 pixels (its default font): the display finds sixel by asking, the
// pixel size in the terminal's size, and draws 416 x 312 pixels from cell 6
// of row 1. Stopped, the screen shows one of the recorded frames.
TEST(TerminalReal, XtermAsVt340ShowsTheFrameInSixelPixels) {
    for (const char* tool : {"Xvfb", "xterm", "xwd"})
        ASSERT_EQ(run(std::string("command -v ") + tool + " >/dev/null"), 0)
            << tool << " is missing (apt-get install xvfb xterm x11-apps)";
    VirtualX x;
    ASSERT_FALSE(x.display().empty());
    fs::path dir = test::temp_dir();
    fs::path frames = dir / "frames", pid_file = dir / "pid", status_file = dir / "status",
             started = dir / "started";
    const std::string program = (test::bin_dir() / "fire2x2").string();
    // The program a child of a small perl parent (perl-base is in every
    // Debian), which writes down its id and then how it ended: "exited N"
    // or "killed N", which a shell's $? cannot tell apart; every VGA_
    // variable of the test's own dropped.
    const fs::path script = dir / "run.sh";
    std::ofstream(script)
        << "for v in $(env | sed -n 's/^\\(VGA_[A-Z_]*\\)=.*/\\1/p'); do unset $v; "
           "done\n"
        << "date +%s%N >'" << started.string() << "'\n"
        << "VGA_DISPLAY=terminal VGA_RECORD='" << frames.string() << "/' VGA_CLOCK=12:00:00.00 "
        << "exec perl -e '$p = fork; if ($p == 0) { exec {$ARGV[2]} $ARGV[2]; exit 127 } "
           "open P, \">\", $ARGV[0]; print P \"$p\\n\"; close P; waitpid($p, 0); "
           "open S, \">\", $ARGV[1]; "
           "print S ($? & 127 ? \"killed \" . ($? & 127) : \"exited \" . ($? >> 8)); close S' '"
        << pid_file.string() << "' '" << status_file.string() << "' '" << program << "'\n";
    ASSERT_EQ(run("DISPLAY=" + x.display() +
                  " xterm -ti vt340 -xrm 'XTerm*decTerminalID: vt340' -xrm "
                  "'XTerm*numColorRegisters: 256' -geometry 80x25+0+0 -e sh '" +
                  script.string() + "' >'" + (dir / "xterm.log").string() + "' 2>&1 &"),
              0);
    ASSERT_TRUE(wait_until([&] { return !read_text(pid_file).empty(); }))
        << read_text(dir / "xterm.log");
    const std::string pid = std::to_string(std::stoi(read_text(pid_file)));
    auto frame_count = [&] {
        std::error_code ec;
        if (!fs::is_directory(frames, ec)) return 0;
        return static_cast<int>(std::distance(fs::directory_iterator(frames), {}));
    };
    ASSERT_TRUE(wait_until([&] { return frame_count() >= 40; })) << frame_count();
    const long long start = start_ms(started, frames);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, whole_wait_ms) << "ms to the first picture";
    // Stopped, the program sends nothing more; xterm shows what came, once
    // two screenshots in a row are the same. A picture caught half drawn
    // matches no frame: three tries, a while apart, compared once the
    // recording is complete.
    auto screenshot = [&] {
        fs::path shot_file = dir / "shot.xwd";
        run("xwd -root -silent -display " + x.display() + " >'" + shot_file.string() + "'");
        return read_xwd(shot_file);
    };
    std::vector<Shot> shots;
    for (int attempt = 0; attempt < 3; ++attempt) {
        run("kill -STOP " + pid);
        Shot shot = screenshot();
        bool settled = false;
        for (auto end = std::chrono::steady_clock::now() + test::patience;
             !settled && std::chrono::steady_clock::now() < end;) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            Shot again = screenshot();
            settled = again.width > 0 && again.rgb == shot.rgb;
            shot = std::move(again);
        }
        ASSERT_TRUE(settled) << "xterm's screen never settled";
        shots.push_back(std::move(shot));
        run("kill -CONT " + pid);
        // The next try some pictures on.
        const int recorded = frame_count();
        ASSERT_TRUE(wait_until([&] { return frame_count() >= recorded + 20; })) << frame_count();
    }
    run("kill -TERM " + pid);
    ASSERT_TRUE(wait_until([&] { return !read_text(status_file).empty(); }));
    EXPECT_EQ(read_text(status_file), "exited 143");
    auto recorded = test::read_png_frames(frames);
    ASSERT_FALSE(recorded.empty());
    // 416 x 312 from cell 6 (5 columns of 6 pixels in), row 1, inside
    // xterm's border; the border's width is searched.
    const int width = 416, height = 312;
    long best = long{width} * height;
    for (const Shot& shot : shots)
        for (int border = 0; border <= 4; ++border)
            for (auto f = recorded.rbegin(); f != recorded.rend() && best > 0; ++f)
                best =
                    std::min(best, wrong_pixels(shot, border + 5 * 6, border, *f, width, height));
    EXPECT_LE(best, long{width} * height / 1000) << "wrong pixels of the best frame: " << best;
}

// tmux answers for itself (no sixel, no kitty graphics): half blocks,
// and nothing of the answers reaches the program as a key. The pane's
// title, set before, is as it was after the program (tmux takes an
// application string, as the kitty query is, for a title).
TEST(TerminalReal, TmuxGetsHalfBlocksAndItsAnswersAreNoKeys) {
    ASSERT_EQ(run("command -v tmux >/dev/null"), 0) << "tmux is missing (apt-get install tmux)";
    fs::path dir = test::temp_dir();
    const std::string socket = (dir / "tmux.socket").string();
    const std::string tmux = "tmux -S '" + socket + "' -f /dev/null ";
    fs::path status_file = dir / "status", frames = dir / "frames", started = dir / "started";
    const std::string program = (test::bin_dir() / "fire2x2").string();
    const std::string inner =
        "date +%s%N >'" + started.string() +
        "'; env -u VGA_DISPLAY -u VGA_TERMINAL -u VGA_RECORD -u VGA_KEYS -u VGA_PACE -u "
        "VGA_CLOCK VGA_DISPLAY=terminal VGA_RECORD='" +
        frames.string() + "/' '" + program + "'; echo $? >'" + status_file.string() + "'; sleep 5";
    const std::string title_file = (dir / "title").string();
    auto pane_title = [&] {
        run(tmux + "display-message -p '#{pane_title}' >'" + title_file + "' 2>/dev/null");
        return read_text(title_file);
    };
    // The session waits for its title to be set before the program starts.
    const std::string go = (dir / "go").string();
    ASSERT_EQ(run(tmux + "new-session -d -x 80 -y 25 \"while [ ! -e '" + go +
                  "' ]; do sleep 0.05; done; " + inner + "\""),
              0);
    ASSERT_EQ(run(tmux + "select-pane -T 'the title before'"), 0);
    ASSERT_EQ(pane_title(), "the title before\n");
    ASSERT_EQ(run("touch '" + go + "'"), 0);
    auto screen = [&] {
        std::string file = (dir / "pane").string();
        run(tmux + "capture-pane -p >'" + file + "' 2>/dev/null");
        return read_text(file);
    };
    EXPECT_TRUE(wait_until([&] { return screen().find("\xE2\x96\x80") != std::string::npos; }))
        << screen();
    const long long start = start_ms(started, frames);
    EXPECT_GE(start, 0);
    EXPECT_LT(start, whole_wait_ms) << "ms to the first picture";
    // A second on, it still runs, and no answer shows on its screen.
    std::this_thread::sleep_for(std::chrono::seconds(1));
    EXPECT_TRUE(read_text(status_file).empty()) << "ended by itself";
    std::string shown = screen();
    EXPECT_EQ(shown.find("Gi=31"), std::string::npos) << shown;
    run(tmux + "send-keys x");
    EXPECT_TRUE(wait_until([&] { return !read_text(status_file).empty(); }));
    EXPECT_EQ(read_text(status_file), "0\n");
    EXPECT_EQ(pane_title(), "the title before\n");
    run(tmux + "kill-server 2>/dev/null");
}

} // namespace
