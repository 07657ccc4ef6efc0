// The kitty graphics protocol for terminals that speak it: each picture is
// sent whole at 320 x 200 (an indexed PNG, or RGB deflated) in base64
// chunks under one image id, replacing the last one in place; the terminal
// scales it to the cells it is placed on.
#pragma once

#include "vga.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

namespace pc::terminal {

enum class KittyFormat { png, rgb_deflated };

// The id every picture is sent under.
inline constexpr unsigned kitty_image_id = 1300;
// Deletes the picture and its data: for the way out.
inline constexpr std::string_view kitty_delete = "\x1B_Ga=d,d=I,i=1300,q=2;\x1B\\";
// Ends a transfer cut off after any chunk: an empty last chunk (which, as
// the picture is then incomplete, the terminal drops without a word).
inline constexpr std::string_view kitty_cut_off = "\x1B_Gm=0,q=2;\x1B\\";

class KittyEncoder {
  public:
    explicit KittyEncoder(KittyFormat format = KittyFormat::png);
    ~KittyEncoder();
    KittyEncoder(const KittyEncoder&) = delete;
    KittyEncoder& operator=(const KittyEncoder&) = delete;

    // The cells the picture covers (at least one each way).
    void set_cells(int columns, int rows);
    // One picture: the chunks that transmit it and place it at the cursor
    // (which stays where it is). Valid until the next call.
    std::string_view encode(std::span<const std::uint8_t, framebuffer_size> pixels,
                            const Palette& palette);

  private:
    struct Deflater;
    void put(std::string_view bytes);
    void put_number(unsigned n);
    std::size_t build_png(std::span<const std::uint8_t, framebuffer_size> pixels,
                          const Palette& palette);
    std::size_t build_rgb(std::span<const std::uint8_t, framebuffer_size> pixels,
                          const Palette& palette);

    KittyFormat format_;
    int columns_ = 1, rows_ = 1;
    std::unique_ptr<Deflater> deflater_;
    std::vector<std::uint8_t> data_; // the picture as sent, before base64
    std::vector<char> out_;
    std::size_t size_ = 0;
};

} // namespace pc::terminal
