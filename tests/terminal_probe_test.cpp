// What the display makes of a terminal's answers to its start-up query, and
// where a picture of real pixels goes.
#include "terminal_probe.h"

#include <gtest/gtest.h>

namespace {

using namespace pc::terminal;

// Inside tmux or screen the query leaves the kitty part out, and only it.
TEST(TerminalProbe, MultiplexersAreAskedWithoutTheKittyQuery) {
    // The values of TMUX, STY and TERM as the environment would give them; a null pointer is a
    // variable that is not set, and the case with two empty strings expects the same result as
    // unset ones.
    struct Case {
        const char *tmux, *sty, *term;
        bool inside;
    };
    // Either variable is enough whatever TERM says, as the second case shows. TERM by itself
    // counts when its name is screen or tmux, alone or followed by a dash or a dot, which is why
    // "screenplay" is outside.
    const Case cases[] = {
        {"/tmp/tmux-0/default,123,0", nullptr, "tmux-256color", true},
        {"/tmp/tmux-0/default,123,0", nullptr, "xterm-256color", true},
        {nullptr, "123.pts-0.host", "screen", true},
        {nullptr, nullptr, "screen-256color", true}, // over ssh: TERM alone tells
        {nullptr, nullptr, "screen.xterm-256color", true},
        {nullptr, nullptr, "tmux", true},
        {"", "", "xterm-256color", false},
        {nullptr, nullptr, "xterm-kitty", false},
        {nullptr, nullptr, nullptr, false},
        {nullptr, nullptr, "screenplay", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(inside_multiplexer(c.tmux, c.sty, c.term), c.inside)
            << (c.tmux ? c.tmux : "-") << " " << (c.sty ? c.sty : "-") << " "
            << (c.term ? c.term : "-");
    // The device attributes request stays last: its answer is the one that sets `done` in the
    // cases below, so the answers to the other queries should have come by then.
    EXPECT_EQ(multiplexer_probe_query, "\x1B[14t\x1B[16t\x1B[?80$p\x1B[c");
    EXPECT_EQ(multiplexer_probe_query.find("\x1B_"), std::string_view::npos);
}

TEST(TerminalProbe, AnswersOfKnownTerminalsAndOfGarbage) {
    struct Case {
        const char* name;
        std::string_view bytes;
        bool done, sixel, kitty;
        int text_width, text_height, cell_width, cell_height;
        std::string_view keys; // what is left for the key decoder
        Graphics graphics;     // with the pixel size known
    };
    // Size reports give the height first: "4;500;800" is a text area 800 wide and 500 high. In the
    // device attributes the first number is the terminal's class, so a 4 means sixel only after
    // it. Sizes are capped at 99999. Sequences that are unfinished, broken or unknown go to the
    // keys byte for byte, since they may have been typed.
    const Case cases[] = {
        {"sixel terminal", "\x1B[4;500;800t\x1B[6;20;10t\x1B[?80;1$y\x1B[?63;1;2;4;6;9;15;22c",
         true, true, false, 800, 500, 10, 20, "", Graphics::sixel},
        {"kitty", "\x1B_Gi=31;OK\x1B\\\x1B[4;600;900t\x1B[6;24;11t\x1B[?62;c", true, false, true,
         900, 600, 11, 24, "", Graphics::kitty},
        {"both: kitty wins", "\x1B_Gi=31;OK\x1B\\\x1B[?62;4;22c", true, true, true, 0, 0, 0, 0, "",
         Graphics::kitty},
        {"kitty query refused", "\x1B_Gi=31;EINVAL:bad\x1B\\\x1B[?62;c", true, false, false, 0, 0,
         0, 0, "", Graphics::blocks},
        {"plain VT100", "\x1B[?1;2c", true, false, false, 0, 0, 0, 0, "", Graphics::blocks},
        {"class 4 is no attribute", "\x1B[?4;6c", true, false, false, 0, 0, 0, 0, "",
         Graphics::blocks},
        {"nothing", "", false, false, false, 0, 0, 0, 0, "", Graphics::blocks},
        {"keys meanwhile", "a\x1B[A\x1B[?62;4cb", true, true, false, 0, 0, 0, 0, "a\x1B[Ab",
         Graphics::sixel},
        {"cut off by the timeout", "\x1B[?62;4", false, false, false, 0, 0, 0, 0, "\x1B[?62;4",
         Graphics::blocks},
        {"kitty answer cut off", "\x1B_Gi=31;O", false, false, false, 0, 0, 0, 0, "\x1B_Gi=31;O",
         Graphics::blocks},
        {"huge and zero sizes", "\x1B[4;99999999;99999999t\x1B[6;0;0t\x1B[?62c", true, false, false,
         99999, 99999, 0, 0, "", Graphics::blocks},
        {"garbage", "\x01\xFF\x1B[?6x\x1B[?;;;;;;;;;;;;;;;;;;;;;;;4c", true, true, false, 0, 0, 0,
         0, "\x01\xFF\x1B[?6x", Graphics::sixel},
        {"a wrong id is no kitty", "\x1B_Gi=32;OK\x1B\\\x1B[?62c", true, false, false, 0, 0, 0, 0,
         "", Graphics::blocks},
        {"a stray control byte", "\x1B[4;5\x07\x1B[?62c", true, false, false, 0, 0, 0, 0,
         "\x1B[4;5\x07", Graphics::blocks},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string keys;
        ProbeAnswers a = read_answers(c.bytes, &keys);
        EXPECT_EQ(a.done, c.done);
        EXPECT_EQ(a.sixel, c.sixel);
        EXPECT_EQ(a.kitty, c.kitty);
        EXPECT_EQ(a.text_width, c.text_width);
        EXPECT_EQ(a.text_height, c.text_height);
        EXPECT_EQ(a.cell_width, c.cell_width);
        EXPECT_EQ(a.cell_height, c.cell_height);
        EXPECT_EQ(keys, c.keys);
        // With `true` the pixel size counts as known even in cases without a size report, so sixel
        // can be chosen there.
        EXPECT_EQ(choose_graphics(a, true), c.graphics);
        // Only the first case starts this way, and it alone carries an answer for mode 80; 0
        // stands for no answer.
        EXPECT_EQ(a.sixel_display_mode, c.bytes.starts_with("\x1B[4;500") ? 1 : 0);
    }
    EXPECT_EQ(read_answers("\x1B[?80;2$y\x1B[?62c").sixel_display_mode, 2);
    // A report on another mode is not taken for mode 80.
    EXPECT_EQ(read_answers("\x1B[?81;1$y\x1B[?62c").sixel_display_mode, 0);
    std::string keys;
    // With a space where the "$" belongs it is no mode report, so it is left whole for the key
    // decoder.
    EXPECT_EQ(read_answers("\x1B[?80;1 y", &keys).sixel_display_mode, 0);
    EXPECT_EQ(keys, "\x1B[?80;1 y");
}

TEST(TerminalProbe, SixelNeedsAPixelSize) {
    ProbeAnswers a = read_answers("\x1B[?63;4c");
    // The terminal does offer sixel here (attribute 4), but without a pixel size the blocks are
    // used.
    EXPECT_EQ(choose_graphics(a, false), Graphics::blocks);
    a = read_answers("\x1B_Gi=31;OK\x1B\\\x1B[?63c");
    EXPECT_EQ(choose_graphics(a, false), Graphics::kitty); // the terminal scales
}

TEST(TerminalProbe, CellSizeFromTheTerminalThenTheAnswers) {
    // The three sources disagree on purpose, so each result shows which was used: the terminal's
    // own size gives 800 / 80 = 10 by 500 / 25 = 20, the text area answer 960 / 80 = 12 by 600 /
    // 25 = 24, and the cell answer 9 by 17, used last.
    ProbeAnswers both = read_answers("\x1B[4;600;960t\x1B[6;17;9t\x1B[?62c");
    ProbeAnswers cell = read_answers("\x1B[6;17;9t\x1B[?62c");
    ProbeAnswers none = read_answers("\x1B[?62c");
    EXPECT_EQ(cell_size(80, 25, 800, 500, both), (CellSize{10, 20}));
    EXPECT_EQ(cell_size(80, 25, 0, 0, both), (CellSize{12, 24}));
    EXPECT_EQ(cell_size(80, 25, 0, 0, cell), (CellSize{9, 17}));
    EXPECT_EQ(cell_size(80, 25, 0, 0, none), (CellSize{}));
    // Without columns and rows there is no cell size, even though pixel sizes are at hand.
    EXPECT_EQ(cell_size(0, 0, 800, 500, both), (CellSize{}));
}

TEST(TerminalProbe, PicturesFitAt4To3Centred) {
    struct Case {
        int columns, rows;
        CellSize cell;
        // In order: the terminal's columns and rows, the picture's left column and top row counted
        // from 0, its width and height in pixels, and the columns and rows it covers.
        PixelLayout sixel, kitty;
    };
    // Sixel pictures keep their exact pixels and may end inside a cell: 1180 high allows 1573 x
    // 1179, which covers 158 x 59 cells, and (200 - 158) / 2 = 21 columns stay free at the left.
    // Kitty pictures are rounded to whole cells: 500 high allows 666 wide, which becomes 67
    // columns or 670 pixels. With a single row sixel uses that row, as there is no other.
    const Case cases[] = {
        // 80 x 25 of 10 x 20: sixel keeps the last row free: 800 x 480 of room.
        {80, 25, {10, 20}, {80, 25, 8, 0, 640, 480, 64, 24}, {80, 25, 6, 0, 670, 500, 67, 25}},
        // 200 x 60: 2000 x 1180 of room, the height decides.
        {200,
         60,
         {10, 20},
         {200, 60, 21, 0, 1573, 1179, 158, 59},
         {200, 60, 20, 0, 1600, 1200, 160, 60}},
        // Wide cells in a tall terminal: the width decides.
        {40, 50, {16, 16}, {40, 50, 0, 9, 640, 480, 40, 30}, {40, 50, 0, 10, 640, 480, 40, 30}},
        // A huge terminal: the picture stops at 2560 x 1920.
        {500,
         200,
         {10, 20},
         {500, 200, 122, 51, 2560, 1920, 256, 96},
         {500, 200, 122, 52, 2560, 1920, 256, 96}},
        // One cell.
        {1, 1, {10, 20}, {1, 1, 0, 0, 10, 7, 1, 1}, {1, 1, 0, 0, 10, 20, 1, 1}},
        // A terminal that claims 99999-pixel cells, and many of them (found by
        // fuzzing: the room in pixels overflowed 32 bits).
        {9808,
         6144,
         {99999, 99999},
         {9808, 6144, 4903, 3071, 2560, 1920, 1, 1},
         {9808, 6144, 4903, 3071, 99999, 99999, 1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.columns) + "x" + std::to_string(c.rows));
        EXPECT_EQ(fit_sixel(c.columns, c.rows, c.cell), c.sixel);
        EXPECT_EQ(fit_kitty(c.columns, c.rows, c.cell), c.kitty);
    }
}

} // namespace
