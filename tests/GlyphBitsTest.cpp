#include "generate/GlyphBits.h"
#include "editor/EditorState.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Glyphs.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qx {
namespace {

constexpr int GlyphCode = 0x41;

// A job of one used font (font 1) whose glyph 0x41 is `words` (rows of `rowWords` words, trailing
// words too if the length says so) and whose other glyphs are empty; the font data is the glyph alone,
// after `before` words of other data.
struct TGlyphJob {
    TEditorState State;
    std::vector<std::uint8_t> Bytes;

    TGlyphJob(std::int32_t rowWords, bool big, std::uint8_t startByte, const std::vector<std::uint32_t>& words,
              std::int32_t before = 3)
    {
        test::TImageBuilder b;
        b.Font(1, "Large", rowWords, before, [](int) { return 0; });
        TQxImage& image = b.Image();
        for (int c = GlyphCode + 1; c <= 256; ++c)
            image.SetGlyphOffset(1, c, before + static_cast<std::int32_t>(words.size()));
        State.QxImage = b.Build();
        State.QxFileName = "job.qx";
        State.FntFileName = "job.fnt";
        State.FontUsed[1] = true;
        State.BigFont[1] = big;
        State.FontStart[1] = startByte;
        std::vector<std::uint32_t> all(static_cast<std::size_t>(before), 0xFFFFFFFFu);
        all.insert(all.end(), words.begin(), words.end());
        Bytes = test::WordsToBytes(all);
    }

    TGlyphBits Read(std::size_t bufferWords = 1 << 14) const
    {
        TMemoryInput in(Bytes.data(), Bytes.size(), "job.fnt");
        TFntReader reader(in, bufferWords);
        return ReadGlyph(State, 1, GlyphCode, reader);
    }

    // The glyph through the Generate pass's own copy: the words the target gets.
    TGlyphCopy Convert(std::vector<std::uint32_t>& out) const
    {
        TMemoryInput in(Bytes.data(), Bytes.size(), "job.fnt");
        TMemoryOutput sink;
        TFntReader reader(in);
        TFntWriter writer(sink);
        TConvState state;
        state.FntIn = &reader;
        state.FntOut = &writer;
        state.CountLostRows = true;
        reader.Skip(State.QxImage.GlyphOffset(1, GlyphCode));
        const std::int32_t w = State.QxImage.RowWords(1);
        const std::int64_t rows =
            (State.QxImage.GlyphOffset(1, GlyphCode + 1) - State.QxImage.GlyphOffset(1, GlyphCode)) / w;
        const TGlyphCopy copy = CopyGlyph(state, State, 1, rows);
        writer.Finish();
        out = test::BytesToWords(sink.Bytes());
        return copy;
    }
};

// One row per input bit of a row, that bit alone set: row 32j + b holds bit b of word j.
std::vector<std::uint32_t> SingleBitRows(std::int32_t rowWords)
{
    std::vector<std::uint32_t> rows;
    for (std::int32_t j = 0; j < rowWords; ++j)
        for (int b = 0; b < 32; ++b) {
            std::vector<std::uint32_t> row(static_cast<std::size_t>(rowWords), 0);
            row[static_cast<std::size_t>(j)] = std::uint32_t{1} << b;
            rows.insert(rows.end(), row.begin(), row.end());
        }
    return rows;
}

// The glyph of single-bit rows against the conversion: each set pixel is drawn dropped exactly when its
// row converts to all zeros, unless its word is cropped (drawn cropped, not dropped); the rows and bits
// counted as lost are those; the figures are those of the pass.
void ExpectGlyphMatchesConversion(std::int32_t w, std::uint8_t startByte)
{
    const TGlyphJob job(w, true, startByte, SingleBitRows(w));
    const TGlyphBits glyph = job.Read();
    std::vector<std::uint32_t> out;
    const TGlyphCopy copy = job.Convert(out);
    const std::string shape = "W " + std::to_string(w) + " start byte " + std::to_string(startByte);
    const TStartByte start{startByte};
    const std::int64_t cropped = std::min<std::int64_t>(start.SkipCount(), w);
    ASSERT_EQ(glyph.Figures.Rows, std::int64_t{w} * 32) << shape;
    ASSERT_EQ(glyph.Figures.WordsAfter, copy.Words) << shape;
    ASSERT_EQ(glyph.Figures.CroppedWords, cropped) << shape;
    const auto outRow = static_cast<std::size_t>(ConvertedRowWords(w, start.StartCol(), start.SkipCount()));
    std::vector<std::int64_t> lostRows;
    for (std::int64_t r = 0; r < glyph.Figures.Rows; ++r) {
        const auto first = out.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(r) * outRow);
        const bool zeros =
            std::all_of(first, first + static_cast<std::ptrdiff_t>(outRow), [](std::uint32_t x) { return x == 0; });
        const std::int64_t j = r / 32;
        const auto b = static_cast<unsigned>(r % 32);
        const TPixel expected = j < cropped ? TPixel::Cropped : zeros ? TPixel::Dropped : TPixel::Set;
        ASSERT_EQ(glyph.Shape.Pixel(glyph.Row(r)[j], j, b), expected) << shape << ": word " << j << " bit " << b;
        ASSERT_EQ(glyph.Pixel(r, j * 32 + b, TBitOrder::Stream), expected) << shape;
        ASSERT_EQ(glyph.Pixel(r, j * 32 + 31 - b, TBitOrder::MostSignificantFirst), expected) << shape;
        ASSERT_EQ((glyph.Shape.LostMask(j) >> b & 1u) != 0, expected == TPixel::Dropped) << shape;
        if (expected == TPixel::Dropped)
            lostRows.push_back(r);
    }
    EXPECT_EQ(glyph.LostRowIndices, lostRows) << shape;
    EXPECT_EQ(glyph.Figures.LostRows, copy.LostRows) << shape;
    EXPECT_EQ(glyph.Figures.LostBits, static_cast<std::int64_t>(lostRows.size())) << shape;
}

