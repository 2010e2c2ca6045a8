#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Generate.h"
#include "generate/Glyphs.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::TImageBuilder;

// Runs import and the pass in memory on an image and its font data.
struct MemoryJob {
    TEditorState state;
    TGenerateResult result;
    std::vector<std::uint32_t> out;
};

MemoryJob RunInMemory(TQxImage image, const std::vector<std::uint32_t>& fnt,
                      const std::function<void(TEditorState&)>& adjust = {})
{
    MemoryJob job;
    const TFontAnalysis a = AnalyseFonts(image);
    job.state.QxImage = image;
    job.state.FontUsed = a.FontUsed;
    job.state.BigFont = a.BigFont;
    job.state.FontStart = a.FontStart;
    job.state.QxFileName = "job.qx";
    job.state.FntFileName = "job.fnt";
    if (adjust)
        adjust(job.state);
    const auto bytes = test::WordsToBytes(fnt);
    TMemoryInput in(bytes.data(), bytes.size(), "job.fnt");
    TMemoryOutput sink;
    TFntReader reader(in);
    TFntWriter writer(sink);
    job.result = GeneratePass(job.state, reader, writer);
    writer.Finish();
    job.out = test::BytesToWords(sink.Bytes());
    return job;
}

// Every font one word wide; font 1, the only one used, has one-word glyphs at 100 + c.
TImageBuilder OneWordFonts()
{
    TImageBuilder b;
    for (int i = 1; i <= FontCount; ++i)
        b.UniformFont(i, "F" + std::to_string(i), 1, 1000 + 300 * i);
    b.UniformFont(1, "Small", 1, 100);
    return b;
}

TEST(Generate, KeepsPrintableGlyphsOfUsedFontsAndEmptiesTheRest)
{
    const MemoryJob job = RunInMemory(OneWordFonts().Build(), test::CountingWords(6000));
    EXPECT_EQ(job.out, test::CountingWords(224, 132)) << "words 132..355: codes 32..255 of font 1";
    const TQxImage& out = job.result.OutImage;
    for (int c = 0; c <= 32; ++c)
        EXPECT_EQ(out.GlyphOffset(1, c), 0) << c;
    for (int c = 33; c <= 255; ++c)
        EXPECT_EQ(out.GlyphOffset(1, c), c - 32) << c;
    EXPECT_EQ(out.GlyphOffset(1, 256), 224);
    for (int i = 2; i <= FontCount; ++i)
        for (int c = 0; c <= 256; ++c)
            ASSERT_EQ(out.GlyphOffset(i, c), 224) << "font " << i << " code " << c;
    EXPECT_EQ(job.result.OutWords, 224u);
    EXPECT_EQ(job.result.Memory.Bytes, 896u);
}

TEST(Generate, BigFontKeepsTheChosenGroupsAndConvertsItsRows)
{
    // Font 2 is 12 words wide (big), used by every entry; each glyph one row.
    const TQxImage image = TImageBuilder().AllEntries(2).UniformFont(2, "Wide", 12, 0).Build();
    const auto fnt = test::CountingWords(12 * 256);
    for (const bool lower : {false, true}) {
        const MemoryJob job = RunInMemory(image, fnt, [&](TEditorState& s) { s.FontOptions[2].IncLower = lower; });
        const TQxImage& out = job.result.OutImage;
        auto length = [&](int c) { return out.GlyphOffset(2, c + 1) - out.GlyphOffset(2, c); };
        for (int c = 0; c < 256; ++c) {
            const bool kept = c >= 32 && c < 127 && (lower || c < 97 || c > 122);
            EXPECT_EQ(length(c), kept ? 32 : 0) << "code " << c << " lower " << lower;
        }
        EXPECT_EQ(out.GlyphOffset(2, 97), out.GlyphOffset(2, lower ? 97 : 123)) << "dropped glyphs stay in place";
        EXPECT_EQ(out.GlyphOffset(2, 127), out.GlyphOffset(2, 256));
        EXPECT_EQ(out.RowWords(2), 32) << "the converted row length";
        // Code 32's glyph is input words 384..395, converted.
        EXPECT_EQ(job.out[0], 384u);
        EXPECT_EQ(job.out[9], 393u & 0xFFF);
        EXPECT_EQ(job.out[16], (393u >> 12) | (394u << 20));
    }
}

