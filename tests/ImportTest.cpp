/*
 * Checks how a QX image is analysed, how file names are derived from the QX name, how a job is
 * imported into an editor state, and which character codes a font keeps. AnalyseFonts returns its
 * findings and also rewrites offset bytes in the image it is given, so a test that needs the
 * earlier bytes copies them first. The import tests go through disk: a built image is written with
 * its font data, and ImportQxFile loads the pair into the fixture's state. Font arrays are indexed
 * from 1 while messages number fonts from 0, so index 17 is font number 16.
 */
#include "editor/Import.h"
#include "formats/QxError.h"
#include "sample/SampleJob.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::TImageBuilder;

TEST(AnalyseFonts, NegativeStartClearsItsEntryAndMovesTheFontsOtherEntries)
{
    // Font number 2 (index 3): a negative offset byte in table 1, a start column of 5 in table 2.
    TQxImage image =
        TImageBuilder().Entry(1, 1, 3, 0xFE, 0x77).Entry(2, 1, 3, 0x05, 0x66).UniformFont(3, "Narrow", 1, 0).Build();
    const TFontAnalysis a = AnalyseFonts(image);

    // The start is kept as the raw byte 0xFE, not as a signed number.
    EXPECT_EQ(a.FontStart[3], 0xFE);
    EXPECT_TRUE(a.BigFont[3]) << "a negative start makes even a one-word font big";
    EXPECT_TRUE(a.FontUsed[3]);
    // The entry that carried the negative byte loses both its offset and its companion byte. The
    // font's other entry has its offset moved but keeps its companion, 0x66.
    EXPECT_EQ(image.OffsetByte(1, 1), 0);
    EXPECT_EQ(image.CompanionByte(1, 1), 0);
    EXPECT_EQ(image.OffsetByte(2, 1), 0x10) << "(0x05 - 0xFE) mod 256 = 0x07, rounded up to 0x10";
    EXPECT_EQ(image.CompanionByte(2, 1), 0x66);
    ASSERT_EQ(BigFontsOf(a.BigFont), std::vector<int>{3});
}

TEST(AnalyseFonts, TheLastNegativeByteInScanOrderWins)
{
    // Scan order: entry by entry, tables 1 to 4 within an entry.
    TQxImage image = TImageBuilder().Entry(1, 1, 4, 0x50).Entry(3, 1, 4, 0x60).Entry(2, 2, 4, 0x45).Build();
    // 0x45 is neither the first nor the largest negative byte, so neither of those rules would
    // pass. A scan going table by table would end on 0x60 in table 3 and fail as well.
    EXPECT_EQ(AnalyseFonts(image).FontStart[4], 0x45);
}

// With no negative byte, the start is the largest low nibble among the font's entries, and the
// font is big when row words plus start exceed 9. For 0x13 and 0x21 the nibbles are 3 and 1, so
// the start is 3, and 9 + 3 = 12 makes the font big.
TEST(AnalyseFonts, StartIsTheLargestLowNibbleAndBigMeansWiderThanNine)
{
    struct Case {
        std::uint8_t first, second;
        std::int32_t rowWords;
        std::uint8_t start;
        bool big;
    };
    const Case cases[] = {
        {0x03, 0x07, 3, 7, true},                                     // 3 + 7 > 9
        {0x03, 0x07, 2, 7, false},                                    // 2 + 7 = 9
        {0x13, 0x21, 9, 3, true},                                     // only the low nibble counts
        {0x40, 0x00, 9, 0, false},                                    // 0x40 is not negative: nibble 0
        {0x00, 0x00, 10, 0, true}, {0x00, 0x00, 0x7FFFFFFF, 0, true}, // the sum does not wrap
    };
    for (const auto& c : cases) {
        TQxImage image = TImageBuilder().Entry(1, 3, 6, c.first).Entry(4, 9, 6, c.second).Build();
        image.SetRowWords(6, c.rowWords);
        const TFontAnalysis a = AnalyseFonts(image);
        EXPECT_EQ(a.FontStart[6], c.start) << int(c.first) << "," << int(c.second);
        EXPECT_EQ(a.BigFont[6], c.big) << int(c.first) << "," << int(c.second) << " W " << c.rowWords;
    }
}

