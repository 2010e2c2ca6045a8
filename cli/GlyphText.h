#pragma once

#include "editor/EditorState.h"
#include "generate/GlyphBits.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// One --glyph FONT:CODES argument: FONT an index 1..16 or a font's name, CODES a comma list of codes and
// ranges as --keep takes them (65, 0x41, 'A', 0x41-0x5A) or of group names (digits, upper, lower,
// special, all), read without regard to case.
struct TGlyphArg {
    std::string Font;
    std::vector<int> Codes; // in the order given, each once
};

// Parses "FONT:CODES" (the last colon outside a quoted character ends FONT: a name may hold one). Throws
// std::invalid_argument with a message for the user that names the item.
TGlyphArg ParseGlyphArg(const std::string& text);

// How a pixel is drawn in text: '#' set, '.' clear, '!' set but dropped by the conversion, ' ' cropped.
char PixelChar(TPixel pixel);

// Appends the 32 pixels of row word `word` (value `value`) in `order`.
void AppendWordPixels(std::string& line, const TGlyphRowShape& shape, std::uint32_t value, std::int64_t word,
                      TBitOrder order);

// The whole drawing of a glyph held in memory: its rows, one line each.
std::string GlyphRowsText(const TGlyphBits& glyph, TBitOrder order);

// The line above a glyph's rows: "font 11 (Large), code 0x41 'A': 12 rows of 12 words, 144 words, 192
// after; kept; 3 rows lose 5 set bits (!)"; `kept` whether the job's choice keeps the glyph.
std::string GlyphHeader(const TQxImage& image, const TGlyphFigures& figures, bool kept);

// The line before the glyphs that says how they are drawn.
std::string GlyphLegend(TBitOrder order);

} // namespace qx
