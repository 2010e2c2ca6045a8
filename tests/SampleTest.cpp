// The sample job's glyphs: characters drawn as the row conversion streams them, and one font of each
// shape drawing into the bits the conversion drops.
#include "editor/Import.h"
#include "formats/FileSystem.h"
#include "formats/FontData.h"
#include "generate/GlyphBits.h"
#include "generate/Projection.h"
#include "sample/SampleFont.h"
#include "sample/SampleJob.h"

#include <gtest/gtest.h>

#include <string>

namespace qx {
namespace {

struct TLoadedSample {
    TSampleJob Job;
    TEditorState State;

    explicit TLoadedSample(TSampleShape shape, std::uint64_t bytes = 1 << 20) : Job(MakeSampleJob(bytes, 1, shape))
    {
        ImportQxImage(State, Job.Image, "demo.qx");
        TMemoryInput in(Job.Fnt.data(), Job.Fnt.size(), "demo.fnt");
        TFntReader reader(in);
        State.LostRows = ReadLostRows(State, reader);
    }

    TGlyphBits Glyph(int font, int code) const
    {
        TMemoryInput in(Job.Fnt.data(), Job.Fnt.size(), "demo.fnt");
        TFntReader reader(in);
        return ReadGlyph(State, font, code, reader);
    }
};

int FontNamed(const TQxImage& image, const std::string& name)
{
    for (int i = 1; i <= FontCount; ++i)
        if (image.FontName(i) == name)
            return i;
    return 0;
}

// Of the used big fonts, exactly the one that draws to the end of its rows has glyphs whose set bits the
// conversion drops, whatever the size.
TEST(SampleJob, OneFontOfEachShapeDrawsIntoTheBitsTheConversionDrops)
{
    for (const auto& [shape, drawsToTheEnd] :
         {std::pair{TSampleShape::Sample, "Large"}, std::pair{TSampleShape::Widths, "Scroll"}})
        for (const std::uint64_t bytes : {std::uint64_t{64} << 10, std::uint64_t{3} << 20}) {
            const TLoadedSample sample(shape, bytes);
            const int losing = FontNamed(sample.Job.Image, drawsToTheEnd);
            ASSERT_NE(losing, 0);
            const TProjection p = ProjectOutput(sample.State);
            for (const TFontProjection& f : p.Fonts) {
                if (!f.Used || !f.Big)
                    continue;
                ASSERT_TRUE(f.LostKnown) << f.Name;
                if (f.Font == losing)
                    EXPECT_GT(f.LostRows, 0) << f.Name << " at " << bytes << " bytes";
                else
                    EXPECT_EQ(f.LostRows, 0) << f.Name << " at " << bytes << " bytes";
            }
        }
}

// Each glyph is its character: a space is blank, others have ink, and shapes that differ give glyphs that
// differ. A row's pixels run from bit 0 of its first word: L's upright is at the left, J's hook too.
TEST(SampleJob, GlyphsAreCharactersDrawnInTheConversionsOrder)
{
    const TLoadedSample sample(TSampleShape::Sample);
    const int normal = FontNamed(sample.Job.Image, "Normal");
    const TGlyphBits space = sample.Glyph(normal, ' ');
    ASSERT_GT(space.Figures.Rows, 0);
    for (const std::uint32_t w : space.Words)
        EXPECT_EQ(w, 0u);
    for (const int code : {int{'0'}, int{'A'}, int{'a'}, int{'?'}, 0xA0, 0xFF}) {
        const TGlyphBits g = sample.Glyph(normal, code);
        bool ink = false;
        for (const std::uint32_t w : g.Words)
            ink = ink || w != 0;
        EXPECT_TRUE(ink) << code;
    }
    EXPECT_NE(sample.Glyph(normal, 'O').Words, sample.Glyph(normal, 'Q').Words);
    EXPECT_NE(sample.Glyph(normal, 0xFE).Words, sample.Glyph(normal, 0xFF).Words) << "hex frames tell codes apart";

    // The leftmost set pixel of every row with ink, in the stream order: L's upright is one column, far to
    // the left of the middle.
    const TGlyphBits l = sample.Glyph(normal, 'L');
    std::int64_t upright = -1;
    for (std::int64_t r = 0; r < l.Figures.Rows; ++r)
        for (std::int64_t x = 0; x < l.Width(); ++x)
            if (l.Pixel(r, x, TBitOrder::Stream) == TPixel::Set) {
                if (upright < 0)
                    upright = x;
                EXPECT_EQ(x, upright) << "row " << r;
                break;
            }
    EXPECT_GE(upright, 0);
    EXPECT_LT(upright, l.Width() / 4);
}

// The built-in font: every printable character has a shape of its own on the 5 x 7 grid, with ink.
TEST(SampleFont, EveryPrintableCharacterHasItsOwnShape)
{
    for (int code = '!'; code <= '~'; ++code) {
        const TSampleShapeBits s = SampleShape(code);
        ASSERT_EQ(s.Width, 5) << code;
        ASSERT_EQ(s.Height, 7) << code;
        bool ink = false;
        for (const bool b : s.Ink)
            ink = ink || b;
        EXPECT_TRUE(ink) << code;
        for (int other = '!'; other < code; ++other)
            EXPECT_NE(SampleShape(other).Ink, s.Ink) << char(other) << " and " << char(code);
    }
    const TSampleShapeBits framed = SampleShapeWithMargin(0xE9);
    EXPECT_EQ(framed.Width, SampleShape(0xE9).Width + 2);
    for (int y = 0; y < framed.Height; ++y)
        EXPECT_FALSE(framed.At(0, y) || framed.At(framed.Width - 1, y));
}

} // namespace
} // namespace qx