// A non-zero offset becomes (offset - start) mod 256, rounded up to a multiple of 16. Zero has to
// be skipped before the subtraction: 0x00 - 0xFE would give 0x02 and round up to 0x10, turning an
// empty offset into a shifted one.
TEST(AnalyseFonts, AdjustmentOfEntriesWorksModulo256)
{
    struct Case {
        std::uint8_t negative, offset, expected;
    };
    const Case cases[] = {
        {0x41, 0x40, 0x00}, // 0xFF rounds up past 0xF0 to 0x00
        {0xC0, 0x35, 0x80}, // 0x75 rounds up to 0x80
        {0xF0, 0x10, 0x20}, // already a multiple of 16
        {0xFE, 0x00, 0x00}, // zero entries stay zero
    };
    for (const auto& c : cases) {
        // Both entries name the same font; the first supplies the negative start and the second is
        // the one measured. 0x41 is the lowest negative value, next to 0x40, which still counts as
        // plain.
        TQxImage image = TImageBuilder().Entry(1, 1, 2, c.negative).Entry(1, 2, 2, c.offset).Build();
        AnalyseFonts(image);
        EXPECT_EQ(image.OffsetByte(1, 2), c.expected) << std::hex << int(c.negative) << " " << int(c.offset);
    }
}

TEST(AnalyseFonts, AnUnusedWideFontIsListedButNotUsed)
{
    // Ten words a row with start 0 is enough to be big, but no text entry names index 5. Big is
    // decided from the width and start alone, independently of use.
    TQxImage image = TImageBuilder().UniformFont(5, "Poster", 10, 0).Build();
    const TFontAnalysis a = AnalyseFonts(image);
    EXPECT_TRUE(a.BigFont[5]);
    EXPECT_FALSE(a.FontUsed[5]);
    EXPECT_EQ(BigFontsOf(a.BigFont), std::vector<int>{5});
}

// A zeroed entry names font number 0, which is index 1, so that font counts as used even though
// nothing was set. Its width and start are both 0, so it is not big.
TEST(AnalyseFonts, AnAllZeroImageUsesFontOneOnly)
{
    TQxImage image;
    const TFontAnalysis a = AnalyseFonts(image);
    for (int i = 1; i <= FontCount; ++i) {
        EXPECT_EQ(a.FontUsed[i], i == 1);
        EXPECT_EQ(a.FontStart[i], 0);
        EXPECT_FALSE(a.BigFont[i]);
    }
}

TEST(AnalyseFonts, FontNumbersBeyondTheSixteenFontsAreRefusedWithTheImageUntouched)
{
    // The valid negative entry comes before the bad one in scan order. If entries were adjusted
    // while the font numbers were still being checked, 0xFE would already be cleared when the
    // exception is thrown, and the comparison with the copy would fail.
    TQxImage image = TImageBuilder().Entry(1, 1, 2, 0xFE).Entry(3, 7, 17, 0).Build();
    const TQxImage before = image;
    try {
        AnalyseFonts(image, "job.qx");
        FAIL() << "font number 16 was accepted";
    } catch (const QxError& e) {
        EXPECT_EQ(e.Describe(), "job.qx: text table 3, entry 7 names font number 16; font numbers run from 0 to 15");
    }
    EXPECT_EQ(image.Raw(), before.Raw());
}

// The sample shape's font data is the size asked for, to a few KiB; the widths shape's grows in steps of
// about 1 MiB, the largest at or below the size, and never less than one step.
TEST(SampleJob, TheFontDataIsTheSizeAskedFor)
{
    constexpr std::uint64_t MiB = 1 << 20;
    // The smallest size is 512 KiB, so subtracting 8 KiB below cannot wrap the unsigned value.
    for (const std::uint64_t bytes : {MiB / 2, MiB, 3 * MiB, 8 * MiB + 12}) {
        const TSampleJob job = MakeSampleJob(bytes, 1, TSampleShape::Sample);
        EXPECT_LE(job.Fnt.size(), bytes) << bytes;
        EXPECT_GE(job.Fnt.size(), bytes - 8 * 1024) << bytes;
    }
    const std::uint64_t step = MakeSampleJob(MiB / 2, 1, TSampleShape::Widths).Fnt.size();
    EXPECT_GT(step, MiB * 9 / 10);
    EXPECT_LT(step, MiB * 11 / 10);
    // Stricter than the 10 percent band above: two steps must not fit into 2 MiB - 4 bytes, so a
    // step of 1 MiB - 2 bytes or less would fail here.
    EXPECT_EQ(MakeSampleJob(2 * MiB - 4, 1, TSampleShape::Widths).Fnt.size(), step) << "one step below two";
    const std::uint64_t eight = MakeSampleJob(8 * MiB, 1, TSampleShape::Widths).Fnt.size();
    EXPECT_LE(eight, 8 * MiB);
    // The bound is strict because a size of exactly 8 MiB - step would leave room for one more
    // step.
    EXPECT_GT(eight, 8 * MiB - step);
}

