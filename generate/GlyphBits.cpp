/*
 * Works out where a glyph's rows lie in the font data, what the row conversion does to them, and
 * which set bits it would drop. GlyphPlace checks the offsets and computes sizes without reading
 * any glyph word. ReadGlyphRows runs those checks first, then streams the whole rows through the
 * caller's reader, counting lost bits against the font's row shape. ReadGlyph sits on top and
 * collects the streamed pieces into one buffer.
 */
#include "GlyphBits.h"

#include "Projection.h"
#include "editor/CodeText.h"
#include "editor/JobNames.h"
#include "formats/FontData.h"
#include "formats/QxError.h"

#include <algorithm>
#include <bit>
#include <string>

namespace qx {

TGlyphRowShape::TGlyphRowShape(std::int32_t rowWords, bool big, TStartByte start)
    : rowWords_(rowWords), big_(big), start_(start)
{
    // ReadGlyph builds a shape before GlyphPlace has checked the width, so a width of zero or less
    // must leave an empty shape here.
    if (rowWords <= 0)
        return;
    if (!big) {
        after_ = rowWords;
        return;
    }
    // A skip count of 5 on a row of 3 words crops 3.
    cropped_ = std::min<std::int64_t>(start.SkipCount(), rowWords);
    after_ = ConvertedRowWordsFor(rowWords, start);
    mask_ = TLostBitMask(rowWords, start.StartCol(), start.SkipCount());
}

TGlyphRowShape::TGlyphRowShape(const TEditorState& editor, int font)
    : TGlyphRowShape(editor.QxImage.RowWords(font), editor.BigFont.at(static_cast<std::size_t>(font)),
                     TStartByte{editor.FontStart.at(static_cast<std::size_t>(font))})
{
}

TGlyphFigures GlyphPlace(const TEditorState& editor, int font, int code, std::uint64_t fntSizeWords)
{
    const TQxImage& image = editor.QxImage;
    const std::string what = FontLabel(image, font) + ", code " + HexCode(code);
    TGlyphFigures f;
    f.Font = font;
    f.Code = code;
    f.Used = editor.FontUsed.at(static_cast<std::size_t>(font));
    f.Big = editor.BigFont.at(static_cast<std::size_t>(font));
    f.RowWords = image.RowWords(font);
    if (f.RowWords <= 0)
        throw QxError(what + ": the font's row width is " + std::to_string(f.RowWords) +
                          " words, so its glyphs have no rows to draw",
                      editor.QxFileName);
    const std::int64_t from = image.GlyphOffset(font, code);
    // A glyph has no stored length: it ends where the next code begins, so equal offsets give a
    // valid glyph with no rows.
    const std::int64_t to = image.GlyphOffset(font, code + 1);
    if (from < 0)
        throw QxError(what + ": its offset " + std::to_string(from) + " is negative", editor.QxFileName);
    if (to < from)
        throw QxError(what + ": the offset of the next code (" + std::to_string(to) + ") is below its own (" +
                          std::to_string(from) + ")",
                      editor.QxFileName);
    // The cast cannot wrap, because the two checks above leave 0 <= from <= to.
    if (static_cast<std::uint64_t>(to) > fntSizeWords)
        throw QxError(std::string(ReadBeyondEndMessage) + ": " + what + " ends at word " + std::to_string(to) +
                          ", the file holds " + std::to_string(fntSizeWords) + " words",
                      editor.FntFileName);
    f.Words = to - from;
    // Division rounds down: 10 words at a row width of 3 give 3 rows and 1 trailing word.
    f.Rows = f.Words / f.RowWords;
    f.TrailingWords = f.Words - f.Rows * f.RowWords;
    const TGlyphRowShape shape(editor, font);
    f.WordsAfter = f.Rows * shape.RowWordsAfter();
    f.CroppedWords = shape.CroppedWords();
    return f;
}

TGlyphFigures ReadGlyphRows(const TEditorState& editor, int font, int code, TFntReader& in, const TGlyphPiece& piece)
{
    TGlyphFigures f = GlyphPlace(editor, font, code, in.SizeWords());
    const TGlyphRowShape shape(editor, font);
    const std::int64_t from = editor.QxImage.GlyphOffset(font, code);
    // The limit is the word just past the last whole row, which leaves trailing words outside it.
    in.LimitReadAhead(static_cast<std::uint64_t>(from + f.Rows * f.RowWords));
    in.Rewind();
    // Glyph offsets count from the start of the data, hence the rewind first; one reader can then
    // serve glyphs in any order.
    in.Skip(from);
    const bool loses = shape.LosesAny();
    f.LostRows = 0;
    f.LostBits = 0;
    for (std::int64_t r = 0; r < f.Rows; ++r) {
        std::int64_t lostInRow = 0;
        for (std::int64_t word = 0; word < f.RowWords;) {
            std::size_t got = 0;
            const std::uint32_t* words = in.Take(static_cast<std::size_t>(f.RowWords - word), got);
            // The mask is indexed by the position in the row, not in the piece. A word 0x500 under
            // a mask of 0xF00 adds 2.
            if (loses)
                for (std::size_t k = 0; k < got; ++k)
                    lostInRow += std::popcount(words[k] & shape.LostMask(word + static_cast<std::int64_t>(k)));
            if (piece)
                piece(r, word, words, got);
            word += static_cast<std::int64_t>(got);
        }
        // A row that drops 3 bits adds 1 to LostRows and 3 to LostBits.
        f.LostRows += lostInRow != 0 ? 1 : 0;
        f.LostBits += lostInRow;
    }
    return f;
}

TGlyphBits ReadGlyph(const TEditorState& editor, int font, int code, TFntReader& in)
{
    TGlyphBits glyph;
    glyph.Shape = TGlyphRowShape(editor, font);
    // Placed before the reserve so that a bad offset throws before its size is used for an
    // allocation.
    const TGlyphFigures place = GlyphPlace(editor, font, code, in.SizeWords());
    glyph.Words.reserve(static_cast<std::size_t>(place.Rows * place.RowWords));
    std::int64_t lostRow = -1; // the last row found losing a bit
    glyph.Figures = ReadGlyphRows(
        editor, font, code, in, [&](std::int64_t row, std::int64_t word, const std::uint32_t* words, std::size_t n) {
            glyph.Words.insert(glyph.Words.end(), words, words + n);
            // lostRow outlives each call, so a row that arrives in several pieces is still listed
            // once.
            for (std::size_t k = 0; k < n && lostRow != row; ++k)
                if ((words[k] & glyph.Shape.LostMask(word + static_cast<std::int64_t>(k))) != 0) {
                    lostRow = row;
                    glyph.LostRowIndices.push_back(row);
                }
        });
    return glyph;
}

TGlyphBits ReadGlyph(const TEditorState& editor, int font, int code, TFileSystem& fs)
{
    // Declared before the reader built on it, so it is destroyed after that reader.
    const auto input = fs.OpenRead(editor.FntFileName);
    TFntReader in(*input);
    return ReadGlyph(editor, font, code, in);
}

} // namespace qx
