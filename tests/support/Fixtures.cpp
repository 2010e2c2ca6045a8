/*
 * Builds QX images and font data in memory, writes them to temporary directories and reads files
 * back for comparison. The builder's calls all change one image in place, so where two set the
 * same entry the later one wins. Font data is made as 32-bit words and goes to disk low byte
 * first; BytesToWords undoes that. RandomJob lays out all fonts first, then the bitmaps, and sizes
 * the font data last, once the furthest word in use is known.
 */
#include "Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <stdexcept>

namespace qx::test {

TImageBuilder::TImageBuilder() { AllEntries(1); }

TImageBuilder& TImageBuilder::AllEntries(int fontIndex, std::uint8_t offsetByte)
{
    for (int t = 1; t <= FontRefTableCount; ++t)
        for (int e = 1; e <= FontRefEntryCount; ++e)
            Entry(t, e, fontIndex, offsetByte);
    return *this;
}

TImageBuilder& TImageBuilder::Entry(int table, int entry, int fontIndex, std::uint8_t offsetByte,
                                    std::uint8_t companion)
{
    // Callers count fonts from 1 and the image from 0: index 1 is stored as 0, and an index of 0
    // would wrap to 255.
    image_.SetFontNumber(table, entry, static_cast<std::uint8_t>(fontIndex - 1));
    image_.SetOffsetByte(table, entry, offsetByte);
    image_.SetCompanionByte(table, entry, companion);
    return *this;
}

TImageBuilder& TImageBuilder::UniformFont(int index, const std::string& name, std::int32_t rowWords, std::int32_t first,
                                          int rowsPerGlyph)
{
    return Font(index, name, rowWords, first, [=](int) { return rowsPerGlyph; });
}

TImageBuilder& TImageBuilder::Bitmap(int entry, std::int32_t offset, std::uint16_t a, std::uint16_t b)
{
    image_.SetBitmapPresent(entry, 1);
    image_.SetBitmapOffset(entry, offset);
    image_.SetBitmapA(entry, a);
    image_.SetBitmapB(entry, b);
    return *this;
}

TImageBuilder& TImageBuilder::FillUninterpreted()
{
    const auto interpreted = InterpretedBytes();
    // The multiplier 7 is odd, so any 256 neighbouring offsets give 256 different values: a byte
    // moved by a few places shows up.
    for (std::size_t k = 0; k < QxImageSize; ++k)
        if (!interpreted[k])
            image_.Raw()[k] = static_cast<std::uint8_t>(k * 7 + 3);
    return *this;
}

std::vector<bool> InterpretedBytes()
{
    // The spans go through `at`, so a field position past the end of the image throws instead of
    // writing outside the vector.
    std::vector<bool> mark(QxImageSize, false);
    auto span = [&](std::size_t from, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            mark.at(from + k) = true;
    };
    for (int t = 1; t <= FontRefTableCount; ++t)
        for (int e = 1; e <= FontRefEntryCount; ++e)
            span(TQxImage::FontRefPos(t, e), 3);
    for (int k = 0; k < BitmapCount; ++k) {
        const std::size_t p = TQxImage::BitmapPos(k);
        span(p, 1);
        span(p + 29, 8);
    }
    for (int i = 1; i <= FontCount; ++i) {
        const std::size_t p = TQxImage::FontPos(i);
        span(p, 80);
        // 256 glyph starts, the end of the last glyph and one more word take bytes 80 to 1111;
        // bytes 1112 to 1115 stay unmarked before the last span.
        span(p + 80, 257 * 4 + 4); // offsets and the start-clear word
        span(p + 1116, 4);
    }
    return mark;
}

TRandomJob RandomJob(std::mt19937& rng)
{
    // Both ends are included. Every call advances the caller's generator, so a draw added or
    // removed here changes all that follows for a given seed.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    TRandomJob job;
    TEditorState& s = job.State;
    TQxImage& image = s.QxImage;
    s.QxFileName = "random.qx";
    s.FntFileName = "random.fnt";
    std::int32_t pos = 0;
    for (int i = 1; i <= FontCount; ++i) {
        s.FontUsed[i] = pick(0, 3) != 0;
        s.BigFont[i] = pick(0, 1) != 0;
        const int startKind = pick(0, 3);
        // Half of the draws land in 0 to 15, a quarter in 0 to 0x40 and a quarter in 0x41 to 0xFF.
        const int start = startKind == 0 ? pick(0x41, 0xFF) : startKind == 1 ? pick(0, 0x40) : pick(0, 15);
        s.FontStart[i] = static_cast<std::uint8_t>(start);
        s.Choice[i].Groups = TFontOptions{pick(0, 1) != 0, pick(0, 1) != 0, pick(0, 1) != 0, pick(0, 1) != 0};
        const bool wide = pick(0, 7) == 0;
        const std::int32_t w = wide ? pick(1000, 1300) : pick(1, 30);
        // A narrow font draws rows for 2 glyphs in 3, a wide one for 2 in 41, which keeps the font
        // data small. The rows drawn may still be 0.
        const int rowsChance = wide ? 40 : 2; // wide fonts have few glyphs
        image.SetFontName(i, "R" + std::to_string(i));
        image.SetRowWords(i, w);
        for (int c = 0; c < 256; ++c) {
            // The offset is stored before `pos` moves, so an empty glyph shares its offset with
            // the next. `pos` is not reset between fonts: each begins where the one before ended.
            image.SetGlyphOffset(i, c, pos);
            if (pick(0, rowsChance) <= 1)
                pos += w * pick(0, 2);
        }
        image.SetGlyphOffset(i, 256, pos);
    }
    for (int k = 0; k < BitmapCount; ++k) {
        if (pick(0, 3) != 0)
            continue;
        image.SetBitmapPresent(k, 1);
        // A bitmap may overlap glyphs or earlier bitmaps.
        image.SetBitmapOffset(k, pick(0, pos));
        image.SetBitmapA(k, static_cast<std::uint16_t>(pick(0, 20)));
        image.SetBitmapB(k, static_cast<std::uint16_t>(pick(0, 20)));
        // Grows the data only when the bitmap reaches past it: with `pos` 1000, offset 990 and
        // sizes 5 and 4, it becomes 1010.
        pos = std::max(pos, image.BitmapOffset(k) + image.BitmapA(k) * image.BitmapB(k));
    }
    job.Fnt = CountingWords(static_cast<std::size_t>(pos));
    // Now and then codes added and dropped one by one (control codes too: the choice refuses them).
    for (int i = 1; i <= FontCount; ++i)
        if (pick(0, 2) == 0)
            for (int n = pick(1, 12); n > 0; --n)
                s.Choice[i].Codes.Set(pick(0, 255), pick(0, 1) == 0 ? TCodeMark::Add : TCodeMark::Drop);
    // Now and then a choice from texts, as the sources make it: every used font keeps a text's characters
    // beside its groups and codes, and a font now and then another text's too.
    if (pick(0, 3) == 0) {
        TDecodedTexts decoded;
        for (const char* name : {"job.txt", "font.txt"})
            for (int n = pick(0, 40); n > 0; --n)
                decoded[name].set(static_cast<std::size_t>(pick(FirstPrintableCode, CodeCount - 1)));
        TChoiceSources sources;
        sources.CommandLine.Texts = std::vector<TTextSource>{{"job.txt"}};
        for (int i = 1; i <= FontCount; ++i) {
            // The codes drawn above are handed over again through the spec, with either no groups
            // or the font's own.
            TKeepSpec spec = TKeepSpec::Listing(pick(0, 1) == 0 ? TFontOptions::None() : s.Choice[i].Groups);
            spec.Codes = s.Choice[i].Codes;
            if (pick(0, 3) == 0)
                spec.AddTexts = {{"font.txt"}};
            sources.CommandLine.Fonts[static_cast<std::size_t>(i)] = spec;
        }
        s.Choice = ApplyChoiceSources(s.Choice, s.ChoiceFonts(), sources, decoded);
    }
    return job;
}

// Uses EXPECT throughout, so one call reports every field that differs, not just the first.
void ExpectSameState(const TEditorState& a, const TEditorState& b)
{
    EXPECT_EQ(a.QxFileName, b.QxFileName);
    EXPECT_EQ(a.FntFileName, b.FntFileName);
    EXPECT_EQ(a.QxImage.Raw(), b.QxImage.Raw());
    EXPECT_EQ(a.Loaded(), b.Loaded());
    EXPECT_EQ(a.FontUsed, b.FontUsed);
    EXPECT_EQ(a.BigFont, b.BigFont);
    EXPECT_EQ(a.FontStart, b.FontStart);
    EXPECT_EQ(a.RowFont, b.RowFont);
    EXPECT_EQ(a.Choice, b.Choice);
    EXPECT_EQ(a.LostRows, b.LostRows);
    // What Generate checks the files on disk against.
    EXPECT_EQ(a.ImportedQxBytes, b.ImportedQxBytes);
    EXPECT_EQ(a.ImportedFntIdentity, b.ImportedFntIdentity);
}

TQxImage ProtocolJobImage()
{
    TImageBuilder b;
    // 256 glyphs of 60 rows of 4 words fill words 0 to 61439, so font 2 starts at 61440.
    b.UniformFont(1, "Body", 4, 0, 60);
    for (int e = 1; e <= FontRefEntryCount; ++e)
        b.Entry(2, e, 2, 0x01);
    b.UniformFont(2, "Banner", 12, 61440, 2);
    // With no rows, all 257 offsets are 0 and these fonts take up no font data.
    for (int i = 3; i <= FontCount; ++i)
        b.UniformFont(i, "Unused", 1, 0, 0);
    return b.Build();
}

// Font 2 takes 256 * 2 * 12 = 6144 words; the last 16 belong to no glyph.
std::vector<std::uint32_t> ProtocolJobWords() { return CountingWords(61440 + 6144 + 16, 0x700); }

std::vector<std::uint32_t> CountingWords(std::size_t n, std::uint32_t base)
{
    std::vector<std::uint32_t> w(n);
    for (std::size_t k = 0; k < n; ++k)
        w[k] = base + static_cast<std::uint32_t>(k);
    return w;
}

std::vector<std::uint8_t> WordsToBytes(const std::vector<std::uint32_t>& words)
{
    std::vector<std::uint8_t> bytes;
    bytes.reserve(words.size() * 4);
    // Shifting gives the same bytes on any host: 0x700 becomes 00 07 00 00.
    for (const auto w : words)
        for (int b = 0; b < 4; ++b)
            bytes.push_back(static_cast<std::uint8_t>(w >> (8 * b)));
    return bytes;
}

std::vector<std::uint32_t> BytesToWords(const std::vector<std::uint8_t>& bytes)
{
    // Bytes after the last whole word are dropped: 10 bytes give 2 words.
    std::vector<std::uint32_t> words(bytes.size() / 4);
    // The top byte is widened to unsigned before its shift, as 0x80 or more shifted by 24 does not
    // fit an int.
    for (std::size_t k = 0; k < words.size(); ++k)
        words[k] = bytes[4 * k] | bytes[4 * k + 1] << 8 | bytes[4 * k + 2] << 16 |
                   static_cast<std::uint32_t>(bytes[4 * k + 3]) << 24;
    return words;
}

TTempDir::TTempDir()
{
    std::random_device rd;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto p = std::filesystem::temp_directory_path() / ("qxtest-" + std::to_string(rd()));
        // Returns false if the directory already exists, so a name taken by another process leads
        // to a new draw and is never shared.
        if (std::filesystem::create_directory(p)) {
            path_ = p;
            return;
        }
    }
    throw std::runtime_error("cannot make a temporary directory");
}

TTempDir::~TTempDir()
{
    // With an error code the removal does not throw, which would end the process from a
    // destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

std::vector<std::string> TTempDir::Files() const
{
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_))
        names.push_back(e.path().filename().string());
    // Directory iteration has no set order; tests compare this list with literal ones.
    std::sort(names.begin(), names.end());
    return names;
}

void WriteFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + file.string());
    // Stream buffer iterators skip no whitespace, so every byte arrives; an empty file gives an
    // empty vector.
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::filesystem::path WriteJob(const TTempDir& dir, const TQxImage& image, const std::vector<std::uint32_t>& fnt,
                               const std::string& stem)
{
    const auto qx = dir / (stem + ".qx");
    WriteFile(qx, std::vector<std::uint8_t>(image.Raw().begin(), image.Raw().end()));
    // An empty `fnt` still creates the file, which a test can then resize into a sparse one.
    WriteFile(dir / (stem + ".fnt"), WordsToBytes(fnt));
    return qx;
}

} // namespace qx::test
