#pragma once

#include "ConvState.h"
#include "editor/EditorState.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace qx {

// The row conversion of big fonts repacks each glyph row into segments of 16 output words: nine data
// words made of input bits shifted across word boundaries, one tail word carrying 12 bits, and zeros up
// to the sixteenth column. Every row starts at shift 0; a tail that takes a fresh input word at shift s
// sets the next shift to 20 - s, a tail taken from the carried word at s > 12 sets it to s - 12. So the
// shifts of a row's segments run 0, 20, 8, 12, 8, 12, ...
//
// A 12-word row w1..w12, start column 0, no skipped words, becomes two segments (32 words):
//
//   column:    0    1  ...  8    9                10 .. 15
//   segment 1  w1   w2 ...  w9   w10 & 0xFFF      0 .. 0       shift 0; the tail reads w10: next shift 20
//
//   column:    0                  1                  2                  3 .. 15
//   segment 2  w10>>12 | w11<<20  w11>>12 | w12<<20  (w12>>12) & 0xFFF  0 .. 0
//                                                                  shift 20; the tail comes from the
//                                                                  carry (w12): next shift 8
//
// The top 8 bits of w12 are still in the carry when the row ends: they are not written. From the third
// segment's tail on, a fresh tail word loses the bits that the next shift does not reach (bits 4..19 of
// it at shift 8, bits 0..23 at shift 12). A row's first segment starts at the font's start column and
// has (9 - start column) mod 256 data words; a row whose tail finds no input left ends with that tail.
// A negative start drops its skip count of words at the start of every row (never more than the row).

// Reads and drops n words of the font data input; nothing for n <= 0.
void SkipGlyph(TConvState& state, std::int64_t n);

// What copying one glyph wrote.
struct TGlyphCopy {
    std::int64_t Words = 0;        // the glyph's output length
    std::int32_t LastRowWords = 0; // its last row's length; the font's row width when it has no rows
    std::int64_t LostRows = 0;     // its rows holding a set bit the conversion drops, when counted

    bool operator==(const TGlyphCopy&) const = default;
};

// Copies one glyph of `font` with `rows` rows from the state's input to its output, the input being at
// the glyph's first word. A big font's rows are repacked by ConvertGlyphRows; other fonts' words pass
// through.
TGlyphCopy CopyGlyph(TConvState& state, const TEditorState& editor, int font, std::int64_t rows);

// Repacks `rows` rows of `rowWords` input words as drawn above. A row first drops SkipCount words (never
// more than its own), and its first segment starts at StartCol. Returns the words written, the last
// row's length (rowWords when there are no rows) and, when the state asks (CountLostRows), the rows that
// hold a set bit the conversion drops.
TGlyphCopy ConvertGlyphRows(TConvState& state, std::int32_t rowWords, std::int64_t rows);

// The input bits of one row shape (row width, start column, skip count) that the conversion does not
// carry to the output. The conversion is bitwise linear and every output bit is one input bit or zero,
// so a bit is lost exactly when a row holding only that bit converts to all zeros: the bits still in the
// carry when a row ends, and from the third segment's tail on the parts of fresh tail words the next
// shift does not reach. Words that a negative start drops are the target's cropping, not loss: their
// mask is 0. Worked out once from the conversion's own layout of the row; a row is then checked with an
// AND of the few words that can lose bits. Wide rows repeat a fixed pattern every 20 input words, so the
// mask keeps at most about a thousand words whatever the width.
class TLostBitMask {
public:
    TLostBitMask() = default;
    TLostBitMask(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount);

    bool Fits(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount) const noexcept
    {
        return rowWords_ == rowWords && startCol_ == startCol && skipCount_ == skipCount;
    }
    std::int32_t RowWords() const noexcept { return rowWords_; }

    // The lost bits of word `word` (0 .. RowWords - 1) of a row.
    std::uint32_t At(std::int64_t word) const;
    // Whether a row (RowWords words) holds a set bit that is lost.
    bool Loses(const std::uint32_t* row) const;
    // Of `rows` rows `stride` words apart, the number that hold a set bit that is lost.
    std::int64_t CountLosing(const std::uint32_t* rows, std::size_t stride, std::size_t count) const;
    // Whether the shape loses any bit at all.
    bool Any() const noexcept { return !entries_.empty(); }

private:
    struct TEntry {
        std::uint32_t Word; // in the row (of the reduced row, for wide rows)
        std::uint32_t Bits;
    };
    std::int32_t rowWords_ = 0;
    std::uint8_t startCol_ = 0, skipCount_ = 0;
    // A wide row is its reduced row (the same shape less `periods_` times 20 words) with the 20 words
    // from FoldWord repeated `periods_` more times.
    std::int64_t periods_ = 0;
    std::vector<std::uint32_t> words_; // the (reduced) row's mask
    std::vector<TEntry> entries_;      // its words that are not 0, in order
};

// The processor instructions that the conversion of whole rows is made with: words one at a time, or SSE2
// vectors (every x86-64 processor has them). Both give the same words.
enum class TConversionVectors : std::uint8_t { None, Sse2 };

// Those that this build can use, narrowest first. Conversions use the last one.
std::vector<TConversionVectors> AvailableConversionVectors();

// Makes this thread's conversions use `vectors` (one of the available ones), or the widest with nullopt.
void UseConversionVectors(std::optional<TConversionVectors> vectors);

// The number of words ConvertGlyphRows writes for one row, without reading or writing anything.
std::int64_t ConvertedRowWords(std::int32_t rowWords, std::uint8_t startCol, std::uint8_t skipCount);

} // namespace qx
