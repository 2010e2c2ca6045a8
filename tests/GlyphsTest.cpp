#include "generate/Glyphs.h"
#include "editor/EditorState.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>

namespace qx {
namespace {

// Input words with bits in every position, distinct from each other: w(k) for k = 1, 2, ...
std::uint32_t W(int k) { return static_cast<std::uint32_t>(k) * 0x9E3779B9u ^ 0x5A5A0F0Fu; }

// The vector starts with W(1), so the element at index i is W(i + 1); expected values count words
// from 1.
std::vector<std::uint32_t> Words(int n)
{
    std::vector<std::uint32_t> v;
    for (int k = 1; k <= n; ++k)
        v.push_back(W(k));
    return v;
}

// Runs the row conversion on `input` and returns what it wrote.
struct Conversion {
    std::vector<std::uint32_t> out;
    std::uint64_t wordsRead = 0;
    TGlyphCopy copy;
};

Conversion ConvertWithBuffers(const std::vector<std::uint32_t>& input, std::int32_t rowWords, std::int64_t rows,
                              std::uint8_t startCol, std::uint8_t skipCount, std::size_t inBuffer,
                              std::size_t outBuffer)
{
    const auto bytes = test::WordsToBytes(input);
    TMemoryInput in(bytes.data(), bytes.size());
    TMemoryOutput sink;
    TFntReader reader(in, inBuffer);
    TFntWriter writer(sink, outBuffer);
    TConvState state;
    state.StartCol = startCol;
    state.SkipCount = skipCount;
    state.FntIn = &reader;
    state.FntOut = &writer;
    state.CountLostRows = true;
    Conversion c;
    c.copy = ConvertGlyphRows(state, rowWords, rows);
    writer.Finish();
    c.out = test::BytesToWords(sink.Bytes());
    c.wordsRead = reader.Position();
    return c;
}

// Converts with buffers too small to hold a row, word by word, and with the usual ones, where whole rows
// are converted in the buffers; both must agree.
Conversion Convert(const std::vector<std::uint32_t>& input, std::int32_t rowWords, std::int64_t rows,
                   std::uint8_t startCol = 0, std::uint8_t skipCount = 0)
{
    const Conversion small = ConvertWithBuffers(input, rowWords, rows, startCol, skipCount, 5, 3);
    const Conversion usual = ConvertWithBuffers(input, rowWords, rows, startCol, skipCount, 1 << 16, 1 << 16);
    EXPECT_EQ(small.out, usual.out) << "W " << rowWords << " start " << int(startCol) << " skip " << int(skipCount);
    EXPECT_EQ(small.wordsRead, usual.wordsRead);
    EXPECT_EQ(small.copy, usual.copy);
    return usual;
}

std::vector<std::uint32_t> Zeros(std::size_t n) { return std::vector<std::uint32_t>(n, 0); }

std::vector<std::uint32_t> Join(std::initializer_list<std::vector<std::uint32_t>> parts)
{
    std::vector<std::uint32_t> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(ConvertGlyphRows, TwelveWordRowBecomesTwoSegments)
{
    const Conversion c = Convert(Words(12), 12, 1);
    std::vector<std::uint32_t> expected = Words(9);
    expected.push_back(W(10) & 0xFFF);
    expected.resize(16, 0);
    expected.push_back((W(10) >> 12) | (W(11) << 20));
    expected.push_back((W(11) >> 12) | (W(12) << 20));
    expected.push_back((W(12) >> 12) & 0xFFF);
    expected.resize(32, 0);
    EXPECT_EQ(c.out, expected);
    EXPECT_EQ(c.copy, (TGlyphCopy{32, 32, 1})) << "w12's top 8 bits are set, and lost";
    EXPECT_EQ(c.wordsRead, 12u);
}

TEST(ConvertGlyphRows, FortyWordRowRunsThroughShifts20_8_12_8)
{
    const Conversion c = Convert(Words(40), 40, 1);
    ASSERT_EQ(c.out.size(), 66u); // segments of 16, 16, 16, 16 and 2 words
    EXPECT_EQ(c.out[0], W(1));
    EXPECT_EQ(c.out[9], W(10) & 0xFFF);
    EXPECT_EQ(c.out[16], (W(10) >> 12) | (W(11) << 20));          // shift 20
    EXPECT_EQ(c.out[25], (W(19) >> 12) & 0xFFF);                  // tail from the carry
    EXPECT_EQ(c.out[32], (W(19) >> 24) | (W(20) << 8));           // shift 8
    EXPECT_EQ(c.out[41], ((W(28) >> 24) | (W(29) << 8)) & 0xFFF); // tail takes a fresh word
    EXPECT_EQ(c.out[48], (W(29) >> 20) | (W(30) << 12));          // shift 12
    EXPECT_EQ(c.out[64], (W(39) >> 24) | (W(40) << 8));           // shift 8 again
    EXPECT_EQ(c.out[65], W(40) >> 24);
    for (const std::size_t seg : {0u, 16u, 32u, 48u})
        for (std::size_t k = seg + 10; k < seg + 16; ++k)
            EXPECT_EQ(c.out[k], 0u) << k;
    EXPECT_EQ(c.copy, (TGlyphCopy{66, 66, 1})) << "the row loses set bits";
    EXPECT_EQ(c.wordsRead, 40u);
}

TEST(ConvertGlyphRows, ShortRowsAndStartColumns)
{
    // Each case converts two rows; `row(b)` is the output expected for a row whose input words are
    // w(b + 1) .. w(b + rowWords).
    struct Case {
        const char* what;
        std::int32_t rowWords;
        std::uint8_t startCol, skipCount;
        std::function<std::vector<std::uint32_t>(int)> row;
    };
    const Case cases[] = {
        {"start column 3, four words", 4, 3, 0,
         [](int b) {
             return Join({{W(b + 1), W(b + 2), W(b + 3), W(b + 4)}, {0}});
         }},
        {"skip 2 of 6", 6, 0, 2,
         [](int b) {
             return Join({{W(b + 3), W(b + 4), W(b + 5), W(b + 6)}, {0}});
         }},
        {"skip count equal to the row", 2, 0, 2, [](int) { return std::vector<std::uint32_t>{}; }},
        {"skip count beyond the row drops the row only", 3, 0, 5, [](int) { return std::vector<std::uint32_t>{}; }},
        {"start column 9: the first segment has no data words", 2, 9, 0,
         [](int b) {
             return Join({{W(b + 1) & 0xFFF},
                          Zeros(6),
                          {(W(b + 1) >> 12) | (W(b + 2) << 20), (W(b + 2) >> 12) & 0xFFF},
                          Zeros(14)});
         }},
    };
    for (const auto& c : cases) {
        const Conversion conv = Convert(Words(2 * c.rowWords), c.rowWords, 2, c.startCol, c.skipCount);
        const auto expected = Join({c.row(0), c.row(c.rowWords)});
        EXPECT_EQ(conv.out, expected) << c.what;
        EXPECT_EQ(conv.wordsRead, static_cast<std::uint64_t>(2 * c.rowWords)) << c.what << ": rows stay aligned";
        EXPECT_EQ(conv.copy.LastRowWords, static_cast<std::int32_t>(c.row(0).size())) << c.what;
        EXPECT_EQ(conv.copy.Words, static_cast<std::int64_t>(expected.size())) << c.what;
    }
}

// Rows converted by hand from the segment layout alone (nine data words, a tail word of 12 bits, zeros up
// to column 16; the shift 0 at a row's start, 20 after a first tail that reads a fresh word, less 12 after
// a tail from the carry), against the word-by-word path, the path of whole rows and each set of
// instructions. Input word k is 0x11111111 * k, so that w(k) << 20 is 0xKKK00000 and w(k) >> 12 is
// 0x000KKKKK: a word of the output shows by its digits which input words it holds.
TEST(ConvertGlyphRows, RowsWorkedOutByHand)
{
    struct TCase {
        const char* What;
        std::int32_t RowWords;
        std::uint8_t StartCol, SkipCount;
        std::vector<std::uint32_t> Out;
    };
    // `words` and zeros after them up to `length` words.
    const auto padded = [](std::vector<std::uint32_t> words, std::size_t length) {
        words.resize(length, 0);
        return words;
    };
    const std::vector<std::uint32_t> w1to9 = {0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555,
                                              0x66666666, 0x77777777, 0x88888888, 0x99999999};
    const TCase cases[] = {
        // Nine data words; the tail reads w10 and keeps its low 12 bits; six zeros fill the segment to 16
        // words. The input ends there: w10's other 20 bits, in the carry, are not written.
        {"one segment", 10, 0, 0, padded(Join({w1to9, {0xAAA}}), 16)},
        // Nine data words and no input left for the tail: the row ends with a zero tail, short.
        {"a tail with no input left", 9, 0, 0, Join({w1to9, {0}})},
        // The second segment at shift 20: (w10 >> 12) | (w11 << 20), (w11 >> 12) | (w12 << 20); its tail
        // comes from the carry, (w12 >> 12) & 0xFFF, and 13 zeros fill it. w12's top 8 bits are lost.
        {"two segments", 12, 0, 0,
         Join({padded(Join({w1to9, {0xAAA}}), 16), padded({0xBBBAAAAA, 0xCCCBBBBB, 0xCCC}, 16)})},
        // Start column 3: the first segment has 9 - 3 = 6 data words and ends at column 16, 13 words; the
        // tail reads w7; the second segment is (w7 >> 12) | (w8 << 20) and the tail from the carry.
        {"start column 3", 8, 3, 0,
         Join({padded({0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x777}, 13),
               padded({0x88877777, 0x888}, 16)})},
        // A negative start of -2 (start byte 0xFE): w1 and w2 dropped, then w3..w13 as a row of 11 words.
        {"negative start -2", 13, 0, 2,
         Join({padded({0x33333333, 0x44444444, 0x55555555, 0x66666666, 0x77777777, 0x88888888, 0x99999999, 0xAAAAAAAA,
                       0xBBBBBBBB, 0xCCC},
                      16),
               padded({0xDDDCCCCC, 0xDDD}, 16)})},
    };
    for (const TConversionVectors vectors : AvailableConversionVectors()) {
        UseConversionVectors(vectors);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.What) + ", instructions " + std::to_string(static_cast<int>(vectors)));
            std::vector<std::uint32_t> input;
            for (std::uint32_t k = 1; k <= static_cast<std::uint32_t>(c.RowWords); ++k)
                input.push_back(0x11111111u * k);
            // Two rows of the same words: each starts afresh at shift 0 with an empty carry.
            const std::vector<std::uint32_t> twice = Join({input, input});
            const Conversion conv = Convert(twice, c.RowWords, 2, c.StartCol, c.SkipCount);
            EXPECT_EQ(conv.out, Join({c.Out, c.Out}));
            EXPECT_EQ(conv.wordsRead, twice.size());
            EXPECT_EQ(conv.copy.LastRowWords, static_cast<std::int32_t>(c.Out.size()));
            EXPECT_EQ(ConvertedRowWords(c.RowWords, c.StartCol, c.SkipCount), static_cast<std::int64_t>(c.Out.size()));
        }
    }
    UseConversionVectors(std::nullopt);
}

