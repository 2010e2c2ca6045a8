/*
 * Checks the generate step in two ways: in memory, where a job's state and font words go through
 * GeneratePass into a TMemoryOutput, and on disk, where the whole Generate runs in a temporary
 * folder. Most in-memory inputs come from CountingWords, whose words equal their own positions, so
 * an output word tells which input word it was copied from. The projection tests compute the
 * figures with ProjectOutput, partly completed by ReadLostRows, and hold them against what the
 * pass wrote and counted. The rest cover the arithmetic of start bytes, converted row lengths and
 * memory figures, and the checks that refuse a faulty job. The random jobs use fixed seeds, so a
 * failing round fails again on the next run.
 */
#include "generate/Generate.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Glyphs.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>

namespace qx {
namespace {

using test::TImageBuilder;

// Runs import and the pass in memory on an image and its font data.
struct MemoryJob {
    // The state the pass ran on, kept beside the result so that both outlive the helper's local
    // reader and writer.
    TEditorState state;
    TGenerateResult result;
    // The font data written, as words rather than bytes, so that tests can compare it with input
    // positions.
    std::vector<std::uint32_t> out;
};

// Runs the pass in memory on a job's state and font data.
MemoryJob RunStateInMemory(TEditorState state, const std::vector<std::uint32_t>& fnt)
{
    MemoryJob job;
    job.state = std::move(state);
    const auto bytes = test::WordsToBytes(fnt);
    TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
    TMemoryOutput sink;
    TFntReader reader(in);
    TFntWriter writer(sink);
    // The projection is made from the very state handed to the pass, since a projection of other
    // options is refused by the checks.
    job.result = GeneratePass(job.state, ProjectOutput(job.state), reader, writer, {}, true);
    // The writer notes copies and makes them later, so the sink holds the complete output only
    // after Finish; reading its bytes earlier would miss words.
    writer.Finish();
    job.out = test::BytesToWords(sink.Bytes());
    return job;
}

MemoryJob RunInMemory(TQxImage image, const std::vector<std::uint32_t>& fnt,
                      const std::function<void(TEditorState&)>& adjust = {})
{
    TEditorState state;
    ImportQxImage(state, image, "job.qx");
    // The adjustment has to come after the import, because it changes choices in the state that
    // the import has filled from the image.
    if (adjust)
        adjust(state);
    // The state is moved, so nothing may use the local one after this line; the job returned
    // carries it on.
    return RunStateInMemory(std::move(state), fnt);
}

// Every font one word wide; font 1, the only one used, has one-word glyphs at 100 + c.
TImageBuilder OneWordFonts()
{
    TImageBuilder b;
    // A step of 300 words leaves room for the 256 one-word glyphs of each font: font 9 starts at
    // word 3700 and ends at 3956, before font 10 at 4000.
    for (int i = 1; i <= FontCount; ++i)
        b.UniformFont(i, "F" + std::to_string(i), 1, 1000 + 300 * i);
    // This replaces the font 1 that the loop placed at word 1300. Code c now lies at input word
    // 100 + c, so code 32 is word 132 and the font ends at word 356.
    b.UniformFont(1, "Small", 1, 100);
    return b;
}

// Font 1 is not big, so codes 32 to 255 are all kept and only the 32 control codes go: 256 - 32 =
// 224 words.
TEST(Generate, KeepsPrintableGlyphsOfUsedFontsAndEmptiesTheRest)
{
    const MemoryJob job = RunInMemory(OneWordFonts().Build(), test::CountingWords(6000));
    EXPECT_EQ(job.out, test::CountingWords(224, 132)) << "words 132..355: codes 32..255 of font 1";
    const TQxImage& out = job.result.OutImage;
    // An emptied glyph has the same offset as the one after it. Codes 0 to 31 take no words, so
    // code 32, the first one kept, still starts at 0.
    for (int c = 0; c <= 32; ++c)
        EXPECT_EQ(out.GlyphOffset(1, c), 0) << c;
    // Code 33 lies one word behind code 32, and so on: code 65 is at 65 - 32 = 33.
    for (int c = 33; c <= 255; ++c)
        EXPECT_EQ(out.GlyphOffset(1, c), c - 32) << c;
    // Offset 256 is not a glyph but the end of the last one, so it equals the font's word count.
    EXPECT_EQ(out.GlyphOffset(1, 256), 224);
    // A font no entry uses gets all its 257 offsets set to the place the output has reached, so
    // each of its glyphs has length 0 without the offsets ever decreasing.
    for (int i = 2; i <= FontCount; ++i)
        for (int c = 0; c <= 256; ++c)
            ASSERT_EQ(out.GlyphOffset(i, c), 224) << "font " << i << " code " << c;
    EXPECT_EQ(job.result.OutWords, 224u);
    // 224 words of 4 bytes each.
    EXPECT_EQ(job.result.Projection.Memory.Bytes, 896u);
}

// Unlike the other fonts, a big one loses the codes from 127 up by default, and its groups decide
// on the rest. Each kept row of 12 input words becomes 32 output words.
TEST(Generate, BigFontKeepsTheChosenGroupsAndConvertsItsRows)
{
    // Font 2 is 12 words wide (big), used by every entry; each glyph one row.
    const TQxImage image = TImageBuilder().AllEntries(2).UniformFont(2, "Wide", 12, 0).Build();
    const auto fnt = test::CountingWords(12 * 256);
    for (const bool lower : {false, true}) {
        const MemoryJob job = RunInMemory(image, fnt, [&](TEditorState& s) { s.Choice[2].Groups.IncLower = lower; });
        const TQxImage& out = job.result.OutImage;
        // A glyph's length is the distance to the next offset, which works for code 255 too, as
        // offset 256 exists.
        auto length = [&](int c) { return out.GlyphOffset(2, c + 1) - out.GlyphOffset(2, c); };
        for (int c = 0; c < 256; ++c) {
            // With lower case off, codes 97 to 122 drop out of the range 32 to 126; with it on,
            // the whole range stays.
            const bool kept = c >= 32 && c < 127 && (lower || c < 97 || c > 122);
            EXPECT_EQ(length(c), kept ? 32 : 0) << "code " << c << " lower " << lower;
        }
        // With lower case off, the 26 dropped glyphs have no length, so the offset of code 123 is
        // still that of code 97. With it on, the line compares an offset with itself.
        EXPECT_EQ(out.GlyphOffset(2, 97), out.GlyphOffset(2, lower ? 97 : 123)) << "dropped glyphs stay in place";
        EXPECT_EQ(out.GlyphOffset(2, 127), out.GlyphOffset(2, 256));
        EXPECT_EQ(out.RowWords(2), 32) << "the converted row length";
        // Code 32's glyph is input words 384..395, converted.
        EXPECT_EQ(job.out[0], 384u);
        // A converted row carries its first nine input words whole, then only the low 12 bits of
        // the tenth: 9 x 32 + 12 = 300 bits in output words 0 to 9.
        EXPECT_EQ(job.out[9], 393u & 0xFFF);
        // The second stretch starts at output word 16, not 10. It takes up the 20 bits left of
        // input word 393 and fills the upper 12 bits with the low ones of word 394.
        EXPECT_EQ(job.out[16], (393u >> 12) | (394u << 20));
    }
}

TEST(Generate, RowWordsOfABigFontFollowItsLastHandledGlyph)
{
    // Code 126 is the last glyph handled with the default options; with no rows it leaves the input width.
    for (const int rows126 : {0, 1}) {
        // The image stores one row length for the whole font, and the last handled glyph settles
        // it, even though all other glyphs of the font have a row and are converted in both cases.
        TQxImage image =
            TImageBuilder().AllEntries(2).Font(2, "Wide", 12, 0, [&](int c) { return c == 126 ? rows126 : 1; }).Build();
        const MemoryJob job = RunInMemory(image, test::CountingWords(12 * 256));
        EXPECT_EQ(job.result.OutImage.RowWords(2), rows126 == 0 ? 12 : 32);
    }
}

// The font's only glyph, code 65, has two rows of 6 words at input words 10 to 21. The start byte
// 0xFE means -2, so two words are dropped at the front of each row.
TEST(Generate, NegativeStartClearsTheStartWordAndDropsWordsOfEachRow)
{
    TQxImage image = TImageBuilder()
                         .AllEntries(3)
                         .Entry(1, 1, 3, 0xFE)
                         .Entry(1, 2, 3, 0x05)
                         .Font(3, "Shifted", 6, 10, [](int c) { return c == 65 ? 2 : 0; })
                         .Build();
    image.SetStartClear(3, 77);
    image.SetStartClear(4, 88);
    const MemoryJob job = RunInMemory(image, test::CountingWords(30));
    // Row one, words 10 to 15, becomes 12, 13, 14, 15 and a zero; row two, words 16 to 21, becomes
    // 18 to 21 and a zero. Each output row is thus 5 words long, not 6.
    EXPECT_EQ(job.out, (std::vector<std::uint32_t>{12, 13, 14, 15, 0, 18, 19, 20, 21, 0}));
    EXPECT_EQ(job.result.OutImage.StartClear(3), 0);
    // Only the start word of the font with the negative start is cleared; its neighbour's must
    // come through unchanged.
    EXPECT_EQ(job.result.OutImage.StartClear(4), 88);
    // The entry that carried -2 ends at 0, since the skip has been applied to the rows themselves.
    // The second entry of the same font goes from 0x05 to 0x10.
    EXPECT_EQ(job.result.OutImage.OffsetByte(1, 1), 0);
    EXPECT_EQ(job.result.OutImage.OffsetByte(1, 2), 0x10);
    EXPECT_EQ(job.result.OutImage.RowWords(3), 6) << "the last glyph handled, code 126, has no rows";
}

TEST(Generate, PresentBitmapsMoveBehindTheFontsAndAbsentOnesKeepTheirFields)
{
    // Entry 2 has 3 x 2 = 6 words and entry 6 has 1 x 4 = 4. Entry 6's words lie earlier in the
    // input, which shows that the output follows the entry numbers and not the input offsets.
    TQxImage image = OneWordFonts().Bitmap(2, 5000, 3, 2).Bitmap(6, 4000, 1, 4).Build();
    // An absent entry may hold leftovers in its fields, such as an offset far beyond the 6000
    // words of input. The pass must neither read through them nor rewrite them.
    image.SetBitmapPresent(4, 0);
    image.SetBitmapOffset(4, 123456);
    image.SetBitmapA(4, 7);
    const MemoryJob job = RunInMemory(image, test::CountingWords(6000));
    const TQxImage& out = job.result.OutImage;
    EXPECT_EQ(out.BitmapOffset(2), 224);
    // 224 words of font 1 plus the 6 words of entry 2.
    EXPECT_EQ(out.BitmapOffset(6), 230);
    EXPECT_EQ(out.BitmapOffset(4), 123456);
    EXPECT_EQ(out.BitmapA(4), 7);
    ASSERT_EQ(job.out.size(), 234u);
    EXPECT_EQ(std::vector<std::uint32_t>(job.out.begin() + 224, job.out.end()),
              (std::vector<std::uint32_t>{5000, 5001, 5002, 5003, 5004, 5005, 4000, 4001, 4002, 4003}));
    EXPECT_EQ(job.result.OutWords, 234u);
}

TEST(MemoryUsage, PercentOfTheTargetsMemory)
{
    // The capacity is in bytes, while MemoryUsage takes its first argument in words.
    const std::uint64_t capacityWords = MemoryCapacity / 4;
    const TMemoryUsage full = MemoryUsage(capacityWords, MemoryCapacity);
    EXPECT_EQ(full.Percent, 100);
    EXPECT_TRUE(full.Fits);
    const TMemoryUsage over = MemoryUsage(capacityWords + 1, MemoryCapacity);
    // The bar figure stops at 100, so it alone cannot tell a full memory from an overfull one;
    // Fits makes that difference.
    EXPECT_EQ(over.Percent, 100);
    EXPECT_FALSE(over.Fits);
    EXPECT_EQ(MemoryUsage(0, MemoryCapacity).Percent, 0);
    // 5368710 words are 21,474,840 bytes, and a hundred times that is 2,147,484,000, just above
    // 2^31 = 2,147,483,648. A 32-bit signed product would overflow here.
    EXPECT_EQ(MemoryUsage(5368710, MemoryCapacity).Percent, 66) << "bytes x 100 is past 2^31 here";
    int last = 0;
    // Stepping through the whole range shows that the figure never falls as words are added and
    // never leaves 0 to 100.
    for (std::uint64_t words = 0; words <= capacityWords; words += 4099) {
        const int p = MemoryUsage(words, MemoryCapacity).Percent;
        ASSERT_GE(p, last);
        ASSERT_LE(p, 100);
        last = p;
    }
}

// The projection against the pass, on random jobs with codes added and dropped: every font's words and
// every code's (what its glyph takes where it is kept, nothing where not), the total; and what the
// conversion drops of each kept glyph as the pass counted it, against reading the glyphs beforehand.
// A projection of the fonts alone (a report that shows no code) has every font's figures and lost-bit
// figures that the whole character model sums to, with the glyphs read or not, and no code or class.
TEST(Projection, OfTheFontsAloneSumsAsTheCharacterModelOnRandomJobs)
{
    std::mt19937 rng(20270103);
    for (int round = 0; round < 60; ++round) {
        test::TRandomJob random = test::RandomJob(rng);
        // Random words set bits all over, so that rows of big fonts have something to lose in the
        // conversion and the lost-bit figures are not all zero.
        for (std::uint32_t& w : random.Fnt)
            w = static_cast<std::uint32_t>(rng());
        if (round % 3 != 0) { // the glyphs read, in part for every third round of those
            const auto bytes = test::WordsToBytes(random.Fnt);
            // A round with remainder 1 reads the whole file and one with remainder 2 only its
            // first half, so that fonts come out partly read. With remainder 0 nothing is read and
            // LostRows stays empty.
            TMemoryInput in(bytes.data(), round % 3 == 1 ? bytes.size() : bytes.size() / 2, "job.fnt");
            TFntReader reader(in);
            random.State.LostRows = ReadLostRows(random.State, reader);
        }
        const TProjection all = ProjectOutput(random.State);
        const TProjection fonts = ProjectOutput(random.State, TProjectionDetail::Fonts);
        ASSERT_TRUE(all.CharacterModel);
        ASSERT_FALSE(fonts.CharacterModel);
        ASSERT_EQ(fonts.Fonts.size(), all.Fonts.size());
        for (std::size_t k = 0; k < all.Fonts.size(); ++k) {
            SCOPED_TRACE("round " + std::to_string(round) + " font " + std::to_string(k + 1));
            const TFontProjection& a = all.Fonts[k];
            const TFontProjection& f = fonts.Fonts[k];
            // Tying the fields compares them in one go. Chars and Classes are left out on purpose,
            // since they are what the two kinds of projection differ in.
            EXPECT_EQ(std::tie(f.Font, f.Name, f.Used, f.Big, f.Start, f.RowWords, f.Glyphs, f.WordsBefore,
                               f.WordsAfter, f.BytesBefore, f.BytesAfter, f.LostKnown, f.LostRows, f.LostCodes),
                      std::tie(a.Font, a.Name, a.Used, a.Big, a.Start, a.RowWords, a.Glyphs, a.WordsBefore,
                               a.WordsAfter, a.BytesBefore, a.BytesAfter, a.LostKnown, a.LostRows, a.LostCodes));
            EXPECT_TRUE(f.Choice == a.Choice);
            // std::all_of also holds for an empty range, so this accepts entries that are blank as
            // well as no entries.
            EXPECT_TRUE(std::all_of(f.Chars.begin(), f.Chars.end(), [](const TCodeFigures& c) {
                return !c.Present && !c.Kept && c.Words == 0 && c.WordsAfter == 0;
            }));
            EXPECT_TRUE(std::all_of(f.Classes.begin(), f.Classes.end(),
                                    [](const TClassFigures& c) { return c.Present == 0 && c.Words == 0; }));
        }
        EXPECT_EQ(std::tie(fonts.WordsBefore, fonts.BytesBefore, fonts.TotalWords, fonts.BitmapWords),
                  std::tie(all.WordsBefore, all.BytesBefore, all.TotalWords, all.BitmapWords));
        EXPECT_EQ(fonts.Memory.Bytes, all.Memory.Bytes);
        // SetLostRows changes the projection it is given, so it gets a copy. Without a character
        // model there are no per-code figures to fill, and the call is refused.
        TProjection copy = fonts;
        EXPECT_THROW(SetLostRows(copy, random.State.LostRows), std::invalid_argument);
    }
}

// The projection is made before the pass and must foretell it exactly: each code's words, each
// font's, and the total that is written.
TEST(Projection, EqualsWhatThePassWritesOnRandomJobs)
{
    std::mt19937 rng(20261215);
    std::int64_t lostSeen = 0;
    for (int round = 0; round < 80; ++round) {
        test::TRandomJob random = test::RandomJob(rng);
        // Odd rounds get random bits in every word; even rounds keep the words RandomJob made.
        if (round % 2 == 1) // bits everywhere, so that rows lose some
            for (std::uint32_t& w : random.Fnt)
                w = static_cast<std::uint32_t>(rng());
        TProjection p = ProjectOutput(random.State);
        const MemoryJob job = RunStateInMemory(random.State, random.Fnt);
        const TQxImage& out = job.result.OutImage;
        const auto bytes = test::WordsToBytes(random.Fnt);
        TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
        TFntReader reader(in);
        // The projection has no lost rows yet, because the glyphs were not read when it was made.
        // This fills them in from a separate reading, so the pass's own count has an independent
        // figure to meet.
        SetLostRows(p, ReadLostRows(random.State, reader));
        ASSERT_EQ(p.Fonts.size(), 16u);
        for (int i = 1; i <= FontCount; ++i) {
            SCOPED_TRACE("round " + std::to_string(round) + " font " + std::to_string(i));
            const TFontProjection& f = p.Fonts[static_cast<std::size_t>(i - 1)];
            const TFontProjection& passed = job.result.Projection.Fonts[static_cast<std::size_t>(i - 1)];
            ASSERT_EQ(f.WordsAfter, out.GlyphOffset(i, 256) - out.GlyphOffset(i, 0));
            // A font no entry uses counts as 0 words beforehand, whatever its offsets in the input
            // image span.
            ASSERT_EQ(f.WordsBefore,
                      f.Used ? random.State.QxImage.GlyphOffset(i, 256) - random.State.QxImage.GlyphOffset(i, 0) : 0);
            for (int c = 0; c < CodeCount; ++c) {
                const TCodeFigures& code = f.Chars[static_cast<std::size_t>(c)];
                // A code that is dropped or has no glyph must take no room in the output, so its
                // figure is set to 0 before it is compared with the offset difference.
                ASSERT_EQ(code.Kept && code.Present ? code.WordsAfter : 0,
                          out.GlyphOffset(i, c + 1) - out.GlyphOffset(i, c))
                    << "code " << c;
                // Lost rows are compared for kept glyphs alone: the pass never reads a dropped
                // glyph and leaves its figure at -1, while the reading beforehand counts dropped
                // glyphs too.
                if (code.Kept && code.Present) {
                    ASSERT_EQ(passed.Chars[static_cast<std::size_t>(c)].LostRows, code.LostRows) << "code " << c;
                }
            }
            ASSERT_TRUE(passed.LostKnown);
            ASSERT_EQ(passed.LostRows, f.LostRows);
            // The sum over all rounds guards the test against passing on jobs in which no row ever
            // loses a bit, where every comparison would be 0 with 0.
            lostSeen += f.LostRows;
            ASSERT_EQ(passed.LostCodes, f.LostCodes);
        }
        ASSERT_EQ(static_cast<std::uint64_t>(p.TotalWords), job.result.OutWords) << "round " << round;
        ASSERT_EQ(static_cast<std::size_t>(p.TotalWords), job.out.size()) << "round " << round;
        ASSERT_EQ(p.Memory.Bytes, job.out.size() * 4);
        // The output is the fonts' glyphs (each font's share compared with the output image above) and
        // the bitmaps, nothing else.
        std::int64_t parts = p.BitmapWords;
        for (const TFontProjection& f : p.Fonts)
            parts += f.WordsAfter;
        ASSERT_EQ(parts, p.TotalWords) << "round " << round;
    }
    EXPECT_GT(lostSeen, 0) << "the jobs must have rows that lose bits";
}

// Which glyphs the pass copies, code by code, on a big font (its rows converted) and on one that is not:
// a control code never, a dropped code not, an added code yes, the rest by the groups (a big font) or
// always (the other).
TEST(Generate, CodesAddedAndDroppedFollowTheRuleControlDropAddGroup)
{
    TImageBuilder b = OneWordFonts();
    // Font 1 serves all entries but one, which is given to font 2, so that both a big and an
    // ordinary font are in use.
    b.AllEntries(1).Entry(1, 1, 2, 0);
    b.UniformFont(2, "Big", 10, 1000); // 10 + 0 > 9: big
    TEditorState state;
    ImportQxImage(state, b.Build(), "job.qx");
    ASSERT_TRUE(state.BigFont[2]);
    ASSERT_FALSE(state.BigFont[1]);
    state.Choice[2].Groups = TFontOptions{true, false, false, false}; // digits only
    struct TCase {
        int Font, Code;
        TCodeMark Mark;
        bool Kept;
    };
    using enum TCodeMark;
    // Each line is font, code, mark and whether the glyph stays. On font 2, 0x36 stays as a digit,
    // 0x41 stays only because it is added, and 0x42 goes with its group. 0x3B stays unmarked
    // although only digits are on, so it is not a code those groups switch off. On font 1 the
    // groups play no part, so 0x62 stays without a mark.
    const TCase cases[] = {
        {2, 0x05, Add, false},  {2, 0x35, Drop, false}, {2, 0x36, None, true}, {2, 0x41, Add, true},
        {2, 0x42, None, false}, {2, 0x3A, Drop, false}, {2, 0x3B, None, true}, {2, 0xE9, Add, true},
        {1, 0x05, Add, false},  {1, 0x41, Drop, false}, {1, 0x61, Add, true},  {1, 0x62, None, true},
        {1, 0x20, Drop, false}, {1, 0xFF, Drop, false},
    };
    for (const TCase& c : cases)
        state.Choice[c.Font].Codes.Set(c.Code, c.Mark);
    // The file ends exactly where font 2 ends, at word 1000 + 2560. Counting from 1 leaves no zero
    // word in the input.
    const std::vector<std::uint32_t> fnt = test::CountingWords(1000 + 10 * 256, 1);
    const MemoryJob job = RunStateInMemory(state, fnt);
    const TProjection p = ProjectOutput(state);
    for (const TCase& c : cases) {
        SCOPED_TRACE("font " + std::to_string(c.Font) + " code " + std::to_string(c.Code));
        const std::int64_t words =
            job.result.OutImage.GlyphOffset(c.Font, c.Code + 1) - job.result.OutImage.GlyphOffset(c.Font, c.Code);
        // A kept glyph has one row here, so its length is one converted row of 10 words for font 2
        // and the plain single word for font 1.
        const std::int64_t glyph = c.Font == 2 ? ConvertedRowWords(10, 0, 0) : 1;
        EXPECT_EQ(words, c.Kept ? glyph : 0);
        const TCodeFigures& code =
            p.Fonts[static_cast<std::size_t>(c.Font - 1)].Chars[static_cast<std::size_t>(c.Code)];
        EXPECT_EQ(code.Kept, c.Kept);
        // The Add set on 0x05 reads back as None: the projection ignores marks on control codes
        // instead of showing one that has no effect.
        EXPECT_EQ(code.Mark, IsControlCode(c.Code) ? None : c.Mark) << "a control code cannot be named";
    }
}

// A row of 12 words loses the top 8 bits of its last word: rows with one of them set are counted, per
// code and over the kept glyphs, alike when the glyphs are read beforehand and by the pass; a dropped
// glyph's rows count only in its own figures.
TEST(Projection, CountsTheKeptRowsWhoseSetBitsTheConversionDrops)
{
    TImageBuilder b = OneWordFonts();
    b.AllEntries(2);
    // Three glyphs of two rows make 6 x 12 = 72 words, starting at word 0. All are set to ones
    // first, so every row loses bits unless its last word is changed below.
    b.Font(2, "Large", 12, 0, [](int c) { return c >= 0x41 && c <= 0x43 ? 2 : 0; });
    std::vector<std::uint32_t> fnt(6 * 12, 0xFFFFFFFFu);
    const auto lastWord = [&](int glyph, int row) -> std::uint32_t& {
        // The last word of a row is its twelfth: for glyph 2, row 1 that is (2 x 2 + 1) x 12 + 11
        // = 71, the last word of the file.
        return fnt[static_cast<std::size_t>((glyph * 2 + row) * 12 + 11)];
    };
    // Bit 24 is the lowest of the eight bits dropped, and 0x00FFFFFF on the next line has every
    // bit below them set, so the two rows test the border from both sides.
    lastWord(0, 0) = 0x01000000u; // A: one row loses a bit
    lastWord(0, 1) = 0x00FFFFFFu;
    lastWord(2, 0) = lastWord(2, 1) = 0x00FFFFFFu; // C: none
    TEditorState state;
    ImportQxImage(state, b.Build(), "job.qx");
    ASSERT_TRUE(state.BigFont[2]);
    state.Choice[2].Codes.Set(0x43, TCodeMark::Drop);

    const auto bytes = test::WordsToBytes(fnt);
    TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
    TFntReader reader(in);
    state.LostRows = ReadLostRows(state, reader);
    // Fonts counts from 0 while font numbers count from 1, so index 1 is font 2.
    const TFontProjection f = ProjectOutput(state).Fonts[1];
    EXPECT_EQ(f.Chars[0x41].LostRows, 1);
    EXPECT_EQ(f.Chars[0x42].LostRows, 2);
    // Glyph C is dropped and still has a figure: 0 means read with nothing lost, whereas -1 would
    // mean not read.
    EXPECT_EQ(f.Chars[0x43].LostRows, 0);
    EXPECT_TRUE(f.LostKnown);
    // One row of A and both rows of B, which was never changed from all ones. LostRows counts
    // rows, not bits.
    EXPECT_EQ(f.LostRows, 3);
    EXPECT_EQ(f.LostCodes, (std::vector<int>{0x41, 0x42}));
    EXPECT_EQ(LostBitsNote(f), "font 2 (Large): 3 rows of 2 glyphs (0x41 0x42) have set bits the conversion drops; "
                               "the target never gets them");
    // The second argument limits how many codes are listed; the counts of rows and glyphs stay
    // complete, and dots stand for the codes left out.
    EXPECT_EQ(LostBitsNote(f, 1), "font 2 (Large): 3 rows of 2 glyphs (0x41 ...) have set bits the conversion "
                                  "drops; the target never gets them");

    state.Choice[2].Codes.Set(0x42, TCodeMark::Drop);
    // The figures read earlier are cleared, so that the projection has to report them as unknown
    // and the pass has to supply its own.
    state.LostRows = {};
    const TFontProjection before = ProjectOutput(state).Fonts[1];
    EXPECT_FALSE(before.LostKnown) << "not read yet";
    EXPECT_EQ(before.Chars[0x41].LostRows, -1);
    const TFontProjection passed = RunStateInMemory(state, fnt).result.Projection.Fonts[1];
    EXPECT_TRUE(passed.LostKnown);
    // With B now dropped too, only A's single row is left in the sum.
    EXPECT_EQ(passed.LostRows, 1);
    EXPECT_EQ(passed.LostCodes, (std::vector<int>{0x41}));
    EXPECT_EQ(passed.Chars[0x42].LostRows, -1) << "the pass does not read a dropped glyph";
}

// A read of the glyphs that stops short of a font's last code (the file ends before it) says why, in the
// words of the pass's own check, and the note on the font's glyphs carries it, or the fault of a read that
// failed as a whole.
TEST(Projection, SaysWhyAFontsGlyphsWereNotAllRead)
{
    TImageBuilder b = OneWordFonts();
    b.AllEntries(2);
    b.Font(2, "Large", 12, 0, [](int c) { return c >= 0x41 && c <= 0x43 ? 2 : 0; });
    TEditorState state;
    ImportQxImage(state, b.Build(), "job.qx");
    ASSERT_TRUE(state.BigFont[2]);
    const std::string beyond = "job.fnt: Read beyond end of file: font 2 (Large) ends at word 72, the file holds ";
    const std::string unread = "Some kept glyphs could not be read for set bits the conversion drops: ";
    struct TCase {
        std::size_t Words; // in the font data file
        int Read;          // of A, B, C
    };
    // Each glyph takes 24 words: A ends at word 24, B at 48 and C at 72. A file of 60 words breaks
    // off inside C, so two glyphs can be read; an empty file gives none.
    for (const TCase c : {TCase{72, 3}, TCase{60, 2}, TCase{0, 0}}) {
        SCOPED_TRACE(c.Words);
        const auto bytes = test::WordsToBytes(std::vector<std::uint32_t>(c.Words, 0));
        TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
        TFntReader reader(in);
        state.LostRows = ReadLostRows(state, reader);
        const TFontProjection f = ProjectOutput(state).Fonts[1];
        // The words are all zero, so a glyph that was read counts 0 lost rows, and one that was
        // cut off stays at -1 rather than at a part count.
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(f.Chars[static_cast<std::size_t>(0x41 + k)].LostRows, k < c.Read ? 0 : -1) << k;
        if (c.Read == 3) {
            EXPECT_EQ(state.LostRows[2].Unread, "");
            EXPECT_EQ(UnreadGlyphsNote(f), "");
            continue;
        }
        const std::string why = beyond + std::to_string(c.Words) + " words";
        EXPECT_EQ(state.LostRows[2].Unread, why);
        EXPECT_EQ(UnreadGlyphsNote(f), unread + why);
        // A fault passed in takes the place of the font's own reason in the note.
        EXPECT_EQ(UnreadGlyphsNote(f, "job.fnt: Input/output error"), unread + "job.fnt: Input/output error");
        // Figures put in later keep the reason while the font stays partly read.
        TProjection p = ProjectOutput(state);
        // The projection already has these figures from the state; setting them again must not
        // wipe the reason.
        SetLostRows(p, state.LostRows);
        EXPECT_EQ(p.Fonts[1].LostUnread, why);
    }
}

// Codes that name exactly a group's codes give the bytes the group gives: dropping every digit of a big
// font that keeps its digits is not keeping them, adding every lower-case letter is keeping them; and
// adding codes of a group the font keeps, or dropping codes of one it drops, changes nothing.
TEST(Generate, CodesThatMakeUpAGroupGiveTheSameBytesAsTheGroup)
{
    std::mt19937 rng(28028);
    for (int round = 0; round < 40; ++round) {
        test::TRandomJob random = test::RandomJob(rng);
        // Two jobs are built from one: here the wish is expressed by switching groups, and in the
        // copy below by marking single codes.
        TEditorState groups = random.State;
        // Groups and codes alone: a text's codes are kept over the groups, but not over a dropped code.
        groups.Choice.Texts.clear();
        for (TFontChoice& font : groups.Choice.Fonts)
            font = TFontChoice{font.Groups, {}, {}, {}, false, {}};
        // The copy is taken after the choices were stripped, so the two jobs start out equal and
        // differ only by what the loop does.
        TEditorState codes = groups;
        for (int i = 1; i <= FontCount; ++i) {
            // Groups act on big fonts alone. On the others, marks would drop glyphs that switching
            // a group leaves in place, and the jobs would rightly differ.
            if (!groups.BigFont[i])
                continue;
            for (const TCharGroup& g : CharGroups) {
                // the group flipped in the job by groups, the codes undoing it in the job by codes
                const bool kept = Keeps(codes.Choice[i].Groups, g);
                const bool flip = rng() % 2 == 0;
                if (flip)
                    SetKeeps(groups.Choice[i].Groups, g, !kept);
                for (int c = 0; c < CodeCount; ++c)
                    if (g.Holds(c))
                        codes.Choice[i].Codes.Set(c, (flip ? !kept : kept) ? TCodeMark::Add : TCodeMark::Drop);
            }
        }
        const MemoryJob a = RunStateInMemory(groups, random.Fnt);
        const MemoryJob b = RunStateInMemory(codes, random.Fnt);
        ASSERT_EQ(a.out, b.out) << "round " << round;
        // Equal font data is not enough: the offsets and row lengths in the image must agree as
        // well.
        ASSERT_EQ(a.result.OutImage.Raw(), b.result.OutImage.Raw()) << "round " << round;
    }
}

// The figures a report shows come from the projection: the image's own (start, row width, glyphs,
// bitmaps) and the sums and bytes before and after.
TEST(Projection, CarriesEveryFigureOfTheJob)
{
    TImageBuilder b = OneWordFonts();
    b.AllEntries(1).Entry(1, 1, 3, 0xFE).Entry(2, 1, 4, 0x03);
    // Ten digits of two rows and code 65 with one row (the comparison yields 1) make 11 glyphs and
    // 10 x 2 x 12 + 12 = 252 words.
    b.Font(3, "Wide", 12, 2000, [](int c) { return c >= 48 && c <= 57 ? 2 : c == 65; });
    b.Font(4, "Four", 4, 4000, [](int c) { return c == 33 ? 1 : 0; });
    b.Bitmap(2, 6000, 3, 5).Bitmap(7, 7000, 2, 2);
    TQxImage image = b.Build();
    TEditorState state;
    ImportQxImage(state, image, "job.qx");
    const TProjection p = ProjectOutput(state);

    struct TCase {
        int Font;
        bool Used, Big;
        int Start, RowWords, Glyphs;
    };
    // Start is the signed value of the start byte, so 0xFE shows as -2. Font 5 is used by no
    // entry, yet its row width and its 256 glyphs are still reported from the image.
    for (const TCase& c : {TCase{1, true, false, 0, 1, 256}, TCase{3, true, true, -2, 12, 11},
                           TCase{4, true, false, 3, 4, 1}, TCase{5, false, false, 0, 1, 256}}) {
        SCOPED_TRACE(c.Font);
        const TFontProjection& f = p.Fonts[static_cast<std::size_t>(c.Font - 1)];
        EXPECT_EQ(f.Used, c.Used);
        EXPECT_EQ(f.Big, c.Big);
        EXPECT_EQ(f.Start, c.Start);
        EXPECT_EQ(f.RowWords, c.RowWords);
        EXPECT_EQ(f.Glyphs, c.Glyphs);
        EXPECT_EQ(f.BytesBefore, static_cast<std::uint64_t>(f.WordsBefore) * 4);
        EXPECT_EQ(f.BytesAfter, static_cast<std::uint64_t>(f.WordsAfter) * 4);
    }
    // Only entries present in the image are listed, so the index is not the entry number: entry 7
    // is at index 1.
    ASSERT_EQ(p.Bitmaps.size(), 2u);
    EXPECT_EQ(p.Bitmaps[0].Entry, 2);
    EXPECT_EQ(p.Bitmaps[0].Offset, 6000);
    EXPECT_EQ(p.Bitmaps[0].Words, 15);
    EXPECT_EQ(p.Bitmaps[1].Words, 4);
    EXPECT_EQ(p.BitmapWords, 19);
    // Font 1, font 3, font 4 and the bitmaps: 256 + 252 + 4 + 19 = 531 words. The fonts no entry
    // uses add nothing.
    EXPECT_EQ(p.WordsBefore, 256 + (10 * 2 * 12 + 12) + 4 + 19);
    EXPECT_EQ(p.BytesBefore, static_cast<std::uint64_t>(p.WordsBefore) * 4);
    EXPECT_EQ(p.Memory.Bytes, static_cast<std::uint64_t>(p.TotalWords) * 4);
}

TEST(Projection, AProjectionOfOtherOptionsIsRefused)
{
    // RandomJob takes its generator by a reference it can change; the dereferenced temporary lives
    // until the end of this statement, which is long enough.
    test::TRandomJob random = test::RandomJob(*std::make_unique<std::mt19937>(7));
    TEditorState& s = random.State;
    const TProjection p = ProjectOutput(s);
    EXPECT_NO_THROW(FindGenerateProblems(s, random.Fnt.size(), p));
    // One option is flipped in every font, so the projection made above no longer belongs to this
    // state.
    for (int i = 1; i <= FontCount; ++i)
        s.Choice[i].Groups.IncSpecial = !s.Choice[i].Groups.IncSpecial;
    // The caller's mix-up is reported as std::invalid_argument, apart from the QxError that a
    // faulty job gives.
    EXPECT_THROW(FindGenerateProblems(s, random.Fnt.size(), p), std::invalid_argument);
    EXPECT_THROW(CheckGenerate(s, random.Fnt.size(), p), std::invalid_argument);
}

TEST(Projection, WideRowsFollowTheRowWalk)
{
    // The constant-time length of a wide row against the row walk itself, for starts of every kind.
    for (const int byte : {0, 1, 8, 9, 10, 15, 0x40, 0x41, 0x80, 0xFE, 0xFF})
        for (std::int32_t w = 1000; w <= 1400; w += 7)
            ASSERT_EQ(ConvertedRowWordsFor(w, TStartByte{static_cast<std::uint8_t>(byte)}),
                      ConvertedRowWords(w, TStartByte{static_cast<std::uint8_t>(byte)}.StartCol(),
                                        TStartByte{static_cast<std::uint8_t>(byte)}.SkipCount()))
                << "start " << byte << " width " << w;
}

TEST(StartByte, ColumnSkipAndSignedValue)
{
    struct Case {
        std::uint8_t byte;
        int col, skip, value;
    };
    // Bytes up to 0x40 are a start column. From 0x41 on they are negative, byte - 256, and their
    // size is the number of words skipped: 0x41 is 65 - 256 = -191. Column and skip are thus never
    // both above 0.
    for (const Case c : {Case{0, 0, 0, 0}, Case{5, 5, 0, 5}, Case{0x40, 0x40, 0, 0x40}, Case{0x41, 0, 191, -191},
                         Case{0xFE, 0, 2, -2}, Case{0xFF, 0, 1, -1}}) {
        const TStartByte s{c.byte};
        EXPECT_EQ(s.StartCol(), c.col) << int{c.byte};
        EXPECT_EQ(s.SkipCount(), c.skip) << int{c.byte};
        EXPECT_EQ(s.Signed(), c.value) << int{c.byte};
    }
}

TEST(MemoryUsage, TrueFigureAndBytesOverOrFree)
{
    struct Case {
        std::uint64_t words, capacity;
        std::uint64_t truePercent;
        int bar;
        const char* text;
    };
    // The true percentage is cut, not rounded: 66,961,512 bytes are 205.99% of the capacity and
    // read 205. The exception is a job just over the limit, which reads 101. Capacity is in bytes,
    // so 250 words fill 1000 exactly.
    const Case cases[] = {
        {66961512 / 4, MemoryCapacity, 205, 100, "205%, 34,455,656 bytes over"},
        {MemoryCapacity / 4, MemoryCapacity, 100, 100, "100%, 0 bytes free"},
        {MemoryCapacity / 4 + 1, MemoryCapacity, 101, 100, "101%, 4 bytes over"}, // over never reads 100%
        {224, MemoryCapacity, 0, 0, "0%, 32,504,960 bytes free"},
        {0, 4, 0, 0, "0%, 4 bytes free"},
        {250, 1000, 100, 100, "100%, 0 bytes free"},
        {1000, 1000, 400, 100, "400%, 3,000 bytes over"},
        {1001, 1000, 400, 100, "400%, 3,004 bytes over"},
    };
    for (const Case& c : cases) {
        const TMemoryUsage m = MemoryUsage(c.words, c.capacity);
        EXPECT_EQ(m.TruePercent, c.truePercent) << c.text;
        EXPECT_EQ(m.Percent, c.bar) << c.text;
        EXPECT_EQ(m.Capacity, c.capacity);
        // Whichever side of the limit the job lies on, the distance to the capacity must lead back
        // to the same number of bytes.
        EXPECT_EQ(m.Fits ? m.Capacity - m.BytesFree : m.Capacity + m.BytesOver, m.Bytes) << c.text;
        EXPECT_EQ(MemoryFigureText(m), c.text);
    }
    // The values on both sides of the first separator, and one with two separators.
    EXPECT_EQ(GroupedNumber(999), "999");
    EXPECT_EQ(GroupedNumber(1000), "1,000");
    EXPECT_EQ(GroupedNumber(123456789), "123,456,789");
}

// Jobs on disk, through the whole Generate with its checks and its output pair.
struct GenerateFiles : ::testing::Test {
    test::TTempDir dir;
    TEditorState state;

