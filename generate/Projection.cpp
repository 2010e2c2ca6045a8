#include "Projection.h"

#include "Glyphs.h"

namespace qx {

namespace {

constexpr int CodeCount = 256;

// Beyond this width the converted row grows by a fixed step: every further 20 input words (two
// segments, the second carrying one word in its tail) give two full segments of 16 words. The first
// segment's placement and skip (start column at most 0x40, skip at most 191 words) have settled well
// before it; the tests check the step against the row walk.
constexpr std::int32_t SteadyRowWords = 1024;
constexpr std::int32_t StepInWords = 20;
constexpr std::int64_t StepOutWords = 32;

} // namespace

TCharClass CharClass(int code)
{
    if (code < 32)
        return TCharClass::Control;
    if (code >= 48 && code <= 57)
        return TCharClass::Digit;
    if (code >= 65 && code <= 90)
        return TCharClass::Upper;
    if (code >= 97 && code <= 122)
        return TCharClass::Lower;
    if (code >= 127)
        return TCharClass::Special;
    return TCharClass::Always;
}

bool KeepsCode(bool big, const TFontOptions& options, int code)
{
    switch (CharClass(code)) {
    case TCharClass::Control: return false;
    case TCharClass::Always: return true;
    case TCharClass::Digit: return !big || options.IncNumbers;
    case TCharClass::Upper: return !big || options.IncUpper;
    case TCharClass::Lower: return !big || options.IncLower;
    case TCharClass::Special: return !big || options.IncSpecial;
    }
    return false;
}

TMemoryUsage MemoryUsage(std::uint64_t outWords, std::uint64_t capacity)
{
    TMemoryUsage m;
    m.Bytes = outWords * 4;
    m.Capacity = capacity;
    m.Fits = m.Bytes <= capacity;
    m.TruePercent = capacity > 0 ? m.Bytes * 100 / capacity : (m.Bytes > 0 ? 100 : 0);
    m.Percent = m.Fits ? static_cast<int>(m.TruePercent) : 100;
    m.BytesOver = m.Fits ? 0 : m.Bytes - capacity;
    m.BytesFree = m.Fits ? capacity - m.Bytes : 0;
    return m;
}

std::string GroupedNumber(std::uint64_t value)
{
    const std::string digits = std::to_string(value);
    std::string s;
    for (std::size_t k = 0; k < digits.size(); ++k) {
        if (k > 0 && (digits.size() - k) % 3 == 0)
            s += ',';
        s += digits[k];
    }
    return s;
}

std::string MemoryFigureText(const TMemoryUsage& m)
{
    return std::to_string(m.TruePercent) + "%, " + GroupedNumber(m.Fits ? m.BytesFree : m.BytesOver) +
           (m.Fits ? " bytes free" : " bytes over");
}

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

TProjection ProjectOutput(const TEditorState& editor, std::uint64_t capacity)
{
    const TQxImage& image = editor.QxImage;
    TProjection p;
    p.Fonts.reserve(FontCount);
    for (int i = 1; i <= FontCount; ++i) {
        TFontProjection f;
        f.Font = i;
        f.Name = Latin1ToUtf8(image.FontName(i));
        f.Used = editor.FontUsed[i];
        f.Big = editor.BigFont[i];
        f.Kept = editor.FontOptions[i];
        f.WordsBefore = f.Used ? std::int64_t{image.GlyphOffset(i, CodeCount)} - image.GlyphOffset(i, 0) : 0;
        f.WordsAfter = ProjectFontWords(editor, i, f.Kept);
        p.TotalWords += f.WordsAfter;
        p.Fonts.push_back(std::move(f));
    }
    for (int k = 0; k < BitmapCount; ++k)
        if (image.BitmapPresent(k))
            p.BitmapWords += std::int64_t{image.BitmapA(k)} * image.BitmapB(k);
    p.TotalWords += p.BitmapWords;
    p.Memory = MemoryUsage(static_cast<std::uint64_t>(p.TotalWords), capacity);
    return p;
}

} // namespace qx
