#include "SampleJob.h"

#include "SampleFont.h"
#include "formats/FileSystem.h"
#include "formats/FontData.h"

#include <algorithm>
#include <array>
#include <string>
#include <tuple>
#include <vector>

namespace qx {

namespace {

struct TSampleFont {
    const char* Name;
    std::int32_t RowWords;
    int Height; // rows of a full glyph at the smallest size
    // Its shapes fill the row to its last bit, into the bits the row conversion drops, so that the lost-bit
    // report has something to show. The other fonts keep their shapes clear of them, as fonts made for
    // the target do: a margin of one word at the right of rows wider than four words, and nothing past
    // the 24th word.
    bool InkToTheEnd = false;
};

// Fonts 8 (start column 3), 11 (negative start), 13 and 15 (wide rows) are big.
constexpr std::array<TSampleFont, FontCount> SampleFonts = {{
    {"Tiny", 1, 6},
    {"Small", 1, 8},
    {"Normal", 2, 6},
    {"Medium", 2, 7},
    {"Bold", 3, 8},
    {"Wide", 4, 8},
    {"Narrow", 2, 8},
    {"Clock", 8, 4},
    {"Symbols", 4, 8},
    {"Heading", 5, 6},
    {"Large", 12, 5, true},
    {"Condensed", 3, 6},
    {"Ticker", 40, 3},
    {"Icons", 6, 8},
    {"Title", 20, 4},
    {"Mono", 3, 8},
}};

// Fonts 1..10 are used, of widths 1 to 40; 8 (negative start), 9 and 10 are big; 11..16 are unused.
constexpr std::array<TSampleFont, FontCount> WidthFonts = {{
    {"Dots", 1, 8},
    {"Mini", 2, 8},
    {"Small", 3, 8},
    {"Text", 4, 8},
    {"Menu", 5, 8},
    {"Body", 6, 8},
    {"Label", 8, 8},
    {"Scroll", 12, 8, true},
    {"Banner", 24, 8},
    {"Ticker", 40, 8},
    {"Spare", 2, 8},
    {"Spare", 4, 8},
    {"Spare", 7, 8},
    {"Spare", 10, 8},
    {"Spare", 16, 8},
    {"Spare", 32, 8},
}};

struct TShapeRules {
    const std::array<TSampleFont, FontCount>* Fonts;
    std::vector<std::uint8_t> UsedFontNumbers; // text entries name these font numbers in turn
    std::uint8_t StartColumnFont;              // its entries start at column 3 (0: none)
    std::uint8_t NegativeStartFont;            // one entry gives it a start of -2
    bool StartColumns;                         // other entries start at columns 0..2
    bool SmallBitmaps;                         // bitmaps of a few thousand words, not a tenth of the data
};

TShapeRules RulesFor(TSampleShape shape)
{
    if (shape == TSampleShape::Widths)
        return {&WidthFonts, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 0, 8, false, true};
    // Fonts 4, 9, 12, 14, 16, 10 are left unused.
    return {&SampleFonts, {0, 1, 2, 4, 5, 6, 7, 10, 12, 14}, 8, 11, true, false};
}

struct TRng {
    std::uint64_t State;
    std::uint32_t Next()
    {
        State = State * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<std::uint32_t>(State >> 32);
    }
};

// Control codes and most of 128..159 have no glyph in these fonts.
bool HasGlyph(int code) { return code >= 32 && !(code >= 128 && code < 160); }

// The fonts' glyphs, one after the other from word 0: three bitmaps take about a tenth of the data (or a
// few thousand words), the fonts the rest, scaled through their heights. Returns the words they take.
std::int64_t LayOutFonts(TQxImage& image, const TShapeRules& rules, std::uint64_t targetWords)
{
    const auto& fonts = *rules.Fonts;
    std::uint64_t wordsPerScale = 0;
    for (const auto& f : fonts)
        for (int c = 0; c < CodeCount; ++c)
            if (HasGlyph(c))
                wordsPerScale += static_cast<std::uint64_t>(f.RowWords) * f.Height;
    const std::uint64_t fontWords = rules.SmallBitmaps ? targetWords : targetWords * 9 / 10;
    const std::uint64_t scale = std::max<std::uint64_t>(1, fontWords / wordsPerScale);

    std::int64_t pos = 0;
    for (int i = 1; i <= FontCount; ++i) {
        const TSampleFont& f = fonts[static_cast<std::size_t>(i - 1)];
        image.SetFontName(i, f.Name);
        image.SetRowWords(i, f.RowWords);
        image.SetStartClear(i, 0x5A5A);
        for (int c = 0; c < CodeCount; ++c) {
            image.SetGlyphOffset(i, c, static_cast<std::int32_t>(pos));
            if (HasGlyph(c))
                pos += std::int64_t{f.RowWords} * f.Height * static_cast<std::int64_t>(scale);
        }
        image.SetGlyphOffset(i, CodeCount, static_cast<std::int32_t>(pos));
    }
    return pos;
}

// Three present bitmaps behind the fonts, each after a few words of padding that the output drops, that
// fill the data up to targetWords (or small ones); the other entries absent. Returns the end of the data.
std::int64_t LayOutBitmaps(TQxImage& image, const TShapeRules& rules, std::uint64_t targetWords, std::int64_t pos)
{
    const std::uint64_t bitmapWords = targetWords > static_cast<std::uint64_t>(pos) ? targetWords - pos : 0;
    const std::array<int, 3> bitmapEntries = {0, 3, 7};
    // Bitmap k is n x (n / 2 + k) words, after 16 of padding: the largest side n from 4 to 4096 whose three
    // bitmaps take bitmapWords at most, worked out in integers.
    const auto wordsOfSide = [&](std::uint64_t n) {
        std::uint64_t words = 0;
        for (const int k : bitmapEntries)
            words += 16 + n * (n / 2 + static_cast<std::uint64_t>(k));
        return words;
    };
    std::uint64_t low = 0, high = 4096;
    while (low < high) {
        const std::uint64_t mid = (low + high + 1) / 2;
        if (wordsOfSide(mid) <= bitmapWords)
            low = mid;
        else
            high = mid - 1;
    }
    // Small bitmaps: the same three of side 45 at every size.
    const auto side = static_cast<std::uint16_t>(rules.SmallBitmaps ? 45 : std::max<std::uint64_t>(low, 4));
    for (int k = 0; k < BitmapCount; ++k)
        image.SetBitmapPresent(k, 0);
    for (const int k : bitmapEntries) {
        pos += 16;
        image.SetBitmapPresent(k, 1);
        image.SetBitmapOffset(k, static_cast<std::int32_t>(pos));
        image.SetBitmapA(k, side);
        image.SetBitmapB(k, static_cast<std::uint16_t>(side / 2 + k));
        pos += std::int64_t{side} * (side / 2 + k);
    }
    return pos;
}

// The text entries name the used fonts in turn, at start columns that make the shape's big fonts.
void FillTextEntries(TQxImage& image, const TShapeRules& rules)
{
    int n = 0;
    bool negativeGiven = false;
    for (int entry = 1; entry <= FontRefEntryCount; ++entry) {
        for (int table = 1; table <= FontRefTableCount; ++table, ++n) {
            const auto& used = rules.UsedFontNumbers;
            const std::uint8_t number = used[static_cast<std::size_t>(n) % used.size()];
            std::uint8_t offset = rules.StartColumns ? static_cast<std::uint8_t>(n % 3) : 0;
            if (number + 1 == rules.StartColumnFont)
                offset = 3;
            if (number + 1 == rules.NegativeStartFont) {
                offset = negativeGiven ? 0x05 : 0xFE; // a start of -2: each row drops its first two words
                negativeGiven = true;
            }
            image.SetFontNumber(table, entry, number);
            image.SetOffsetByte(table, entry, offset);
            image.SetCompanionByte(table, entry, 0x11);
        }
    }
}

// Words a negative start crops at the start of each row of the shape's font with one (a start of -2).
constexpr std::int32_t NegativeStartWords = 2;
constexpr std::size_t ProgressBytes = std::size_t{1} << 22;

void PutWord(std::vector<std::uint8_t>& data, std::size_t word, std::uint32_t w)
{
    for (std::size_t b = 0; b < WordBytes; ++b)
        data[word * WordBytes + b] = static_cast<std::uint8_t>(w >> (8 * b));
}

// The pixels of a font's rows its shapes are drawn in: [First, Last).
struct TInkBox {
    std::int64_t First = 0, Last = 0;
};

TInkBox InkBoxOf(const TSampleFont& f, bool negativeStart)
{
    constexpr std::int32_t MostInkWords = 24;
    TInkBox box;
    box.First = negativeStart ? std::int64_t{NegativeStartWords} * 32 : 0;
    std::int32_t words = f.RowWords;
    if (!f.InkToTheEnd && words > 4)
        words = std::min(words - 1, MostInkWords);
    box.Last = std::max<std::int64_t>(box.First + 1, std::int64_t{words} * 32);
    return box;
}

// One glyph of `rows` rows of `rowWords` words at word `at`: the code's shape scaled to the ink box, each
// row's pixels from bit 0 of its first word on, as the row conversion streams them.
void DrawGlyph(std::vector<std::uint8_t>& data, std::size_t at, std::int32_t rowWords, std::int64_t rows,
               const TInkBox& box, const TSampleShapeBits& shape)
{
    // Rows of the same shape row are the same: each is made once.
    std::vector<std::uint32_t> row(static_cast<std::size_t>(rowWords));
    int made = -1;
    for (std::int64_t y = 0; y < rows; ++y) {
        const auto sy = static_cast<int>(y * shape.Height / rows);
        if (sy != made) {
            std::fill(row.begin(), row.end(), 0u);
            const std::int64_t width = box.Last - box.First;
            for (std::int64_t x = box.First; x < box.Last; ++x)
                if (shape.At(static_cast<int>((x - box.First) * shape.Width / width), sy))
                    row[static_cast<std::size_t>(x / 32)] |= std::uint32_t{1} << (x % 32);
            made = sy;
        }
        for (std::size_t j = 0; j < row.size(); ++j)
            PutWord(data, at + static_cast<std::size_t>(y) * row.size() + j, row[j]);
    }
}

// The fonts' glyphs drawn in their places; the progress as bytes made of `total`.
void DrawFonts(std::vector<std::uint8_t>& data, const TQxImage& image, const TShapeRules& rules,
               const TSampleProgress& progress, std::uint64_t total)
{
    std::array<TSampleShapeBits, CodeCount> plain, margined;
    for (int c = 0; c < CodeCount; ++c) {
        plain[static_cast<std::size_t>(c)] = SampleShape(c);
        margined[static_cast<std::size_t>(c)] = SampleShapeWithMargin(c);
    }
    std::size_t reported = 0;
    for (int i = 1; i <= FontCount; ++i) {
        const TSampleFont& f = (*rules.Fonts)[static_cast<std::size_t>(i - 1)];
        const TInkBox box = InkBoxOf(f, i == rules.NegativeStartFont);
        for (int c = 0; c < CodeCount; ++c) {
            const auto at = static_cast<std::size_t>(image.GlyphOffset(i, c));
            const std::int64_t rows = (image.GlyphOffset(i, c + 1) - image.GlyphOffset(i, c)) / f.RowWords;
            DrawGlyph(data, at, f.RowWords, rows, box, (f.InkToTheEnd ? plain : margined)[static_cast<std::size_t>(c)]);
            if (progress && at * WordBytes >= reported + ProgressBytes) {
                reported = at * WordBytes;
                progress(reported, total);
            }
        }
    }
}

// Random words from word `from` to the end (the bitmaps and the padding between them).
void FillRandom(std::vector<std::uint8_t>& data, std::size_t from, TRng& rng, const TSampleProgress& progress,
                std::uint64_t total)
{
    const std::size_t words = data.size() / WordBytes;
    for (std::size_t k = from; k < words; ++k) {
        if (progress && (k * WordBytes) % ProgressBytes == 0)
            progress(k * WordBytes, total);
        PutWord(data, k, rng.Next());
    }
}

} // namespace

TSampleJob MakeSampleJob(std::uint64_t fntBytes, std::uint32_t seed, TSampleShape shape,
                         const TSampleProgress& progress)
{
    const TShapeRules rules = RulesFor(shape);
    TSampleJob job;
    TRng rng{seed * 0x9E3779B97F4A7C15ull + 1};

    // Bytes the tool does not interpret carry the target's own data; fill them so that a test can see
    // them survive.
    for (auto& b : job.Image.Raw())
        b = static_cast<std::uint8_t>(rng.Next());

    const std::uint64_t targetWords = fntBytes / WordBytes;
    const std::int64_t fontsEnd = LayOutFonts(job.Image, rules, targetWords);
    const std::int64_t end = LayOutBitmaps(job.Image, rules, targetWords, fontsEnd);
    FillTextEntries(job.Image, rules);
    const auto total = static_cast<std::uint64_t>(end) * WordBytes;
    job.Fnt.assign(total, 0);
    DrawFonts(job.Fnt, job.Image, rules, progress, total);
    FillRandom(job.Fnt, static_cast<std::size_t>(fontsEnd), rng, progress, total);
    return job;
}

std::filesystem::path WriteSampleJob(const std::filesystem::path& dir, std::uint64_t fntBytes, TSampleShape shape,
                                     const TSampleProgress& progress)
{
    // The folder's name as UTF-8 text: the same bytes on POSIX, the right characters on Windows.
    const std::string text = PathText(dir);
    std::filesystem::create_directories(std::filesystem::path(std::u8string(text.begin(), text.end())));
    // Half the work makes the data, half writes it.
    std::uint64_t made = 0;
    const TSampleJob job = MakeSampleJob(fntBytes, 1, shape, [&](std::uint64_t done, std::uint64_t total) {
        made = total;
        if (progress)
            progress(done, 2 * total);
    });
    auto qx = dir / "demo.qx";
    const auto fnt = dir / "demo.fnt";
    TFileSystem& fs = RealFileSystem();
    for (const auto& [path, data, size] :
         {std::tuple{fnt, job.Fnt.data(), job.Fnt.size()}, std::tuple{qx, job.Image.Raw().data(), QxImageSize}}) {
        fs.Remove(path);
        auto out = fs.CreateExclusive(path);
        constexpr std::size_t Chunk = std::size_t{1} << 24;
        for (std::size_t at = 0; at < size; at += std::min(Chunk, size - at)) {
            out->Write(data + at, std::min(Chunk, size - at));
            if (progress && made > 0 && path == fnt)
                progress(made + at + std::min(Chunk, size - at), 2 * made);
        }
        out->Close();
    }
    return qx;
}

} // namespace qx