TEST(ConvertGlyphRows, StartColumns10To15LeaveRowsUnshifted)
{
    // From column 10 on, the first segment has no room for data words or the tail, and the
    // expected row is the input as it stands plus one zero word, for 250 words as well as for 1.
    for (std::uint8_t startCol = 10; startCol <= 15; ++startCol) {
        for (const std::int32_t rowWords : {1, 20, 250}) {
            const Conversion c = Convert(Words(rowWords), rowWords, 1, startCol);
            std::vector<std::uint32_t> expected = Words(rowWords);
            expected.push_back(0);
            EXPECT_EQ(c.out, expected) << "start " << int(startCol) << " W " << rowWords;
        }
    }
}

TEST(ConvertGlyphRows, NoRowsReadsAndWritesNothing)
{
    const Conversion c = Convert(Words(4), 12, 0);
    EXPECT_TRUE(c.out.empty());
    EXPECT_EQ(c.wordsRead, 0u);
    EXPECT_EQ(c.copy, (TGlyphCopy{0, 12})) << "no words; the last row's length is the row width";
}

// The size check before writing relies on this count matching the conversion itself.
// One row for each input bit of a row shape, that bit alone set: row 32j + b holds bit b of word j.
std::vector<std::uint32_t> SingleBitRows(std::int32_t rowWords, const std::vector<std::int32_t>& words)
{
    std::vector<std::uint32_t> rows;
    for (const std::int32_t j : words)
        for (int b = 0; b < 32; ++b) {
            std::vector<std::uint32_t> row(static_cast<std::size_t>(rowWords), 0);
            row[static_cast<std::size_t>(j)] = std::uint32_t{1} << b;
            rows.insert(rows.end(), row.begin(), row.end());
        }
    return rows;
}