// The benchmark's second job shape is what its name promises to the analysis.
TEST(SampleJob, TheWidthsShapeHasTenUsedFontsThreeBigOneNegative)
{
    // Not const, because the analysis rewrites offset bytes in the job's image.
    TSampleJob job = MakeSampleJob(1 << 20, 1, TSampleShape::Widths);
    const TFontAnalysis a = AnalyseFonts(job.Image);
    int used = 0, big = 0, negative = 0;
    std::int32_t widest = 0;
    // The distance between two neighbouring glyphs is rows times row words, so dividing by the row
    // words gives the rows. Font 1 must have a non-zero row width, or this divides by zero before
    // any expectation runs.
    const std::int32_t rows =
        (job.Image.GlyphOffset(1, 'A' + 1) - job.Image.GlyphOffset(1, 'A')) / job.Image.RowWords(1);
    EXPECT_GT(rows, 0);
    for (int i = 1; i <= FontCount; ++i) {
        if (!a.FontUsed[i])
            continue;
        ++used;
        big += a.BigFont[i] ? 1 : 0;
        negative += IsNegativeStart(a.FontStart[i]) ? 1 : 0;
        widest = std::max(widest, job.Image.RowWords(i));
        // Every glyph has the same number of rows: the data grows with the row width.
        EXPECT_EQ(job.Image.GlyphOffset(i, 'A' + 1) - job.Image.GlyphOffset(i, 'A'), rows * job.Image.RowWords(i)) << i;
    }
    EXPECT_EQ(used, 10);
    EXPECT_EQ(big, 3);
    EXPECT_EQ(negative, 1);
    EXPECT_EQ(widest, 40);
    EXPECT_EQ(job.Fnt.size() % 4, 0u);
}

// Counts are in characters: the font name drops the last 2 and adds fnt, its output name drops the
// last 4 and adds _t.fnt, and the QX output name drops the last 3 and adds _t.qx. The extension is
// not looked at, so job.xyz becomes job.xfnt and then job._t.fnt.
TEST(OutputNames, ReplaceTheLastCharactersOfTheName)
{
    struct Case {
        const char* qx;
        const char* fnt;
        const char* fntOut;
        const char* qxOut;
    };
    // The last case has multi-byte UTF-8 characters, one of them in the extension, so cutting
    // bytes instead of characters would split it. Its literals are broken before the letter e
    // because a hex escape would otherwise take that letter as another digit.
    const Case cases[] = {
        {"/data/job.qx", "/data/job.fnt", "/data/job_t.fnt", "/data/job_t.qx"},
        {"job.xyz", "job.xfnt", "job._t.fnt", "job._t.qx"},
        {"a.qx", "a.fnt", "a_t.fnt", "a_t.qx"},
        {"/d/Gr\xC3\xB6\xC3\x9F"
         "e.q\xC3\xB6",
         "/d/Gr\xC3\xB6\xC3\x9F"
         "e.fnt",
         "/d/Gr\xC3\xB6\xC3\x9F"
         "e_t.fnt",
         "/d/Gr\xC3\xB6\xC3\x9F"
         "e_t.qx"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FntFileNameFor(c.qx), c.fnt);
        EXPECT_EQ(FntOutName(FntFileNameFor(c.qx)), c.fntOut);
        EXPECT_EQ(QxOutName(c.qx), c.qxOut);
    }
    // The length that counts is that of the file name without its directories: the last path is
    // long, but its name is just q.
    for (const char* tooShort : {"abc", "/data/ab", "/d/x.qx/q"})
        EXPECT_THROW(FntFileNameFor(tooShort), QxError) << tooShort;
}

// A job on disk and an editor state that has imported it.
// The rows of the big-font list (UTF-8), one for each font RowFont names.
std::vector<std::string> BigFontRows(const TEditorState& state)
{
    // A zero in RowFont marks a row without a font and is skipped; the rest keep their row order.
    std::vector<std::string> rows;
    for (const std::uint8_t font : state.RowFont)
        if (font != 0)
            rows.push_back(BigFontRowText(state.QxImage, font));
    return rows;
}