    void Import(const TQxImage& image, const std::vector<std::uint32_t>& fnt)
    {
        // The job is written to disk first and then imported from there, so the state names real
        // files that Generate can open again.
        ImportQxFile(state, test::WriteJob(dir, image, fnt));
    }
};

TEST_F(GenerateFiles, WritesThePairAndTheSameBytesEachRun)
{
    // Font 1 is copied plain and font 4 is converted with a start column of 2, so both ways of
    // writing go into the files.
    const TQxImage image = OneWordFonts().AllEntries(1).UniformFont(4, "Big", 12, 2000).Entry(2, 3, 4, 0x02).Build();
    Import(image, test::CountingWords(6000));
    std::vector<int> progress;
    const TGenerateResult r = Generate(state, ProjectOutput(state), [&](int p) { progress.push_back(p); });
    EXPECT_EQ(r.FntOutName, (dir / "job_t.fnt").string());
    EXPECT_EQ(r.QxOutName, (dir / "job_t.qx").string());
    // Progress is reported 4096 times, from 0 to 4095, whatever the size of the job.
    ASSERT_EQ(progress.size(), 4096u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 4095);

    const auto fnt1 = test::ReadFile(dir / "job_t.fnt");
    const auto qx1 = test::ReadFile(dir / "job_t.qx");
    EXPECT_EQ(fnt1.size(), r.OutWords * 4);
    EXPECT_TRUE(std::equal(qx1.begin(), qx1.end(), r.OutImage.Raw().begin()));
    // The second run finds the first pair in place and must replace it with identical bytes.
    Generate(state, ProjectOutput(state));
    EXPECT_EQ(test::ReadFile(dir / "job_t.fnt"), fnt1);
    EXPECT_EQ(test::ReadFile(dir / "job_t.qx"), qx1);
    // The lock file stays beside the pair after a run; apart from it, no working file may be left.
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));

