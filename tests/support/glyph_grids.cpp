/*
 * Looks up one pixel of a glyph in grids written out as text, where X is a set pixel.
 */
#include "glyph_grids.h"

#include <gtest/gtest.h>

namespace test {

bool glyph_grid_pixel(unsigned char code, int column, int row) {
    for (const GlyphGrid& g : glyph_grids)
        if (g.code == code) return g.rows[static_cast<std::size_t>(row)][column] == 'X';
    ADD_FAILURE() << "no grid written out for glyph " << int{code};
    return false;
}

} // namespace test