// GoogleTest builds a new fixture for each test, so every test starts with its own directory and
// an editor state that has imported nothing.
struct ImportFixture : ::testing::Test {
    test::TTempDir dir;
    TEditorState state;

    // Writes the QX file and its font data under the same stem and returns the QX path. A test
    // that needs several jobs at once must give them different stems, or the later one replaces
    // the earlier.
    std::filesystem::path Write(const TQxImage& image, const std::string& stem = "job")
    {
        return test::WriteJob(dir, image, test::CountingWords(16), stem);
    }
};

TEST_F(ImportFixture, ImportStoresTheAnalysisAndReplacesTheList)
{
    const auto first =
        Write(TImageBuilder().UniformFont(2, "Wide", 12, 0).UniformFont(9, "Wider", 20, 0).Build(), "one");
    ImportQxFile(state, first);
    EXPECT_TRUE(state.Loaded());
    EXPECT_EQ(state.QxFileName, first.string());
    EXPECT_EQ(state.FntFileName, (dir / "one.fnt").string());
    EXPECT_EQ(BigFontRows(state), (std::vector<std::string>{"Wide", "Wider"}));
    EXPECT_EQ(state.RowFont[0], 2);
    EXPECT_EQ(state.RowFont[1], 9);

    // Set between the two imports on a font that is big in both files, to show that the second
    // import replaces the analysis but leaves the choices alone.
    state.Choice[9].Groups.IncLower = true;
    const auto second = Write(TImageBuilder().UniformFont(9, "Other", 30, 0).Build(), "two");
    ImportQxFile(state, second);
    EXPECT_EQ(BigFontRows(state), std::vector<std::string>{"Other"}) << "the list holds the current file's fonts only";
    EXPECT_EQ(state.RowFont[0], 9);
    // The second file has one big font, so the row that held font 9 after the first import must be
    // reset to 0 rather than left over.
    EXPECT_EQ(state.RowFont[1], 0);
    EXPECT_FALSE(state.BigFont[2]);
    EXPECT_TRUE(state.Choice[9].Groups.IncLower) << "options carry over by font index";
}

TEST_F(ImportFixture, BytesTheToolDoesNotInterpretSurvive)
{
    const TQxImage image = TImageBuilder().FillUninterpreted().Build();
    ImportQxFile(state, Write(image));
    // Interpreted bytes are left out of the comparison because the analysis may rewrite them.
    const auto interpreted = test::InterpretedBytes();
    for (std::size_t k = 0; k < QxImageSize; ++k)
        if (!interpreted[k]) {
            ASSERT_EQ(state.QxImage.Raw()[k], image.Raw()[k]) << "byte " << k;
        }
}

TEST_F(ImportFixture, AFailedImportChangesNothing)
{
    // The state is filled with a negative start, a big font, an option and a capacity, so that a
    // partial overwrite or a reset to defaults would show.
    const auto good = Write(TImageBuilder().Entry(1, 1, 3, 0xF0).UniformFont(3, "Big", 12, 0).Build(), "good");
    ImportQxFile(state, good);
    state.Choice[3].Groups.IncSpecial = true;
    state.Choice.Capacity = 1 << 20; // as a job file's choices name one
    const TEditorState before = state;

    const auto badNumber = Write(TImageBuilder().Entry(2, 2, 20, 0).Build(), "badnumber");
    const auto noFnt = Write(TImageBuilder().Build(), "nofnt");
    // The QX file itself stays valid; the import can fail only at the font data.
    std::filesystem::remove(dir / "nofnt.fnt");
    const auto shortQx = dir / "short.qx";
    test::WriteFile(shortQx, std::vector<std::uint8_t>(100));
    // Font data exists, though empty, so a missing file cannot be what stops this import and the
    // size of the QX file is what gets reported.
    test::WriteFile(dir / "short.fnt", {});

    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    // The expected messages also fix the order of the checks. Neither file of the missing job
    // exists, and the QX file is the one named; ab does not exist either, but its short name is
    // reported first.
    const Case cases[] = {
        {badNumber, badNumber.string() + ": text table 2, entry 2 names font number 19; font numbers run from 0 to 15"},
        {noFnt, (dir / "nofnt.fnt").string() + ": Font data file not found"},
        {shortQx, shortQx.string() + " is not a QX file: it has 100 bytes, a QX file has 21568."},
        {dir / "missing.qx", (dir / "missing.qx").string() + ": File not found"},
        {dir / "ab", (dir / "ab").string() +
                         ": the file name is too short to derive the font data and output names from (it needs at "
                         "least 4 characters, as in a.qx)"},
    };
    for (const auto& c : cases) {
        try {
            ImportQxFile(state, c.file);
            ADD_FAILURE() << c.file << " was accepted";
        } catch (const QxError& e) {
            EXPECT_EQ(e.Describe(), c.message);
        }
        // Compared after each case, because all cases share one state and a change left by one
        // would otherwise be blamed on a later one.
        test::ExpectSameState(state, before);
        EXPECT_TRUE(state.Choice[3].Groups.IncSpecial);
    }
}