// Converts the single-bit rows of `words` and expects the mask to say which of them convert to all zeros
// (lost), but for words a negative start crops; and the conversion to count exactly the lost ones.
// With `bothPaths`, the rows are converted word by word (buffers too small for a row) and planned, and
// both must count the same; rows wider than the planned conversion go word by word whatever the buffers.
void ExpectMaskMatchesConversion(std::int32_t w, std::uint8_t startCol, std::uint8_t skipCount,
                                 const std::vector<std::int32_t>& words, bool bothPaths = true)
{
    const TLostBitMask mask(w, startCol, skipCount);
    const std::vector<std::uint32_t> input = SingleBitRows(w, words);
    const auto rows = static_cast<std::int64_t>(words.size() * 32);
    const Conversion c = w <= 1024 && bothPaths
                             ? Convert(input, w, rows, startCol, skipCount)
                             : ConvertWithBuffers(input, w, rows, startCol, skipCount, 1 << 16, 1 << 16);
    const auto outRow = static_cast<std::size_t>(ConvertedRowWords(w, startCol, skipCount));
    ASSERT_EQ(c.out.size(), outRow * static_cast<std::size_t>(rows));
    std::int64_t lostBits = 0;
    for (std::size_t k = 0; k < words.size(); ++k) {
        const std::int32_t j = words[k];
        for (int b = 0; b < 32; ++b) {
            const std::size_t r = k * 32 + static_cast<std::size_t>(b);
            const auto first = c.out.begin() + static_cast<std::ptrdiff_t>(r * outRow);
            const bool zeros =
                std::all_of(first, first + static_cast<std::ptrdiff_t>(outRow), [](std::uint32_t x) { return x == 0; });
            const bool lost = zeros && j >= skipCount;
            ASSERT_EQ((mask.At(j) >> b & 1u) != 0, lost) << "W " << w << " start col " << int(startCol) << " skip "
                                                         << int(skipCount) << ": word " << j << " bit " << b;
            ASSERT_EQ(mask.Loses(input.data() + r * static_cast<std::size_t>(w)), lost);
            lostBits += lost ? 1 : 0;
        }
    }
    EXPECT_EQ(c.copy.LostRows, lostBits) << "W " << w << " start col " << int(startCol) << " skip " << int(skipCount);
    EXPECT_EQ(mask.CountLosing(input.data(), static_cast<std::size_t>(w), static_cast<std::size_t>(rows)), lostBits);
}

