#include "Projection.h"

#include "Glyphs.h"
#include "formats/Text.h"

namespace qx {

namespace {

// Beyond this width the converted row grows by a fixed step: every further 20 input words (two
// segments, the second carrying one word in its tail) give two full segments of 16 words. The first
// segment's placement and skip (start column at most 0x40, skip at most 191 words) have settled well
// before it; the tests check the step against the row walk.
constexpr std::int32_t SteadyRowWords = 1024;
constexpr std::int32_t StepInWords = 20;
constexpr std::int64_t StepOutWords = 32;

} // namespace

std::int64_t ConvertedRowWordsFor(std::int32_t rowWords, TStartByte start)
{
    if (rowWords <= SteadyRowWords)
        return ConvertedRowWords(rowWords, start.StartCol(), start.SkipCount());
    const std::int64_t steps = (rowWords - SteadyRowWords) / StepInWords + 1;
    const auto reduced = static_cast<std::int32_t>(rowWords - steps * StepInWords);
    return ConvertedRowWords(reduced, start.StartCol(), start.SkipCount()) + steps * StepOutWords;
}

std::int64_t ProjectFontWords(const TEditorState& editor, int font, const TFontOptions& kept)
{
    const TQxImage& image = editor.QxImage;
    const std::int32_t w = image.RowWords(font);
    const bool big = editor.BigFont[font];
    if (!editor.FontUsed[font] || w <= 0)
        return 0;
    std::int64_t rows = 0;
    for (int c = 0; c < CodeCount; ++c) {
        const std::int64_t len = std::int64_t{image.GlyphOffset(font, c + 1)} - image.GlyphOffset(font, c);
        if (len > 0 && KeepsCode(big, kept, c))
            rows += len / w;
    }
    if (rows == 0)
        return 0;
    return rows * (big ? ConvertedRowWordsFor(w, TStartByte{editor.FontStart[font]}) : w);
}

std::int64_t BitmapWords(const TQxImage& image, int entry)
{
    return std::int64_t{image.BitmapA(entry)} * image.BitmapB(entry);
}

namespace {

TFontProjection ProjectFont(const TEditorState& editor, int i)
{
    const TQxImage& image = editor.QxImage;
    TFontProjection f;
    f.Font = i;
    f.Name = Latin1ToUtf8(image.FontName(i));
    f.Used = editor.FontUsed[i];
    f.Big = editor.BigFont[i];
    f.Start = TStartByte{editor.FontStart[i]}.Signed();
    f.RowWords = image.RowWords(i);
    for (int c = 0; c < CodeCount; ++c)
        if (image.GlyphOffset(i, c + 1) > image.GlyphOffset(i, c))
            ++f.Glyphs;
    f.Kept = editor.FontOptions[i];
    f.WordsBefore = f.Used ? std::int64_t{image.GlyphOffset(i, CodeCount)} - image.GlyphOffset(i, 0) : 0;
    f.WordsAfter = ProjectFontWords(editor, i, f.Kept);
    f.BytesBefore = BytesOfWords(f.WordsBefore);
    f.BytesAfter = BytesOfWords(f.WordsAfter);
    return f;
}

} // namespace

TProjection ProjectOutput(const TEditorState& editor)
{
    const TQxImage& image = editor.QxImage;
    TProjection p;
    p.Fonts.reserve(FontCount);
    for (int i = 1; i <= FontCount; ++i) {
        TFontProjection& f = p.Fonts.emplace_back(ProjectFont(editor, i));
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

bool ProjectionMatches(const TProjection& projection, const TEditorState& editor)
{
    if (projection.Fonts.size() != FontCount)
        return false;
    for (const TFontProjection& f : projection.Fonts)
        if (f.Used != editor.FontUsed[f.Font] || f.Big != editor.BigFont[f.Font] ||
            f.Kept != editor.FontOptions[f.Font])
            return false;
    return true;
}

} // namespace qx
