#include "SampleJob.h"

#include "formats/FileSystem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <tuple>
#include <vector>

namespace qx {

namespace {

struct TSampleFont {
    const char* Name;
    std::int32_t RowWords;
    int Height; // rows of a full glyph at the smallest size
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
    {"Large", 12, 5},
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
    {"Scroll", 12, 8},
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

} // namespace

TSampleJob MakeSampleJob(std::uint64_t fntBytes, std::uint32_t seed, TSampleShape shape)
{
    const TShapeRules rules = RulesFor(shape);
    const auto& Fonts = *rules.Fonts;
    TSampleJob job;
    TQxImage& image = job.Image;
    TRng rng{seed * 0x9E3779B97F4A7C15ull + 1};

    // Bytes the tool does not interpret carry the target's own data; fill them so that a test can see
    // them survive.
    for (auto& b : image.Raw())
        b = static_cast<std::uint8_t>(rng.Next());

    // Three bitmaps take about a tenth of the data (or a few thousand words); the fonts the rest, scaled
    // through their heights.
    std::uint64_t wordsPerScale = 0;
    for (const auto& f : Fonts)
        for (int c = 0; c < 256; ++c)
            if (HasGlyph(c))
                wordsPerScale += static_cast<std::uint64_t>(f.RowWords) * f.Height;
    const std::uint64_t targetWords = fntBytes / 4;
    const std::uint64_t fontWords = rules.SmallBitmaps ? targetWords : targetWords * 9 / 10;
    const std::uint64_t scale = std::max<std::uint64_t>(1, fontWords / wordsPerScale);

    std::int64_t pos = 0;
    for (int i = 1; i <= FontCount; ++i) {
        const TSampleFont& f = Fonts[static_cast<std::size_t>(i - 1)];
        image.SetFontName(i, f.Name);
        image.SetRowWords(i, f.RowWords);
        image.SetStartClear(i, 0x5A5A);
        for (int c = 0; c < 256; ++c) {
            image.SetGlyphOffset(i, c, static_cast<std::int32_t>(pos));
            if (HasGlyph(c))
                pos += std::int64_t{f.RowWords} * f.Height * static_cast<std::int64_t>(scale);
        }
        image.SetGlyphOffset(i, 256, static_cast<std::int32_t>(pos));
    }

    std::uint64_t bitmapWords = targetWords > static_cast<std::uint64_t>(pos) ? targetWords - pos : 0;
    if (rules.SmallBitmaps)
        bitmapWords = 3 * 64 * 32;
    const std::uint16_t side = static_cast<std::uint16_t>(std::clamp<std::uint64_t>(
        static_cast<std::uint64_t>(std::sqrt(static_cast<double>(bitmapWords) / 3.0)), 4, 4096));
    const std::array<int, 3> bitmapEntries = {0, 3, 7};
    for (int k = 0; k < BitmapCount; ++k)
        image.SetBitmapPresent(k, 0);
    for (const int k : bitmapEntries) {
        pos += 16; // a few words of padding that the output drops
        image.SetBitmapPresent(k, 1);
        image.SetBitmapOffset(k, static_cast<std::int32_t>(pos));
        image.SetBitmapA(k, side);
        image.SetBitmapB(k, static_cast<std::uint16_t>(side / 2 + k));
        pos += std::int64_t{side} * (side / 2 + k);
    }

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

    job.Fnt.resize(static_cast<std::size_t>(pos) * 4);
    for (std::size_t k = 0; k < job.Fnt.size(); k += 4) {
        const std::uint32_t w = rng.Next();
        for (int b = 0; b < 4; ++b)
            job.Fnt[k + b] = static_cast<std::uint8_t>(w >> (8 * b));
    }
    return job;
}

std::filesystem::path WriteSampleJob(const std::filesystem::path& dir, std::uint64_t fntBytes, TSampleShape shape)
{
    // The folder's name as UTF-8 text: the same bytes on POSIX, the right characters on Windows.
    const std::string text = PathText(dir);
    std::filesystem::create_directories(std::filesystem::path(std::u8string(text.begin(), text.end())));
    const TSampleJob job = MakeSampleJob(fntBytes, 1, shape);
    const auto qx = dir / "demo.qx";
    const auto fnt = dir / "demo.fnt";
    TFileSystem& fs = RealFileSystem();
    for (const auto& [path, data, size] :
         {std::tuple{fnt, job.Fnt.data(), job.Fnt.size()}, std::tuple{qx, job.Image.Raw().data(), QxImageSize}}) {
        fs.Remove(path);
        auto out = fs.CreateExclusive(path);
        out->Write(data, size);
        out->Close();
    }
    return qx;
}

} // namespace qx