// The mask against the conversion itself, for every row width 1..48 and every start: start columns 0..15
// (and the largest start byte that is a column, 0x40), and skips of 1 up to the whole row and beyond.
TEST(LostBitMask, ABitIsLostExactlyWhenARowOfItAloneConvertsToZeros)
{
    for (std::int32_t w = 1; w <= 48; ++w) {
        std::vector<std::int32_t> all(static_cast<std::size_t>(w));
        for (std::int32_t j = 0; j < w; ++j)
            all[static_cast<std::size_t>(j)] = j;
        std::vector<std::pair<std::uint8_t, std::uint8_t>> starts;
        for (int col = 0; col <= 15; ++col)
            starts.emplace_back(static_cast<std::uint8_t>(col), 0);
        starts.emplace_back(0x40, 0);
        for (int skip = 1; skip <= w + 1; ++skip)
            starts.emplace_back(0, static_cast<std::uint8_t>(skip));
        starts.emplace_back(0, 191);
        for (const auto& [col, skip] : starts) {
            // Both paths for the start columns and the first skips; the planned one for the rest.
            ExpectMaskMatchesConversion(w, col, skip, all, skip <= 2);
            if (HasFatalFailure())
                return;
        }
    }
    // The shapes the issue names: a row of 12 loses the top 8 bits of its last word, a row of 10 the top
    // 20; a row of 9 loses nothing.
    EXPECT_EQ(TLostBitMask(12, 0, 0).At(11), 0xFF000000u);
    EXPECT_EQ(TLostBitMask(10, 0, 0).At(9), 0xFFFFF000u);
    EXPECT_FALSE(TLostBitMask(9, 0, 0).Any());
}

