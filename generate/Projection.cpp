#include "Projection.h"

#include "Generate.h"
#include "Glyphs.h"
#include "editor/CodeText.h"
#include "editor/Segments.h"
#include "formats/FontData.h"
#include "formats/Text.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <utility>

namespace qx {

namespace {

// Beyond this width the converted row grows by a fixed step: every further 20 input words (two
// segments, the second carrying one word in its tail) give two full segments of 16 words. The first
// segment's placement and skip (start column at most 0x40, skip at most 191 words) have settled well
// before it; the tests check the step against the row walk.
constexpr std::int32_t SteadyRowWords = 1024;
constexpr std::int32_t StepInWords = 20;
constexpr std::int64_t StepOutWords = 2 * SegmentWords;

// Rows checked for lost bits at a time: a batch that stays in the reader's buffer.
constexpr std::size_t LostBitBatchWords = 4096;

} // namespace

std::int64_t ConvertedRowWordsFor(std::int32_t rowWords, TStartByte start)
{
    if (rowWords <= SteadyRowWords)
        return ConvertedRowWords(rowWords, start.StartCol(), start.SkipCount());
    // The extra step takes the width just below the threshold, to between 1004 and 1023 words, and
    // the steps taken off are added back as output words. For a row of 2000 words, steps is 976 /
    // 20 + 1 = 49 and reduced is 1020, so the result is the converted width of 1020 words plus 49
    // x 32 = 1568.
    const std::int64_t steps = (rowWords - SteadyRowWords) / StepInWords + 1;
    const auto reduced = static_cast<std::int32_t>(rowWords - steps * StepInWords);
    return ConvertedRowWords(reduced, start.StartCol(), start.SkipCount()) + steps * StepOutWords;
}

namespace {

// A font's figures that every code shares: whether its codes are copied at all, and the output words of
// one row.
struct TFontShape {
    std::int32_t RowWords = 0;
    std::int64_t OutRowWords = 0; // 0: nothing of the font reaches the output (unused, or no row width)
};

TFontShape ShapeOf(const TEditorState& editor, int font)
{
    TFontShape shape;
    shape.RowWords = editor.QxImage.RowWords(font);
    if (editor.FontUsed[font] && shape.RowWords > 0)
        shape.OutRowWords = editor.BigFont[font]
                                ? ConvertedRowWordsFor(shape.RowWords, TStartByte{editor.FontStart[font]})
                                : shape.RowWords;
    return shape;
}

std::int64_t GlyphWords(const TQxImage& image, int font, int code)
{
    return std::int64_t{image.GlyphOffset(font, code + 1)} - image.GlyphOffset(font, code);
}

// What a glyph of `len` words takes in the output when kept: its whole rows, converted for a big font.
std::int64_t WordsAfterOf(const TFontShape& shape, int code, std::int64_t len)
{
    if (shape.OutRowWords == 0 || len <= 0 || IsControlCode(code))
        return 0;
    // (A glyph of sound offsets has fewer than 2^31 words: the narrower division is the quicker one.)
    const std::int64_t rows = len <= std::numeric_limits<std::int32_t>::max()
                                  ? static_cast<std::uint32_t>(len) / static_cast<std::uint32_t>(shape.RowWords)
                                  : len / shape.RowWords;
    return rows * shape.OutRowWords;
}

} // namespace

std::int64_t ProjectFontWords(const TEditorState& editor, int font, const TFontOptions& kept)
{
    const TFontShape shape = ShapeOf(editor, font);
    const bool big = editor.BigFont[font];
    TFontChoice choice = editor.Choice[font];
    choice.Groups = kept;
    std::int64_t words = 0;
    if (shape.OutRowWords == 0)
        return 0;
    const TCodeSet keeps = KeptCodes(big, choice);
    for (int c = 0; c < CodeCount; ++c)
        if (keeps.test(static_cast<std::size_t>(c)))
            words += WordsAfterOf(shape, c, GlyphWords(editor.QxImage, font, c));
    return words;
}

std::int64_t BitmapWords(const TQxImage& image, int entry)
{
    return std::int64_t{image.BitmapA(entry)} * image.BitmapB(entry);
}

namespace {

// The lost-bit figures of a font's kept glyphs, from its codes' LostRows.
void SumLostRows(TFontProjection& f)
{
    f.LostKnown = true;
    f.LostRows = 0;
    f.LostCodes.clear();
    if (!f.Used || !f.Big) // a font that is not big loses nothing: its codes' LostRows are all 0
        return;
    for (int c = 0; c < CodeCount; ++c) {
        const TCodeFigures& code = f.Chars[static_cast<std::size_t>(c)];
        if (!code.Kept || !code.Present)
            continue;
        if (code.LostRows < 0) {
            f.LostKnown = false;
        } else if (code.LostRows > 0) {
            f.LostRows += code.LostRows;
            f.LostCodes.push_back(c);
        }
    }
}

// Font i's figures without its character model: what each code adds to the font's glyphs, its words after
// and its lost-bit figures, the same sums ProjectFont makes from the model, with nothing kept per code or
// per class.
void SumCodesOfFont(const TEditorState& editor, int i, const TFontShape& shape, const TCodeSet& keeps,
                    TFontProjection& f)
{
    const TQxImage& image = editor.QxImage;
    const TFontLostRows& lost = editor.LostRows[static_cast<std::size_t>(i)];
    f.LostKnown = true;
    std::int32_t from = image.GlyphOffset(i, 0);
    for (int c = 0; c < CodeCount; ++c) {
        const std::int32_t to = image.GlyphOffset(i, c + 1);
        const std::int64_t len = std::int64_t{to} - from;
        from = to;
        if (len <= 0)
            continue;
        ++f.Glyphs;
        if (!keeps.test(static_cast<std::size_t>(c)))
            continue;
        f.WordsAfter += WordsAfterOf(shape, c, len);
        if (!f.Big) // a font that is not big loses nothing
            continue;
        if (!lost.Read.test(static_cast<std::size_t>(c))) {
            f.LostKnown = false;
        } else if (const std::int32_t rows = lost.At(c); rows > 0) {
            f.LostRows += rows;
            f.LostCodes.push_back(c);
        }
    }
}

// Fills `f` (fresh) with font i's figures and, unless `detail` says fonts only, its character model.
void ProjectFont(const TEditorState& editor, int i, TProjectionDetail detail, TFontProjection& f)
{
    const TQxImage& image = editor.QxImage;
    f.Font = i;
    f.Name = Latin1ToUtf8(image.FontName(i));
    f.Used = editor.FontUsed[i];
    f.Big = editor.BigFont[i];
    f.Start = TStartByte{editor.FontStart[i]}.Signed();
    f.RowWords = image.RowWords(i);
    f.Choice = editor.Choice[i];
    if (f.Used)
        f.Missing = GlyphsMissing(image, i, f.Choice.TextCodes);
    const TFontShape shape = ShapeOf(editor, i);
    const TFontLostRows& lost = editor.LostRows[static_cast<std::size_t>(i)];
    f.LostUnread = lost.Unread;
    // The codes the font keeps (none in a font no entry uses).
    const TCodeSet keeps = f.Used ? KeptCodes(f.Big, f.Choice) : TCodeSet{};
    if (detail == TProjectionDetail::Fonts) {
        SumCodesOfFont(editor, i, shape, keeps, f);
        f.WordsBefore = f.Used ? std::int64_t{image.GlyphOffset(i, CodeCount)} - image.GlyphOffset(i, 0) : 0;
        f.BytesBefore = BytesOfWords(f.WordsBefore);
        f.BytesAfter = BytesOfWords(f.WordsAfter);
        return;
    }
    // What most fonts share, asked once instead of at every code: no code named by itself, no glyph read.
    const bool marked = f.Choice.Codes.Add.any() || f.Choice.Codes.Drop.any();
    const bool read = f.Big && lost.Read.any();
    const std::int32_t unread = f.Big ? -1 : 0; // a big font's rows are known once read; the others lose nothing
    std::int32_t from = image.GlyphOffset(i, 0);
    for (int c = 0; c < CodeCount; ++c) {
        const auto k = static_cast<std::size_t>(c);
        TCodeFigures& code = f.Chars[k];
        const std::int32_t to = image.GlyphOffset(i, c + 1);
        const std::int64_t len = std::int64_t{to} - from;
        from = to;
        code.Present = len > 0;
        code.Class = ClassOf(c);
        code.Mark = marked ? f.Choice.Codes.Mark(c) : TCodeMark::None;
        code.Kept = keeps.test(k);
        code.Words = code.Present ? len : 0;
        code.WordsAfter = WordsAfterOf(shape, c, len);
        code.LostRows = read && lost.Read[k] ? lost.At(c) : unread;
        if (code.Present) {
            TClassFigures& cls = f.Classes[static_cast<std::size_t>(code.Class)];
            ++f.Glyphs;
            ++cls.Present;
            cls.Words += code.Words;
            cls.WordsAfter += code.WordsAfter;
            cls.Kept += code.Kept ? 1 : 0;
            if (code.Kept)
                f.WordsAfter += code.WordsAfter;
        }
    }
    f.WordsBefore = f.Used ? std::int64_t{image.GlyphOffset(i, CodeCount)} - image.GlyphOffset(i, 0) : 0;
    f.BytesBefore = BytesOfWords(f.WordsBefore);
    f.BytesAfter = BytesOfWords(f.WordsAfter);
    SumLostRows(f);
}

} // namespace

TProjection ProjectOutput(const TEditorState& editor, TProjectionDetail detail)
{
    const TQxImage& image = editor.QxImage;
    TProjection p;
    p.CharacterModel = detail == TProjectionDetail::Codes;
    p.Fonts.reserve(FontCount);
    for (int i = 1; i <= FontCount; ++i) {
        TFontProjection& f = p.Fonts.emplace_back();
        ProjectFont(editor, i, detail, f);
        p.WordsBefore += f.WordsBefore;
        p.TotalWords += f.WordsAfter;
    }
    for (int k = 0; k < BitmapCount; ++k) {
        if (!image.BitmapPresent(k))
            continue;
        const TBitmapProjection& b = p.Bitmaps.emplace_back(
            TBitmapProjection{k, image.BitmapA(k), image.BitmapB(k), image.BitmapOffset(k), BitmapWords(image, k)});
        p.BitmapWords += b.Words;
    }
    p.WordsBefore += p.BitmapWords;
    p.BytesBefore = BytesOfWords(p.WordsBefore);
    p.TotalWords += p.BitmapWords;
    p.Memory = MemoryUsage(static_cast<std::uint64_t>(p.TotalWords), editor.Capacity());
    return p;
}

void SetLostRows(TProjection& projection, const TPerFont<TFontLostRows>& lost)
{
    if (!projection.CharacterModel) // the sums need every code's figures
        throw std::invalid_argument("the projection has no character model to put the lost rows in");
    for (TFontProjection& f : projection.Fonts) {
        const TFontLostRows& read = lost[static_cast<std::size_t>(f.Font)];
        if (f.Big)
            for (std::size_t c = 0; c < CodeCount; ++c)
                if (read.Read.test(c))
                    f.Chars[c].LostRows = read.At(static_cast<int>(c));
        SumLostRows(f);
        if (f.LostKnown)
            f.LostUnread.clear();
        else if (!read.Unread.empty())
            f.LostUnread = read.Unread;
    }
}

namespace {

// Of the next `rows` rows in `in`, those that hold a set bit the mask says is lost; reads past them.
std::int64_t CountLosingRows(TFntReader& in, const TLostBitMask& mask, std::int64_t rows)
{
    const auto width = static_cast<std::size_t>(mask.RowWords());
    const std::size_t batchRows = std::max<std::size_t>(1, LostBitBatchWords / width);
    std::int64_t losing = 0;
    for (std::int64_t r = 0; r < rows;) {
        auto n = static_cast<std::size_t>(std::min<std::int64_t>(rows - r, static_cast<std::int64_t>(batchRows)));
        const std::uint32_t* words = in.Peek(n * width);
        if (words == nullptr && n > 1)
            words = in.Peek((n = 1) * width);
        if (words != nullptr) {
            losing += mask.CountLosing(words, width, n);
            in.Advance(n * width);
        } else { // a row wider than the buffer
            std::uint32_t bits = 0;
            for (std::size_t j = 0; j < width; ++j)
                bits |= in.ReadWord() & mask.At(static_cast<std::int64_t>(j));
            losing += bits != 0 ? 1 : 0;
        }
        r += static_cast<std::int64_t>(n);
    }
    return losing;
}

// One used big font's glyphs, code by code, as far as its offsets are sound and within the file.
void ReadFontLostRows(const TEditorState& editor, int font, TFntReader& in, TFontLostRows& lost)
{
    const TQxImage& image = editor.QxImage;
    const std::int32_t w = image.RowWords(font);
    const TStartByte start{editor.FontStart[font]};
    const TLostBitMask mask(w, start.StartCol(), start.SkipCount());
    in.Rewind();
    in.Skip(image.GlyphOffset(font, 0));
    for (int c = 0; c < CodeCount; ++c) {
        const std::int64_t from = image.GlyphOffset(font, c);
        const std::int64_t to = image.GlyphOffset(font, c + 1);
        if (to < from || static_cast<std::uint64_t>(to) > in.SizeWords())
            return; // the rest of the font is not sound
        const std::int64_t rows = (to - from) / w;
        std::int64_t losing = 0;
        if (mask.Any())
            losing = CountLosingRows(in, mask, rows);
        else
            in.Skip(rows * w); // a shape that loses nothing: no need to look
        in.Skip(to - from - rows * w);
        lost.Set(c, static_cast<std::int32_t>(losing));
    }
}

} // namespace

TPerFont<TFontLostRows> ReadLostRows(const TEditorState& editor, TFntReader& in)
{
    TPerFont<TFontLostRows> lost{};
    const TQxImage& image = editor.QxImage;
    for (int i = 1; i <= FontCount; ++i) {
        if (!editor.FontUsed[i] || !editor.BigFont[i])
            continue;
        TFontLostRows& font = lost[static_cast<std::size_t>(i)];
        if (image.RowWords(i) > 0 && image.GlyphOffset(i, 0) >= 0 &&
            static_cast<std::uint64_t>(image.GlyphOffset(i, 0)) <= in.SizeWords())
            ReadFontLostRows(editor, i, in, font);
        if (const std::optional<QxError> fault = CheckFontLayout(editor, i, in.SizeWords()))
            font.Unread = fault->Describe();
    }
    return lost;
}

void ReadLostRows(TEditorState& editor, TFileSystem& fs)
{
    const auto input = fs.OpenRead(editor.FntFileName);
    TFntReader in(*input);
    editor.LostRows = ReadLostRows(std::as_const(editor), in);
}

std::string LostBitsNote(const TFontProjection& font, std::size_t listed)
{
    if (font.LostRows == 0)
        return {};
    std::string codes;
    for (std::size_t k = 0; k < font.LostCodes.size(); ++k) {
        if (k == listed) {
            codes += " ...";
            break;
        }
        codes += (k == 0 ? "" : " ") + HexCode(font.LostCodes[k]);
    }
    const std::size_t glyphs = font.LostCodes.size();
    return "font " + std::to_string(font.Font) + " (" + EscapeControls(font.Name) +
           "): " + std::to_string(font.LostRows) + (font.LostRows == 1 ? " row" : " rows") + " of " +
           std::to_string(glyphs) + (glyphs == 1 ? " glyph" : " glyphs") + " (" + codes +
           ") have set bits the conversion drops; the target never gets them";
}

std::string UnreadGlyphsNote(const TFontProjection& font, const std::string& fault)
{
    if (font.LostKnown)
        return {};
    const std::string& why = fault.empty() ? font.LostUnread : fault;
    return "Some kept glyphs could not be read for set bits the conversion drops" + (why.empty() ? "." : ": " + why);
}

std::vector<int> GlyphsMissing(const TQxImage& image, int font, const TCodeSet& wanted)
{
    std::vector<int> missing;
    if (wanted.none())
        return missing;
    for (int c = FirstPrintableCode; c < CodeCount; ++c)
        if (wanted.test(static_cast<std::size_t>(c)) && GlyphWords(image, font, c) <= 0)
            missing.push_back(c);
    return missing;
}

std::string MissingGlyphsNote(const TFontProjection& font, std::size_t listed)
{
    const std::vector<int>& missing = font.Missing;
    if (missing.empty())
        return {};
    std::string codes;
    for (std::size_t k = 0; k < missing.size(); ++k) {
        if (k == listed) {
            codes += " and " + std::to_string(missing.size() - listed) + " more";
            break;
        }
        const int c = missing[k];
        codes += k == 0 ? "" : k + 1 == missing.size() ? " and " : ", ";
        codes += HexCode(c);
        // The character itself where it shows as one (not DEL and the C1 controls).
        if (c < 0x7F || c >= 0xA0)
            codes += " '" + Latin1ToUtf8(std::string(1, static_cast<char>(c))) + "'";
    }
    return "font " + std::to_string(font.Font) + " (" + EscapeControls(font.Name) + "): the text uses " + codes +
           (missing.size() == 1 ? ", which the font has no glyph for" : ", which the font has no glyphs for") +
           ": the target shows nothing there";
}

bool ProjectionMatches(const TProjection& projection, const TEditorState& editor)
{
    if (projection.Fonts.size() != FontCount)
        return false;
    for (const TFontProjection& f : projection.Fonts)
        if (f.Used != editor.FontUsed[f.Font] || f.Big != editor.BigFont[f.Font] || f.Choice != editor.Choice[f.Font])
            return false;
    return true;
}

} // namespace qx