// The groups' edges and classes, and which codes a big and a plain font keep with digits and special
// codes only, and with codes of their own added or dropped: a control code never, a drop before an add
// before the groups.
TEST(CharGroups, EachCodeBelongsToTheGroupItsRangeSaysAndTheRuleGoesControlDropAddGroup)
{
    struct TCase {
        int Code;
        const char* Class;
        TCodeMark Mark;
        // A big font keeps a grouped code only if its group is switched on or the code is added. A
        // plain font ignores the groups and loses just control codes and dropped ones.
        bool KeptByBig, KeptByPlain;
    };
    using enum TCodeMark;
    const TCase cases[] = {
        {0, "control", None, false, false},
        {31, "control", None, false, false},
        {32, "always", None, true, true},
        {47, "always", None, true, true},
        {48, "digits", None, true, true},
        {57, "digits", None, true, true},
        {58, "always", None, true, true},
        {64, "always", None, true, true},
        {65, "upper", None, false, true},
        {90, "upper", None, false, true},
        {91, "always", None, true, true},
        {97, "lower", None, false, true},
        {122, "lower", None, false, true},
        {126, "always", None, true, true},
        {127, "special", None, true, true},
        {255, "special", None, true, true},
        // codes of their own
        {65, "upper", Add, true, true},
        {48, "digits", Drop, false, false},
        {58, "always", Drop, false, false},
        {200, "special", Drop, false, false},
        {97, "lower", Add, true, true},
        {40, "always", Add, true, true},
    };
    // Upper and lower case stay off, so 65 unmarked is kept by the plain font alone, while 65 with
    // Add is kept by both. Digits are on, yet 48 with Drop is lost by both.
    TFontOptions options = TFontOptions::None();
    options.IncNumbers = true;
    options.IncSpecial = true;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Code);
        TCodeChoice codes;
        // Set refuses a control code even when the mark is None, so its result depends on the code
        // and not on the mark.
        EXPECT_EQ(codes.Set(c.Code, c.Mark), !IsControlCode(c.Code));
        EXPECT_EQ(codes.Mark(c.Code), c.Mark);
        EXPECT_EQ(ClassName(ClassOf(c.Code)), c.Class);
        EXPECT_EQ(GroupOf(c.Code), GroupOfClass(ClassOf(c.Code)));
        EXPECT_EQ(KeepsCode(true, options, codes, c.Code), c.KeptByBig);
        EXPECT_EQ(KeepsCode(false, options, codes, c.Code), c.KeptByPlain);
    }
    std::vector<int> ranks;
    for (const TCharGroup& g : CharGroups)
        ranks.push_back(g.FitRank);
    EXPECT_EQ(ranks, (std::vector<int>{0, 1, 2, 3})) << "the fit ranks the groups in the order lists show them";
}

// A code is added or dropped, never both, and control codes and codes past 255 cannot be named at all.
TEST(CodeChoice, OneMarkACodeAndNoneForControlCodes)
{
    TCodeChoice codes;
    EXPECT_TRUE(codes.Empty());
    EXPECT_TRUE(codes.Set(0x41, TCodeMark::Add));
    // The second call replaces the first mark: the code's Add bit must be cleared as its Drop bit
    // is set.
    EXPECT_TRUE(codes.Set(0x41, TCodeMark::Drop));
    EXPECT_EQ(codes.Mark(0x41), TCodeMark::Drop);
    EXPECT_FALSE(codes.Add.test(0x41));
    for (const int code : {0, 31, -1, 256}) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(codes.Set(code, TCodeMark::Add));
    }
    // The four refused calls left the earlier drop of 0x41 as it was. Setting None then removes
    // it, which makes the choice empty again.
    EXPECT_EQ(codes.Drop.count(), 1u);
    EXPECT_TRUE(codes.Set(0x41, TCodeMark::None));
    EXPECT_TRUE(codes.Empty());
}

} // namespace
} // namespace qx