// Rows wider than the mask keeps whole: the words around where its steady pattern is repeated, and at
// the row's end, against the conversion; and a row with random bits counts as losing exactly when one of
// them is in the mask.
TEST(LostBitMask, WideRowsRepeatTheSteadyPattern)
{
    std::mt19937 rng(28);
    for (const std::int32_t w : {1025, 1044, 2063})
        for (const auto& [col, skip] : {std::pair<std::uint8_t, std::uint8_t>{0, 0}, {12, 0}, {0, 191}}) {
            std::vector<std::int32_t> words;
            for (std::int32_t j = 500; j < 545; ++j)
                words.push_back(j);
            for (std::int32_t j = w - 45; j < w; ++j)
                words.push_back(j);
            for (int k = 0; k < 8; ++k)
                words.push_back(std::uniform_int_distribution<std::int32_t>(0, w - 1)(rng));
            ExpectMaskMatchesConversion(w, col, skip, words);
            if (HasFatalFailure())
                return;
            const TLostBitMask mask(w, col, skip);
            for (int round = 0; round < 20; ++round) {
                std::vector<std::uint32_t> row(static_cast<std::size_t>(w), 0);
                std::uint32_t lost = 0;
                for (int k = 0; k < 3; ++k) {
                    const auto j = std::uniform_int_distribution<std::int32_t>(0, w - 1)(rng);
                    row[static_cast<std::size_t>(j)] |= std::uint32_t{1} << (rng() % 32);
                    lost |= row[static_cast<std::size_t>(j)] & mask.At(j);
                }
                ASSERT_EQ(mask.Loses(row.data()), lost != 0) << "W " << w;
            }
        }
}

// The size check before writing relies on this count matching the conversion itself.
TEST(ConvertedRowWords, MatchesWhatTheConversionWrites)
{
    // ConvertedRowWords gives the length of one row, hence the factor 3. The start columns include
    // 8, 9 and 10, around the point where the layout changes, and the skip counts go past the
    // short rows, where the length is 0.
    for (std::int32_t rowWords = 1; rowWords <= 70; ++rowWords)
        for (const int startCol : {0, 1, 5, 8, 9, 10, 15})
            for (const int skip : {0, 1, 2, 7, 191}) {
                const auto col = static_cast<std::uint8_t>(startCol);
                const auto drop = static_cast<std::uint8_t>(skip);
                const Conversion c = Convert(Words(3 * rowWords), rowWords, 3, col, drop);
                ASSERT_EQ(static_cast<std::int64_t>(c.out.size()), 3 * ConvertedRowWords(rowWords, col, drop))
                    << "W " << rowWords << " start " << startCol << " skip " << skip;
            }
}

// A conversion that may meet the end of the file: what was written (flushed after the error too), where
// the reader stopped and whether it failed.
struct Outcome {
    std::vector<std::uint32_t> out;
    std::uint64_t wordsRead = 0, writerCount = 0;
    std::int64_t wordsWritten = 0;
    std::int32_t outRowWords = 0;
    std::string error;

    // The defaulted comparison takes in each member, so a field added to Outcome is compared
    // without further code.
    bool operator==(const Outcome&) const = default;
};