TEST(Generate, RowWordsOfABigFontFollowItsLastHandledGlyph)
{
    // Code 126 is the last glyph handled with the default options; with no rows it leaves the input width.
    for (const int rows126 : {0, 1}) {
        TQxImage image = TImageBuilder()
                             .AllEntries(2)
                             .Font(2, "Wide", 12, 0, [&](int c) { return c == 126 ? rows126 : 1; })
                             .Build();
        const MemoryJob job = RunInMemory(image, test::CountingWords(12 * 256));
        EXPECT_EQ(job.result.OutImage.RowWords(2), rows126 == 0 ? 12 : 32);
    }
}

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
    EXPECT_EQ(job.out, (std::vector<std::uint32_t>{12, 13, 14, 15, 0, 18, 19, 20, 21, 0}));
    EXPECT_EQ(job.result.OutImage.StartClear(3), 0);
    EXPECT_EQ(job.result.OutImage.StartClear(4), 88);
    EXPECT_EQ(job.result.OutImage.OffsetByte(1, 1), 0);
    EXPECT_EQ(job.result.OutImage.OffsetByte(1, 2), 0x10);
    EXPECT_EQ(job.result.OutImage.RowWords(3), 6) << "the last glyph handled, code 126, has no rows";
}

TEST(Generate, PresentBitmapsMoveBehindTheFontsAndAbsentOnesKeepTheirFields)
{
    TQxImage image = OneWordFonts().Bitmap(2, 5000, 3, 2).Bitmap(6, 4000, 1, 4).Build();
    image.SetBitmapPresent(4, 0);
    image.SetBitmapOffset(4, 123456);
    image.SetBitmapA(4, 7);
    const MemoryJob job = RunInMemory(image, test::CountingWords(6000));
    const TQxImage& out = job.result.OutImage;
    EXPECT_EQ(out.BitmapOffset(2), 224);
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
    const std::uint64_t capacityWords = MemoryCapacity / 4;
    const TMemoryUsage full = MemoryUsage(capacityWords);
    EXPECT_EQ(full.Percent, 100);
    EXPECT_TRUE(full.Fits);
    const TMemoryUsage over = MemoryUsage(capacityWords + 1);
    EXPECT_EQ(over.Percent, 100);
    EXPECT_FALSE(over.Fits);
    EXPECT_EQ(MemoryUsage(0).Percent, 0);
    EXPECT_EQ(MemoryUsage(5368710).Percent, 66) << "bytes x 100 is past 2^31 here";
    int last = 0;
    for (std::uint64_t words = 0; words <= capacityWords; words += 4099) {
        const int p = MemoryUsage(words).Percent;
        ASSERT_GE(p, last);
        ASSERT_LE(p, 100);
        last = p;
    }
}

// Jobs on disk, through the whole Generate with its checks and its output pair.
struct GenerateFiles : ::testing::Test {
    test::TTempDir dir;
    TEditorState state;

    void Import(const TQxImage& image, const std::vector<std::uint32_t>& fnt)
    {
        ImportQxFile(state, test::WriteJob(dir, image, fnt));
    }
};

TEST_F(GenerateFiles, WritesThePairAndTheSameBytesEachRun)
{
    const TQxImage image = OneWordFonts().AllEntries(1).UniformFont(4, "Big", 12, 2000).Entry(2, 3, 4, 0x02).Build();
    Import(image, test::CountingWords(6000));
    std::vector<int> progress;
    const TGenerateResult r = Generate(state, [&](int p) { progress.push_back(p); });
    EXPECT_EQ(r.FntOutName, (dir / "job_t.fnt").string());
    EXPECT_EQ(r.QxOutName, (dir / "job_t.qx").string());
    ASSERT_EQ(progress.size(), 4096u);
    EXPECT_EQ(progress.front(), 0);
    EXPECT_EQ(progress.back(), 4095);

    const auto fnt1 = test::ReadFile(dir / "job_t.fnt");
    const auto qx1 = test::ReadFile(dir / "job_t.qx");
    EXPECT_EQ(fnt1.size(), r.OutWords * 4);
    EXPECT_TRUE(std::equal(qx1.begin(), qx1.end(), r.OutImage.Raw().begin()));
    Generate(state);
    EXPECT_EQ(test::ReadFile(dir / "job_t.fnt"), fnt1);
    EXPECT_EQ(test::ReadFile(dir / "job_t.qx"), qx1);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));

    const TGenerateResult dry = Generate(state, {}, RealFileSystem(), true);
    EXPECT_EQ(dry.OutWords, r.OutWords);
    EXPECT_EQ(dry.OutImage.Raw(), r.OutImage.Raw());
}

