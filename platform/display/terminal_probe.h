// What the terminal can draw, asked at start: the kitty graphics query, the
// pixel size queries and the primary device attributes (which every
// terminal answers, last, so their answer ends the wait). Then where a
// picture of real pixels goes in a terminal of a given size.
#pragma once

#include <string>
#include <string_view>

namespace pc::terminal {

enum class Graphics { blocks, sixel, kitty };

// Sent once at start, in this order.
inline constexpr std::string_view probe_query =
    "\x1B_Gi=31,s=1,v=1,a=q,t=d,f=24;AAAA\x1B\\" // kitty: a 1 x 1 picture, only checked
    "\x1B[14t"                                   // the text area in pixels
    "\x1B[16t"                                   // one cell in pixels
    "\x1B[?80$p"                                 // sixel display mode: set or not
    "\x1B[c";                                    // primary device attributes
// Inside tmux or screen: no kitty query. They take an application string
// for a title (tmux shows it as the pane's), and draw no kitty pictures.
inline constexpr std::string_view multiplexer_probe_query =
    probe_query.substr(probe_query.find("\x1B[14t"));

// Whether the terminal is a multiplexer's pane, from TMUX, STY (screen's)
// and TERM (tmux and screen set their own, which ssh carries along).
bool inside_multiplexer(const char* tmux, const char* sty, const char* term);
// How long the answers may take, all together.
inline constexpr int probe_timeout_ms = 150;

struct ProbeAnswers {
    bool done = false;                   // the device attributes came: nothing more will
    bool sixel = false;                  // they list sixel graphics (attribute 4)
    bool kitty = false;                  // the graphics query was answered OK
    int text_width = 0, text_height = 0; // pixels, 0: not told
    int cell_width = 0, cell_height = 0;
    int sixel_display_mode = 0; // as DECRQM tells: 1 set, 2 reset, 0 not told
};

// Reads everything the terminal sent since the query. Answers are taken out;
// whatever else came (keys typed meanwhile) is appended to `keys`, in order.
ProbeAnswers read_answers(std::string_view bytes, std::string* keys = nullptr);

// The drawing a terminal gets: `forced` where the user chose (blocks never
// needs asking), else kitty, then sixel where it can be sized, else blocks.
Graphics choose_graphics(const ProbeAnswers& answers, bool pixel_size_known);

// A cell's size in pixels from what is known, in order: the terminal's own
// pixel size (TIOCGWINSZ), the text area it answered, the cell it answered.
// 0 x 0 where nothing is known.
struct CellSize {
    int width = 0, height = 0;
    friend constexpr bool operator==(const CellSize&, const CellSize&) = default;
};
CellSize cell_size(int columns, int rows, int x_pixels, int y_pixels, const ProbeAnswers& answers);

// The picture in pixels: the largest 4:3 area that fits, centred on cells.
struct PixelLayout {
    int columns = 0, rows = 0;           // the terminal
    int left = 0, top = 0;               // the picture's first cell, 0-based
    int width = 0, height = 0;           // the picture in pixels
    int cell_columns = 0, cell_rows = 0; // cells it covers
    friend constexpr bool operator==(const PixelLayout&, const PixelLayout&) = default;
};
// Sixel: pixel exact; the bottom row stays free, since a picture that reaches
// it would scroll the screen in terminals that move the cursor below it.
PixelLayout fit_sixel(int columns, int rows, CellSize cell);
// Kitty: whole cells (the terminal scales), the nearest to 4:3 that fits.
PixelLayout fit_kitty(int columns, int rows, CellSize cell);

} // namespace pc::terminal