    const TGenerateResult dry = Generate(state, ProjectOutput(state), {}, RealFileSystem(), true);
    EXPECT_EQ(dry.OutWords, r.OutWords);
    EXPECT_EQ(dry.OutImage.Raw(), r.OutImage.Raw());
}

TEST_F(GenerateFiles, RefusesFaultyJobsBeforeWritingAnything)
{
    struct Case {
        const char* what;
        // Damages one property of an otherwise valid image, so that the message can only come from
        // that fault.
        std::function<void(TQxImage&)> fault;
        std::size_t fntWords;
        std::string message; // the end of the message
    };
    const Case cases[] = {
        {"zero row width", [](TQxImage& i) { i.SetRowWords(1, 0); }, 6000,
         "font 1 (Small): its row width is 0 words; it must be at least 1"},
        {"negative row width", [](TQxImage& i) { i.SetRowWords(1, -4); }, 6000,
         "font 1 (Small): its row width is -4 words; it must be at least 1"},
        {"decreasing offsets", [](TQxImage& i) { i.SetGlyphOffset(1, 40, 90); }, 6000,
         "font 1 (Small): the offset of code 40 (90) is below that of code 39 (139)"},
        {"negative first offset", [](TQxImage& i) { i.SetGlyphOffset(1, 0, -5); }, 6000,
         "font 1 (Small): its first glyph offset -5 is negative"},
        {"glyph not whole rows",
         [](TQxImage& i) {
             i.SetRowWords(1, 2);
             // Offsets of 2 x c give every glyph one row of 2 words. The extra 1 from code 66 on
             // lengthens code 65 alone, from 130 to 133, which is 3 words.
             for (int c = 0; c <= 256; ++c)
                 i.SetGlyphOffset(1, c, 2 * c + (c > 65 ? 1 : 0));
         },
         6000, "font 1 (Small), code 65: the glyph has 3 words, not a whole number of rows of 2 words"},
        {"font beyond the file", [](TQxImage&) {}, 300,
         "Read beyond end of file: font 1 (Small) ends at word 356, the file holds 300 words"},
        {"bitmap beyond the file",
         [](TQxImage& i) {
             i.SetBitmapPresent(3, 1), i.SetBitmapOffset(3, 5990), i.SetBitmapA(3, 5), i.SetBitmapB(3, 3);
         },
         6000, "Read beyond end of file: bitmap entry 3 ends at word 6005, the file holds 6000 words"},
        {"negative bitmap offset", [](TQxImage& i) { i.SetBitmapPresent(0, 9), i.SetBitmapOffset(0, -1); }, 6000,
         "bitmap entry 0: its offset -1 is negative"},
    };
    for (const auto& c : cases) {
        test::TTempDir jobDir;
        TQxImage image = OneWordFonts().Build();
        c.fault(image);
        TEditorState s;
        // The import stands outside the try block: it has to accept these images, and the refusal
        // must come from Generate.
        ImportQxFile(s, test::WriteJob(jobDir, image, test::CountingWords(c.fntWords)));
        try {
            Generate(s, ProjectOutput(s));
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const QxError& e) {
            const std::string message = e.Describe();
            // Only the end of the message is compared, as the text before it may name the file.
            // The minimum keeps the start from wrapping below zero when a message is shorter than
            // expected.
            EXPECT_EQ(message.substr(message.size() - std::min(message.size(), c.message.size())), c.message) << c.what;
        }
        // Not even the lock file may exist, so the job is refused before anything is created.
        EXPECT_EQ(jobDir.Files(), (std::vector<std::string>{"job.fnt", "job.qx"})) << c.what;
    }
}