TEST_F(GenerateFiles, RefusesFaultyJobsBeforeWritingAnything)
{
    struct Case {
        const char* what;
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
             for (int c = 0; c <= 256; ++c)
                 i.SetGlyphOffset(1, c, 2 * c + (c > 65 ? 1 : 0));
         },
         6000, "font 1 (Small), code 65: the glyph has 3 words, not a whole number of rows of 2 words"},
        {"font beyond the file", [](TQxImage&) {}, 300,
         "Read beyond end of file: font 1 (Small) ends at word 356, the file holds 300 words"},
        {"bitmap beyond the file", [](TQxImage& i) { i.SetBitmapPresent(3, 1), i.SetBitmapOffset(3, 5990),
                                                      i.SetBitmapA(3, 5), i.SetBitmapB(3, 3); },
         6000, "Read beyond end of file: bitmap entry 3 ends at word 6005, the file holds 6000 words"},
        {"negative bitmap offset", [](TQxImage& i) { i.SetBitmapPresent(0, 9), i.SetBitmapOffset(0, -1); }, 6000,
         "bitmap entry 0: its offset -1 is negative"},
    };
    for (const auto& c : cases) {
        test::TTempDir jobDir;
        TQxImage image = OneWordFonts().Build();
        c.fault(image);
        TEditorState s;
        ImportQxFile(s, test::WriteJob(jobDir, image, test::CountingWords(c.fntWords)));
        try {
            Generate(s);
            ADD_FAILURE() << c.what << " was accepted";
        } catch (const QxError& e) {
            const std::string message = e.Describe();
            EXPECT_EQ(message.substr(message.size() - std::min(message.size(), c.message.size())), c.message)
                << c.what;
        }
        EXPECT_EQ(jobDir.Files(), (std::vector<std::string>{"job.fnt", "job.qx"})) << c.what;
    }
}

TEST_F(GenerateFiles, FaultsInFontsNoEntryUsesOrGlyphsNotCopiedAreNoHindrance)
{
    TQxImage image = OneWordFonts().UniformFont(2, "Wide", 12, 0).Entry(1, 1, 2, 0).Build();
    image.SetRowWords(9, 0);               // unused
    image.SetGlyphOffset(9, 10, -100000);  // unused
    image.SetGlyphOffset(2, 98, 12 * 97 + 5); // lower case, dropped by default
    Import(image, test::CountingWords(6000));
    EXPECT_NO_THROW(Generate(state));
}

TEST_F(GenerateFiles, OutputBeyondThe32BitOffsetsIsRefused)
{
    // A font whose offsets claim nearly 2^31 words; the check is run against a file size that would hold it.
    TQxImage image = TImageBuilder().UniformFont(1, "Huge", 1, 0).Build();
    image.SetGlyphOffset(1, 256, 0x7FFFFFF0);
    image.SetGlyphOffset(1, 255, 0x100);
    image.SetRowWords(1, 1);
    TEditorState s;
    s.QxImage = image;
    s.FontUsed[1] = true;
    EXPECT_NO_THROW(CheckGenerate(s, 0x80000000ull));
    s.QxImage.SetBitmapPresent(0, 1);
    s.QxImage.SetBitmapA(0, 1000);
    s.QxImage.SetBitmapB(0, 1000);
    try {
        CheckGenerate(s, 0x80000000ull);
        FAIL();
    } catch (const QxError& e) {
        EXPECT_NE(std::string(e.what()).find("more than the QX image's 32-bit offsets can address"), std::string::npos);
    }
}

TEST_F(GenerateFiles, AFailureLeavesTheEarlierPairUntouched)
{
    Import(OneWordFonts().Build(), test::CountingWords(6000));
    Generate(state);
    const auto fnt = test::ReadFile(dir / "job_t.fnt");
    const auto qx = test::ReadFile(dir / "job_t.qx");

    test::WriteFile(dir / "job.fnt", test::WordsToBytes(test::CountingWords(200))); // now too short
    try {
        Generate(state);
        FAIL();
    } catch (const QxError& e) {
        EXPECT_EQ(e.File(), dir / "job.fnt");
        EXPECT_EQ(std::string(e.what()).substr(0, 23), "Read beyond end of file");
    }
    EXPECT_EQ(test::ReadFile(dir / "job_t.fnt"), fnt);
    EXPECT_EQ(test::ReadFile(dir / "job_t.qx"), qx);
    EXPECT_EQ(dir.Files(), (std::vector<std::string>{"job.fnt", "job.qx", "job_t.fnt", "job_t.lock", "job_t.qx"}));
}

} // namespace
} // namespace qx
