// Sixel pictures for terminals that draw pixels: the 320 x 200 indexed
// picture scaled (nearest neighbour) to a size in pixels and written as one
// DCS sixel image, each colour register it uses set from the DAC first.
// Each band of six rows goes in passes, left to right, a pass's one bits
// painting over those before: a colour may paint pixels that a later pass
// paints again, where that makes fewer and longer runs.
#pragma once

#include "vga.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace pc::terminal {

// The largest picture drawn in pixels; a terminal bigger than this gets it
// centred at this size, so the memory for it stays bounded.
inline constexpr int largest_pixel_width = 2560, largest_pixel_height = 1920;

class SixelEncoder {
  public:
    // The size pictures are drawn at (each clamped to 1..largest_*); sizes
    // the buffers for the worst picture of that size.
    void set_size(int width, int height);
    int width() const { return width_; }
    int height() const { return height_; }
    // One whole sixel image, DCS to ST. Valid until the next call.
    std::string_view encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                            const Palette& palette);

  private:
    void put_char(char c);
    void put_repeat(char sixel, int count);
    void select_colour(std::uint8_t colour);
    void define_colour(std::uint8_t index, unsigned number, const Palette& palette);
    void encode_band(const std::uint8_t* pixels, int band);
    void number_registers();

    int width_ = 0, height_ = 0;
    std::vector<std::uint16_t> column_start_;         // source column -> first picture column (321)
    std::vector<std::uint8_t> source_row_;            // picture row -> source row
    std::array<std::uint16_t, screen_width> shown_{}; // the source columns wide enough to show
    int shown_columns_ = 0;
    std::vector<char> out_;
    std::size_t size_ = 0;

    // Palette index -> the colour it is drawn as: the first index of the
    // picture with the same DAC entry (identical entries share a register).
    std::array<std::uint8_t, 256> colour_of_{};
    std::array<std::uint32_t, 256> selections_{}; // per colour, about how often selected
    std::array<std::uint8_t, 256> register_of_{}; // colour -> register number
    std::array<std::uint8_t, 256> by_selections_{};
    int colours_ = 0; // colours of this picture, in by_selections_

    // Per band: for each colour, its columns (picture columns from, to and
    // the six bits where it shows), chained in column order. The entries
    // of one column are consecutive and share their start.
    std::array<std::uint16_t, screen_width * 6> entry_start_{}, entry_end_{};
    std::array<std::uint8_t, screen_width * 6> entry_bits_{};
    std::array<std::int16_t, screen_width * 6> entry_next_{};
    std::array<std::uint16_t, screen_width * 6> entry_pass_{};
    int entries_ = 0;
    std::array<std::int16_t, 256> head_{}, tail_{};
    std::array<std::uint8_t, 256> used_{};         // colours of this band, in first-seen order
    std::array<std::uint16_t, 256> column_seen_{}; // source column + 1 where last seen
    std::array<std::uint8_t, 256> column_bits_{};

    // A colour's stretch of entries with no long gap: written whole, in a
    // pass of the band that other colours' stretches share where they do
    // not overlap it.
    struct Stretch {
        std::uint16_t start, end; // picture columns
        std::int16_t first, last; // its entries, chained from first
        std::uint16_t pass;
        std::uint8_t colour;
    };
    void put_stretch(const Stretch& stretch, int& cursor);
    std::uint8_t bits_painted_later(int entry) const;
    void widen_run_to(int column);
    void put_run(int& cursor);
    // The run being written: the bits its entries need, those it may paint
    // (a later pass paints over them), its columns, its last entry and its
    // stretch's pass.
    std::uint8_t run_needs_ = 0, run_may_ = 0;
    int run_start_ = 0, run_end_ = -1, run_last_ = 0, run_pass_ = 0;
    std::array<Stretch, screen_width * 6> stretches_{};
    std::array<std::int16_t, screen_width * 6> stretch_at_{}; // first entry -> its stretch
    std::array<std::int16_t, screen_width * 6> order_{};      // stretches by start
    std::array<std::int16_t, screen_width * 6 + 1> unused_{}; // order position -> next not written
    std::array<std::int16_t, screen_width * 6> written_{};    // stretches in the order written
    int current_colour_ = -1;

    // Per palette index: the text that sets a register to its colour
    // (";2;r;g;b", after the register's number), rebuilt when the DAC
    // entry changes.
    std::array<Rgb6, 256> register_rgb_{};
    std::array<std::array<char, 16>, 256> register_text_{};
    std::array<std::uint8_t, 256> register_length_{};
};

} // namespace pc::terminal