TEST(CheckGenerate, ListsTheFirstFaultOfEveryFontAndBitmap)
{
    TQxImage image = OneWordFonts().AllEntries(1).Entry(1, 1, 2, 0).Entry(1, 2, 3, 0).Build();
    image.SetRowWords(2, 0);
    image.SetGlyphOffset(3, 40, 0);
    // Font 3 now has two falling offsets, 1939 to 0 and 0 to -1. Only the first may be listed, one
    // fault for each font.
    image.SetGlyphOffset(3, 41, -1);
    image.SetBitmapPresent(1, 1);
    image.SetBitmapOffset(1, -8);
    TEditorState s;
    s.QxImage = image;
    s.QxFileName = "job.qx";
    // The state is put together without an import, so the used fonts must be marked by hand; fonts
    // left unmarked are not checked.
    s.FontUsed[1] = s.FontUsed[2] = s.FontUsed[3] = true;
    const std::vector<QxError> problems = FindGenerateProblems(s, 300, ProjectOutput(s));
    std::vector<std::string> messages;
    for (const QxError& e : problems)
        messages.push_back(e.what());
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Read beyond end of file: font 1 (Small) ends at word 356, the file holds 300 words",
                            "font 2 (F2): its row width is 0 words; it must be at least 1",
                            "font 3 (F3): the offset of code 40 (0) is below that of code 39 (1939)",
                            "bitmap entry 1: its offset -8 is negative",
                        }));
    try {
        CheckGenerate(s, 300, ProjectOutput(s));
        FAIL();
    } catch (const QxError& e) {
        // CheckGenerate throws the first of the problems that FindGenerateProblems lists, so the
        // two must agree on the order: fonts by number, then bitmaps.
        EXPECT_EQ(std::string(e.what()), messages.front());
    }
    EXPECT_TRUE(FindGenerateProblems(s, 6000, ProjectOutput(s)).size() == 3) << "font 1 lies within a longer file";
}