void PrintTo(const Outcome& o, std::ostream* os)
{
    *os << o.out.size() << " words out, " << o.wordsRead << " read, counts " << o.writerCount << "/" << o.wordsWritten
        << "/" << o.outRowWords << (o.error.empty() ? "" : ", ") << o.error;
    // Prints 80 words at most, 16 to a line, since a long row would flood the report. The return
    // to std::dec keeps later numbers in the stream decimal.
    for (std::size_t k = 0; k < o.out.size() && k < 80; ++k)
        *os << (k % 16 ? " " : "\n  ") << std::hex << o.out[k] << std::dec;
}

Outcome ConvertUntilEnd(const std::vector<std::uint32_t>& input, std::int32_t rowWords, std::int64_t rows,
                        std::uint8_t startCol, std::uint8_t skipCount, std::size_t inBuffer, std::size_t outBuffer)
{
    const auto bytes = test::WordsToBytes(input);
    TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
    TMemoryOutput sink;
    TFntReader reader(in, inBuffer);
    TFntWriter writer(sink, outBuffer);
    TConvState state;
    state.StartCol = startCol;
    state.SkipCount = skipCount;
    state.FntIn = &reader;
    state.FntOut = &writer;
    Outcome o;
    try {
        const TGlyphCopy copy = ConvertGlyphRows(state, rowWords, rows);
        o.wordsWritten = copy.Words;
        o.outRowWords = copy.LastRowWords;
    } catch (const QxError& e) {
        o.error = e.Describe();
    }
    writer.Finish();
    o.out = test::BytesToWords(sink.Bytes());
    o.wordsRead = reader.Position();
    o.writerCount = writer.WordsWritten();
    return o;
}

// Buffers of one word send every row word by word; larger ones convert whole batches of rows by the row
// shape's plan, with words one at a time and with vectors where the build has them. All must give the same words,
// counts and errors for any row shape, start column, skip count, buffer sizes and file end.
class PlannedRows : public ::testing::TestWithParam<TConversionVectors> {
protected:
    void SetUp() override
    {
        const auto available = AvailableConversionVectors();
        if (std::find(available.begin(), available.end(), GetParam()) == available.end())
            GTEST_SKIP() << "this build cannot convert with these instructions";
        UseConversionVectors(GetParam());
    }
    void TearDown() override { UseConversionVectors(std::nullopt); }
};

TEST_P(PlannedRows, MatchTheWordByWordPathAtRandom)
{
    std::mt19937 rng(20261215);
    auto pick = [&](std::uint32_t n) { return static_cast<std::int64_t>(rng() % n); };
    for (int round = 0; round < 3000; ++round) {
        std::int32_t rowWords = static_cast<std::int32_t>(1 + pick(45));
        if (round % 50 == 0)
            rowWords = static_cast<std::int32_t>(200 + pick(900)); // long rows, some beyond the planned widths
        auto startCol = static_cast<std::uint8_t>(pick(16));
        // Columns up to 64 = 0x40 are included, the largest a start byte can give.
        if (round % 17 == 0)
            startCol = static_cast<std::uint8_t>(16 + pick(49));
        // About two rounds in three skip nothing. The others draw from 0 to rowWords + 2, so the
        // count can equal or pass the row; in long rows the cast keeps its low 8 bits.
        const auto skipCount =
            static_cast<std::uint8_t>(pick(3) == 0 ? pick(static_cast<std::uint32_t>(rowWords) + 3) : 0);
        const std::int64_t rows = pick(24);
        std::size_t words = static_cast<std::size_t>(rows * rowWords);
        // The cut can fall inside a row, so the error may come in the middle of a batch that the
        // larger buffers convert at once.
        if (pick(4) == 0 && words > 0)
            words = static_cast<std::size_t>(pick(static_cast<std::uint32_t>(words))); // the file ends early
        std::vector<std::uint32_t> input(words);
        for (auto& w : input)
            w = static_cast<std::uint32_t>(rng());
        const auto w = static_cast<std::size_t>(rowWords);
        // Sizes just below, at and just above one row put the buffer's edge at the places where
        // the choice between whole rows and single words changes.
        const std::size_t sizes[] = {2, 3, 7, w - 1, w, w + 1, 2 * w + 3, 64, 1000, 1 << 16};
        const std::size_t inBuffer = sizes[pick(std::size(sizes))];
        const std::size_t outBuffer = sizes[pick(std::size(sizes))] + static_cast<std::size_t>(pick(40));

        const Outcome reference = ConvertUntilEnd(input, rowWords, rows, startCol, skipCount, 1, 1);
        const Outcome planned = ConvertUntilEnd(input, rowWords, rows, startCol, skipCount, inBuffer, outBuffer);
        ASSERT_EQ(planned, reference) << "W " << rowWords << " start " << int(startCol) << " skip " << int(skipCount)
                                      << " rows " << rows << " file " << words << " buffers " << inBuffer << "/"
                                      << outBuffer;
        const bool shortFile = words < static_cast<std::size_t>(rows * rowWords);
        // The short file is an error even when the skip count drops whole rows, because their
        // words are read as well. The name in front is the one given to the memory input.
        ASSERT_EQ(reference.error, shortFile ? "job.fnt: Read beyond end of file" : "") << "rows " << rows;
    }
}

