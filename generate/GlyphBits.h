#pragma once

#include "Glyphs.h"
#include "editor/EditorState.h"
#include "formats/FileSystem.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace qx {

class TFntReader;

// A glyph's bits as the target gets them. The format says nothing of what a bit means on the target's
// screen; glyphs are drawn in the order the row conversion streams a row's bits: bit 0 of word 0 is
// the leftmost pixel, bit 31 of word 0 is followed by bit 0 of word 1. The other order shows each word
// most significant bit first (bit 31 of word 0 leftmost), words still left to right.
//
//   a row of one word, 0x80000003:   Stream                ##.............................#
//                                    MostSignificantFirst  #.............................##
enum class TBitOrder : std::uint8_t { Stream, MostSignificantFirst };

// Pixel x (from 0, left to right) of a row: its word and the bit of that word.
constexpr std::int64_t PixelWord(std::int64_t x) { return x / 32; }
constexpr unsigned PixelBit(std::int64_t x, TBitOrder order)
{
    const auto bit = static_cast<unsigned>(x % 32);
    return order == TBitOrder::Stream ? bit : 31 - bit;
}

// What a pixel is on the target: clear, set, set in the font data but dropped by the row conversion,
// or in a word that a negative start crops (set or clear: the target never gets the word).
enum class TPixel : std::uint8_t { Clear, Set, Dropped, Cropped };

// How the rows of one font reach the target, the same for all its glyphs: for a big font, the bits of
// each row word the row conversion drops (TLostBitMask) and the words a negative start crops; a font
// that is not big is copied as it is.
class TGlyphRowShape {
public:
    TGlyphRowShape() = default;
    TGlyphRowShape(std::int32_t rowWords, bool big, TStartByte start);
    TGlyphRowShape(const TEditorState& editor, int font);

    std::int32_t RowWords() const noexcept { return rowWords_; }
    bool Big() const noexcept { return big_; }
    TStartByte Start() const noexcept { return start_; }
    // Words at the start of every row that a negative start crops (never more than the row); 0 for a
    // font that is not big.
    std::int64_t CroppedWords() const noexcept { return cropped_; }
    bool Cropped(std::int64_t word) const noexcept { return word < cropped_; }
    // The bits of row word `word` (0 .. RowWords - 1) the conversion drops: 0 for a font that is not
    // big and for cropped words (cropping is not loss).
    std::uint32_t LostMask(std::int64_t word) const { return big_ && mask_.Any() ? mask_.At(word) : 0; }
    // Whether the shape drops any bit at all.
    bool LosesAny() const noexcept { return big_ && mask_.Any(); }
    // The words the target gets for one row: the converted row for a big font, the row itself else.
    std::int64_t RowWordsAfter() const noexcept { return after_; }

    // Bit `bit` of row word `word`, whose value is `value`.
    TPixel Pixel(std::uint32_t value, std::int64_t word, unsigned bit) const
    {
        if (Cropped(word))
            return TPixel::Cropped;
        if ((value >> bit & 1u) == 0)
            return TPixel::Clear;
        return (LostMask(word) >> bit & 1u) != 0 ? TPixel::Dropped : TPixel::Set;
    }
    // Pixel x of a whole row (RowWords words) in `order`.
    TPixel Pixel(const std::uint32_t* row, std::int64_t x, TBitOrder order) const
    {
        const std::int64_t word = PixelWord(x);
        return Pixel(row[word], word, PixelBit(x, order));
    }

private:
    std::int32_t rowWords_ = 0;
    bool big_ = false;
    TStartByte start_{};
    std::int64_t cropped_ = 0;
    std::int64_t after_ = 0;
    TLostBitMask mask_;
};

// One glyph's figures.
struct TGlyphFigures {
    int Font = 0;
    int Code = 0;
    bool Used = false; // some text entry uses the font (else the Generate pass keeps none of its glyphs)
    bool Big = false;
    std::int32_t RowWords = 0;
    std::int64_t Rows = 0;          // whole rows
    std::int64_t Words = 0;         // as stored in the font data file, trailing words included
    std::int64_t TrailingWords = 0; // words past the last whole row (the Generate pass refuses to copy it)
    std::int64_t WordsAfter = 0;    // what the Generate pass writes for it when a used font keeps it
    std::int64_t CroppedWords = 0;  // of each row, cropped by a negative start
    // Rows holding a set bit the conversion drops, and those bits in all; -1 until the rows are read.
    std::int64_t LostRows = -1;
    std::int64_t LostBits = -1;

    bool operator==(const TGlyphFigures&) const = default;
};

// Where glyph `code` of `font` (1..16) lies and the figures that need no reading (LostRows and LostBits
// stay -1). Throws QxError, naming the font and the code, when its rows cannot be read: a font without
// a positive row width, a negative or decreasing offset, or a glyph past the file's `fntSizeWords` words.
TGlyphFigures GlyphPlace(const TEditorState& editor, int font, int code, std::uint64_t fntSizeWords);

// A run of consecutive words of one row: row `row`, from row word `word`, `count` words (valid during
// the call only). A row comes in one piece or several, in order; pieces are at most a buffer long, so
// rows of any width stream through fixed memory.
using TGlyphPiece =
    std::function<void(std::int64_t row, std::int64_t word, const std::uint32_t* words, std::size_t count)>;

// Reads the whole rows of a glyph from `in` (trailing words are not shown), giving them to `piece` if
// any, and returns its figures with LostRows and LostBits counted. Throws as GlyphPlace does, and as the
// reader does when the file cannot be read.
TGlyphFigures ReadGlyphRows(const TEditorState& editor, int font, int code, TFntReader& in,
                            const TGlyphPiece& piece = {});

// A glyph held whole, for drawing: its figures, its font's row shape and its rows.
struct TGlyphBits {
    TGlyphFigures Figures;
    TGlyphRowShape Shape;
    std::vector<std::uint32_t> Words;         // Rows x RowWords, row by row
    std::vector<std::int64_t> LostRowIndices; // the rows holding a set bit the conversion drops, in order

    const std::uint32_t* Row(std::int64_t row) const
    {
        return Words.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(Figures.RowWords);
    }
    // Pixels per row: RowWords x 32.
    std::int64_t Width() const { return std::int64_t{Figures.RowWords} * 32; }
    TPixel Pixel(std::int64_t row, std::int64_t x, TBitOrder order) const { return Shape.Pixel(Row(row), x, order); }
};

// Reads one glyph whole (its words stay in memory: check GlyphPlace's Words first for a glyph that may be
// large). Throws as ReadGlyphRows does.
TGlyphBits ReadGlyph(const TEditorState& editor, int font, int code, TFntReader& in);
// The same from the job's font data file.
TGlyphBits ReadGlyph(const TEditorState& editor, int font, int code, TFileSystem& fs = RealFileSystem());

} // namespace qx