// Every row width 1..48 and every start: columns 0..15 and 0x40, skips of 1 up to past the whole row.
TEST(GlyphBits, DroppedAndCroppedBitsAreThoseOfTheConversion)
{
    for (std::int32_t w = 1; w <= 48; ++w) {
        std::vector<std::uint8_t> starts;
        for (int col = 0; col <= 15; ++col)
            starts.push_back(static_cast<std::uint8_t>(col));
        starts.push_back(0x40);
        for (int skip = 1; skip <= w + 1; ++skip)
            starts.push_back(static_cast<std::uint8_t>(256 - skip));
        starts.push_back(0x41); // the largest skip, 191 words
        for (const std::uint8_t start : starts) {
            ExpectGlyphMatchesConversion(w, start);
            if (HasFatalFailure())
                return;
        }
    }
}

// A font that is not big reaches the target as it is: nothing dropped, nothing cropped, whatever its start.
TEST(GlyphBits, AFontThatIsNotBigLosesNothing)
{
    const TGlyphJob job(12, false, 0, SingleBitRows(12));
    const TGlyphBits glyph = job.Read();
    EXPECT_EQ(glyph.Figures.LostRows, 0);
    EXPECT_EQ(glyph.Figures.LostBits, 0);
    EXPECT_EQ(glyph.Figures.CroppedWords, 0);
    EXPECT_EQ(glyph.Figures.WordsAfter, 12 * 12 * 32);
    EXPECT_TRUE(glyph.LostRowIndices.empty());
    for (std::int64_t x = 0; x < glyph.Width(); ++x)
        ASSERT_EQ(glyph.Pixel(x, x, TBitOrder::Stream), TPixel::Set) << x;
    // The same row width as a big font loses the top 8 bits of its last word.
    EXPECT_EQ(TGlyphRowShape(12, true, TStartByte{0}).LostMask(11), 0xFF000000u);
    EXPECT_EQ(TGlyphRowShape(12, false, TStartByte{0}).LostMask(11), 0u);
}

TEST(GlyphBits, PixelsRunInTheStreamOrderOrMostSignificantBitFirst)
{
    const std::uint32_t row[] = {0x80000003u, 0x00000001u};
    const TGlyphRowShape shape(2, false, TStartByte{0});
    auto draw = [&](TBitOrder order) {
        std::string s;
        for (std::int64_t x = 0; x < 64; ++x)
            s += shape.Pixel(row, x, order) == TPixel::Set ? '#' : '.';
        return s;
    };
    EXPECT_EQ(draw(TBitOrder::Stream), "##" + std::string(29, '.') + "#" + "#" + std::string(31, '.'));
    EXPECT_EQ(draw(TBitOrder::MostSignificantFirst), "#" + std::string(29, '.') + "##" + std::string(31, '.') + "#");
}

// Rows wider than the reader's buffer come in pieces and are put together whole; trailing words past
// the last whole row are counted, not drawn.
TEST(GlyphBits, WideRowsComeInPiecesAndTrailingWordsAreCounted)
{
    std::vector<std::uint32_t> words = test::CountingWords(3 * 40 + 5, 1);
    const TGlyphJob job(40, true, 0, words);
    const TGlyphBits whole = job.Read();
    const TGlyphBits pieces = job.Read(7);
    words.resize(3 * 40);
    EXPECT_EQ(whole.Words, words);
    EXPECT_EQ(pieces.Words, words);
    EXPECT_EQ(pieces.Figures, whole.Figures);
    EXPECT_EQ(pieces.LostRowIndices, whole.LostRowIndices);
    EXPECT_EQ(whole.Figures.Rows, 3);
    EXPECT_EQ(whole.Figures.Words, 125);
    EXPECT_EQ(whole.Figures.TrailingWords, 5);
    EXPECT_EQ(whole.Figures.WordsAfter, 3 * ConvertedRowWords(40, 0, 0));
}

// A glyph that cannot be read is refused with a message naming the font and the code.
TEST(GlyphBits, AGlyphThatCannotBeReadIsRefused)
{
    struct TCase {
        const char* Name;
        void (*Break)(TEditorState&);
        const char* Message;
    };
    const TCase cases[] = {
        {"no row width", [](TEditorState& s) { s.QxImage.SetRowWords(1, 0); }, "row width is 0"},
        {"negative offset", [](TEditorState& s) { s.QxImage.SetGlyphOffset(1, GlyphCode, -4); }, "is negative"},
        {"decreasing offsets", [](TEditorState& s) { s.QxImage.SetGlyphOffset(1, GlyphCode + 1, 1); }, "is below"},
        {"past the file", [](TEditorState& s) { s.QxImage.SetGlyphOffset(1, GlyphCode + 1, 900); },
         "Read beyond end of file"},
    };
    for (const TCase& c : cases) {
        TGlyphJob job(2, true, 0, test::CountingWords(8));
        c.Break(job.State);
        try {
            (void)job.Read();
            ADD_FAILURE() << c.Name << ": no error";
        } catch (const QxError& e) {
            EXPECT_NE(std::string(e.what()).find("font 1 (Large), code 0x41"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.Message), std::string::npos) << c.Name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace qx
