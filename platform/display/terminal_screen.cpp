#include "terminal_screen.h"

#include "terminal_bytes.h"

#include "keyboard.h"

namespace pc::terminal {

namespace {

// Sixel: pictures where the cursor is (sixel scrolling on, so not at the
// top left) and 256 colour registers where the terminal lets us choose.
constexpr std::string_view take_sixel = "\x1B[?80l\x1B[?1;3;256S";
// The registers back to the terminal's own count; the display mode as it was.
constexpr std::string_view give_back_sixel = "\x1B[?1;2S";
constexpr std::string_view give_back_sixel_mode_set = "\x1B[?1;2S\x1B[?80h";

// A picture in pixels goes in one synchronised update, like the blocks.
constexpr std::string_view begin_update = "\x1B[?2026h";
constexpr std::string_view end_update = "\x1B[?2026l";

// A terminal sends a key's sequence in one piece: an Esc followed by nothing
// for this long is the Esc key.
constexpr std::uint64_t lone_escape_ns = 25'000'000;

// Where a terminal that can draw pixels tells no size: a common cell.
constexpr CellSize assumed_cell{10, 20};

void type(const TypedKeys& keys) {
    for (const TypedKey& k : keys) k.ctrl_break ? type_ctrl_break() : type_key(k.key);
}

} // namespace

void Screen::choose(const ProbeAnswers& answers, bool pixels_known, std::string keys) {
    answers_ = answers;
    probe_keys_ = std::move(keys);
    drawing_ = kind_ == TerminalKind::blocks  ? Graphics::blocks
               : kind_ == TerminalKind::sixel ? Graphics::sixel
               : kind_ == TerminalKind::kitty ? Graphics::kitty
                                              : choose_graphics(answers_, pixels_known);
    take_ = give_back_ = {};
    if (drawing_ == Graphics::sixel) {
        sixel_ = std::make_unique<SixelEncoder>();
        take_ = take_sixel;
        give_back_ = answers_.sixel_display_mode == 1 ? give_back_sixel_mode_set : give_back_sixel;
    } else if (drawing_ == Graphics::kitty) {
        kitty_ = std::make_unique<KittyEncoder>();
        give_back_ = kitty_delete;
    }
}

Screen::Frame Screen::draw(const Picture& picture, const TerminalSize& size, bool redraw) {
    if (drawing_ == Graphics::blocks) {
        encoder_.set_layout(fit_picture(size.columns, size.rows));
        if (redraw) encoder_.redraw_all();
        pieces_[0] = encoder_.encode(picture.pixels, picture.palette);
        if (pieces_[0].empty()) return {};
        return {std::span(pieces_).first(1), output::Kind::text};
    }
    CellSize cell = cell_size(size.columns, size.rows, size.x_pixels, size.y_pixels, answers_);
    if (cell.width == 0) cell = assumed_cell;
    const PixelLayout layout = drawing_ == Graphics::sixel
                                   ? fit_sixel(size.columns, size.rows, cell)
                                   : fit_kitty(size.columns, size.rows, cell);
    const bool clear = redraw || !(layout == layout_);
    layout_ = layout;
    std::string_view image;
    output::Kind kind = output::Kind::sixel;
    if (drawing_ == Graphics::sixel) {
        sixel_->set_size(layout.width, layout.height);
        image = sixel_->encode(picture.pixels, picture.palette);
    } else {
        kitty_->set_cells(layout.cell_columns, layout.cell_rows);
        image = kitty_->encode(picture.pixels, picture.palette);
        kind = output::Kind::kitty;
    }
    // Before it: the update begun, the screen cleared where the picture
    // moved, the cursor to the picture's first cell.
    std::size_t n = 0;
    append(before_, n, begin_update);
    if (clear) append(before_, n, "\x1B[0m\x1B[2J");
    append(before_, n, "\x1B[");
    append_number(before_, n, static_cast<unsigned>(layout.top + 1));
    append(before_, n, ";");
    append_number(before_, n, static_cast<unsigned>(layout.left + 1));
    append(before_, n, "H");
    pieces_ = {std::string_view{before_.data(), n}, image, end_update};
    return {pieces_, kind};
}

void Screen::read(std::span<const std::uint8_t> bytes, std::uint64_t now) {
    type_probe_keys(now);
    for (const std::uint8_t byte : bytes) type(decoder_.feed(byte));
    if (!bytes.empty()) last_input_ns_ = now;
}

void Screen::nothing_read(std::uint64_t now) {
    if (type_probe_keys(now)) return;
    if (decoder_.waiting() && now - last_input_ns_ >= lone_escape_ns) type(decoder_.timeout());
}

// Keys typed while the terminal was being asked, before any that came after.
bool Screen::type_probe_keys(std::uint64_t now) {
    if (probe_keys_.empty()) return false;
    for (char c : probe_keys_) type(decoder_.feed(static_cast<std::uint8_t>(c)));
    probe_keys_.clear();
    last_input_ns_ = now;
    return true;
}

} // namespace pc::terminal