INSTANTIATE_TEST_SUITE_P(ConvertGlyphRows, PlannedRows,
                         ::testing::Values(TConversionVectors::None, TConversionVectors::Sse2),
                         [](const ::testing::TestParamInfo<TConversionVectors>& param) {
                             switch (param.param) {
                             case TConversionVectors::None: return "Words";
                             case TConversionVectors::Sse2: return "Sse2";
                             }
                             return "";
                         });

// CopyGlyph picks the conversion for big fonts and a plain copy for the others.
struct CopyGlyphFixture : ::testing::Test {
    TEditorState editor;
    TConvState state;
    TGlyphCopy copied;
    // Members are initialised in the order they are declared: the input takes its pointer from
    // this vector and the reader refers to the input, so the order has to stay.
    std::vector<std::uint8_t> input = test::WordsToBytes(Words(48));
    TMemoryInput in{input.data(), input.size()};
    TMemoryOutput sink;
    TFntReader reader{in};
    TFntWriter writer{sink};

    std::vector<std::uint32_t> Copy(int font, std::int64_t rows)
    {
        state.FntIn = &reader;
        state.FntOut = &writer;
        copied = CopyGlyph(state, editor, font, rows);
        writer.Finish();
        return test::BytesToWords(sink.Bytes());
    }
};

TEST_F(CopyGlyphFixture, AFontThatIsNotBigIsCopiedWordForWord)
{
    editor.QxImage.SetRowWords(2, 4);
    // The start is set to show that it has no effect: without BigFont the words pass unchanged,
    // with no zero word after a row, and the row length stays 4.
    editor.FontStart[2] = 3;
    EXPECT_EQ(Copy(2, 3), Words(12));
    EXPECT_EQ(copied, (TGlyphCopy{12, 4}));
}

TEST_F(CopyGlyphFixture, ABigFontWithANegativeStartDropsWordsOfEachRow)
{
    editor.QxImage.SetRowWords(5, 6);
    editor.BigFont[5] = true;
    // The test sets the font's start byte and leaves the state's skip count alone, so CopyGlyph
    // has to turn 0xFE into a skip of 2. Each row of 6 gives 4 words and a zero, in total 10 words
    // with a row length of 5.
    editor.FontStart[5] = 0xFE;
    const auto out = Copy(5, 2);
    EXPECT_EQ(out, (std::vector<std::uint32_t>{W(3), W(4), W(5), W(6), 0, W(9), W(10), W(11), W(12), 0}));
    EXPECT_EQ(copied, (TGlyphCopy{10, 5}));
}

TEST_F(CopyGlyphFixture, AGlyphWithNoRowsKeepsTheFontsWidthAsItsRowLength)
{
    editor.QxImage.SetRowWords(7, 12);
    editor.BigFont[7] = true;
    // With no rows there is no converted length to report, so the 12 of the font comes back and
    // not the 32 that a row of this width would give.
    EXPECT_TRUE(Copy(7, 0).empty());
    EXPECT_EQ(copied, (TGlyphCopy{0, 12}));
}

} // namespace
} // namespace qx
