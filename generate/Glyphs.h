#pragma once

#include "editor/EditorState.h"

#include <cstdint>

namespace qx {

// Reads and drops n words of the font data input; nothing for n <= 0.
void SkipGlyph(TConvState& state, std::int64_t n);

// Copies one glyph of `font` with `rows` rows from the input to the output, the input being at the
// glyph's first word. A big font's rows are repacked by ConvertGlyphRows; other fonts' words pass through.
// Afterwards WordsWritten holds the glyph's output length and OutRowWords its last row's length (the
// font's row width when the glyph has no rows). A negative start also clears the font's start-clear word
// in the editor's image.
void CopyGlyph(TEditorState& editor, int font, std::int64_t rows);

// Repacks `rows` rows of `rowWords` input words into segments of at most 16 words: data words made of
// input bits shifted across word boundaries, a tail word of 12 bits, zeros up to the sixteenth word.
// A row first drops SkipCount words (never more than its own), and its first segment starts at StartCol.
void ConvertGlyphRows(TConvState& state, std::int32_t rowWords, std::int64_t rows);

// The number of words ConvertGlyphRows writes for one row, without reading or writing anything.
std::int64_t ConvertedRowWords(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount);

} // namespace qx
