#pragma once

#include <cstdint>
#include <vector>

namespace qx {

// The small bitmap font the sample job draws its glyphs from: every printable ASCII character on a grid
// of 5 x 7, a few symbols at 127..255 (arrows, units, a heart, a check mark), and for each other code a
// frame around its two hex digits, as a font tool shows a glyph it has no shape for.
struct TSampleShapeBits {
    int Width = 0, Height = 0;
    std::vector<bool> Ink; // Height rows of Width pixels, row by row from the top, left to right

    std::size_t Index(int x, int y) const
    {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(Width) + static_cast<std::size_t>(x);
    }
    bool At(int x, int y) const { return Ink[Index(x, y)]; }
    void Set(int x, int y, bool ink) { Ink[Index(x, y)] = ink; }
};

// The shape of `code` (0..255): a designed character without a margin, or the frame of its hex digits.
TSampleShapeBits SampleShape(int code);
// The same within a margin of one pixel all round, for glyphs drawn clear of their box's edges.
TSampleShapeBits SampleShapeWithMargin(int code);

} // namespace qx