TEST_F(GenerateFiles, FaultsInFontsNoEntryUsesOrGlyphsNotCopiedAreNoHindrance)
{
    TQxImage image = OneWordFonts().UniformFont(2, "Wide", 12, 0).Entry(1, 1, 2, 0).Build();
    image.SetRowWords(9, 0);                  // unused
    image.SetGlyphOffset(9, 10, -100000);     // unused
    // Moving this offset gives code 97 only 5 words and code 98 19, neither a whole number of
    // 12-word rows. Both glyphs are lower case, so they are not copied and their lengths do not
    // matter.
    image.SetGlyphOffset(2, 98, 12 * 97 + 5); // lower case, dropped by default
    Import(image, test::CountingWords(6000));
    EXPECT_NO_THROW(Generate(state, ProjectOutput(state)));
}

TEST_F(GenerateFiles, OutputBeyondThe32BitOffsetsIsRefused)
{
    // A font whose offsets claim nearly 2^31 words; the check is run against a file size that would hold it.
    TQxImage image = TImageBuilder().UniformFont(1, "Huge", 1, 0).Build();
    image.SetGlyphOffset(1, 256, 0x7FFFFFF0);
    // Nearly all the words belong to code 255, from 0x100 to 0x7FFFFFF0. Without codes 0 to 31 the
    // output has 2,147,483,600 words, 48 short of 2^31.
    image.SetGlyphOffset(1, 255, 0x100);
    image.SetRowWords(1, 1);
    TEditorState s;
    s.QxImage = image;
    s.FontUsed[1] = true;
    // No font data is read here, since the check takes only the file's size in words; 2^31 words
    // are enough for the font to lie inside.
    EXPECT_NO_THROW(CheckGenerate(s, 0x80000000ull, ProjectOutput(s)));
    s.QxImage.SetBitmapPresent(0, 1);
    // A bitmap of 1000 x 1000 adds a million words and carries the total past 2^31, although the
    // font alone was accepted.
    s.QxImage.SetBitmapA(0, 1000);
    s.QxImage.SetBitmapB(0, 1000);
    try {
        CheckGenerate(s, 0x80000000ull, ProjectOutput(s));
        FAIL();
    } catch (const QxError& e) {
        EXPECT_NE(std::string(e.what()).find("more than the QX image's 32-bit offsets can address"), std::string::npos);
    }
}

TEST_F(GenerateFiles, AFailureLeavesTheEarlierPairUntouched)
{
    Import(OneWordFonts().Build(), test::CountingWords(6000));
    Generate(state, ProjectOutput(state));
    const auto fnt = test::ReadFile(dir / "job_t.fnt");
    const auto qx = test::ReadFile(dir / "job_t.qx");

    // The state is not imported again, so Generate has to notice from the file itself that font 1,
    // which ends at word 356, no longer fits into 200 words.
    test::WriteFile(dir / "job.fnt", test::WordsToBytes(test::CountingWords(200))); // now too short
    try {
        Generate(state, ProjectOutput(state));
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.File(), dir / "job.fnt");
        // The first 23 characters are exactly this phrase; the details after it are left open.
        EXPECT_EQ(std::string(e.what()).substr(0, 23), "Read beyond end of file");
    }
    // The pair of the first run must survive byte for byte, so a failed run may not open the old
    // files for writing.
    EXPECT_EQ(test::ReadFile(dir / "job_t.fnt"), fnt);
    EXPECT_EQ(test::ReadFile(dir / "job_t.qx"), qx);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));
}

} // namespace
} // namespace qx
