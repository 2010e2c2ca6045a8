// Jobs shaped to hurt the core: extreme field values that a file from anywhere may hold. Each must end
// in a result or a QxError, never in a crash, a hang or undefined behaviour. The cases come from fuzzing
// the whole job (fuzz/); each one failed before its fix. A hang shows as this test running into its
// time limit (see CMakeLists.txt): the cases themselves take milliseconds.
#include "support/Fixtures.h"

#include "editor/Import.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Generate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace qx::test {
namespace {

constexpr std::int32_t Int32Max = std::numeric_limits<std::int32_t>::max();

struct TOutcome {
    std::string Error;       // the start of the QxError's message; empty when the job goes through
    std::uint64_t Words = 0; // output words when it goes through
};

// Import (the analysis), the checks and the Generate pass, all in memory.
TOutcome RunJob(TQxImage image, const std::vector<std::uint32_t>& words, const TFontOptions& options = {})
{
    TEditorState state;
    for (TFontChoice& font : state.Choice.Fonts)
        font.Groups = options;
    ImportQxImage(state, image, "job.qx");

    const auto bytes = WordsToBytes(words);
    TMemoryInput input(bytes.data(), bytes.size(), "job.fnt");
    TFntReader in(input);
    TMemoryOutput output("job_t.fnt");
    TFntWriter out(output);
    try {
        const std::int64_t checked = CheckGenerate(state, in.SizeWords(), ProjectOutput(state));
        const TGenerateResult r = GeneratePass(state, ProjectOutput(state), in, out);
        out.Finish();
        EXPECT_EQ(r.OutWords, static_cast<std::uint64_t>(checked));
        EXPECT_EQ(output.Bytes().size(), r.OutWords * 4);
        return {"", r.OutWords};
    } catch (const QxError& e) {
        EXPECT_TRUE(output.Bytes().empty()) << "a refused job wrote " << output.Bytes().size() << " bytes";
        return {e.what(), 0};
    }
}

TEST(HostileJob, ExtremeFieldsEndInAResultOrAnError)
{
    struct TCase {
        std::string Name;
        std::function<void(TImageBuilder&)> Shape;
        std::size_t FntWords;
        TOutcome Expected;
    };
    // The base job: font 1 used by every entry, width 1, glyph c one word at word c; fonts 2..16 unused
    // with width 1 and no glyphs. It keeps codes 32..255: 224 words.
    const std::vector<TCase> cases = {
        {"the base job", [](TImageBuilder&) {}, 256, {"", 224}},
        // The widest row a file can state, in a used big font whose glyphs are all empty: its converted
        // row length was worked out before its glyphs were looked at, in time proportional to the width.
        {"used big font, widest rows, no glyphs",
         [](TImageBuilder& b) {
             b.Entry(1, 1, 2, 0x00);
             b.UniformFont(2, "Wide", Int32Max, 0, 0);
         },
         256,
         {"", 224}},
        {"every font used and big, widest rows, one glyph not whole rows",
         [](TImageBuilder& b) {
             for (int i = 2; i <= FontCount; ++i) {
                 b.Entry(i <= 10 ? 2 : 3, i <= 10 ? i : i - 10, i, 0x00);
                 b.UniformFont(i, "Wide", Int32Max, 256, 0);
             }
             b.Image().SetRowWords(1, Int32Max);
             for (int c = 0; c <= 256; ++c)
                 b.Image().SetGlyphOffset(1, c, c <= 65 ? 0 : 256);
         },
         256,
         {"font 1 (Base), code 65: the glyph has 256 words", 0}},
        {"used big font, widest rows, negative start, no glyphs",
         [](TImageBuilder& b) {
             b.Entry(1, 1, 2, 0xC1);
             b.UniformFont(2, "Wide", Int32Max, 10, 0);
         },
         256,
         {"", 224}},
        {"used big font, widest rows, a glyph beyond the file",
         [](TImageBuilder& b) {
             b.Entry(1, 1, 2, 0x00);
             b.UniformFont(2, "Wide", Int32Max, 0, 0);
             b.Image().SetGlyphOffset(2, 256, Int32Max);
             for (int c = 66; c < 256; ++c)
                 b.Image().SetGlyphOffset(2, c, Int32Max);
         },
         256,
         {"Read beyond end of file", 0}},
        {"used big font, widest rows, a glyph beyond the file, later offsets decrease",
         [](TImageBuilder& b) {
             b.Entry(1, 1, 2, 0x00);
             b.UniformFont(2, "Wide", Int32Max, 0, 0);
             b.Image().SetGlyphOffset(2, 66, Int32Max);
         },
         256,
         {"font 2 (Wide): the offset of code 67", 0}},
    };
    // The options change which glyphs are checked and copied, not the outcome of these cases.
    const std::vector<TFontOptions> optionSets = {{true, true, false, false}, {true, true, true, true}};
    for (const auto& options : optionSets) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name + (options.IncLower ? ", all groups kept" : ", default groups kept"));
            TImageBuilder b;
            b.UniformFont(1, "Base", 1, 0, 1);
            for (int i = 2; i <= FontCount; ++i)
                b.UniformFont(i, "Unused", 1, 0, 0);
            c.Shape(b);
            const TOutcome got = RunJob(b.Build(), CountingWords(c.FntWords), options);
            if (c.Expected.Error.empty()) {
                EXPECT_EQ(got.Error, "");
                EXPECT_EQ(got.Words, c.Expected.Words);
            } else {
                EXPECT_EQ(got.Error.rfind(c.Expected.Error, 0), 0u) << "got: " << got.Error;
            }
        }
    }
}

} // namespace
} // namespace qx::test
