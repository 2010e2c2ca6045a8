// The whole job in memory, from one fuzz input: import of the QX file, the checks, the Generate pass on
// streams, and the Generate on files through a file system in memory where one operation can fail.
// A QxError is an expected outcome; anything else (a crash, another exception, a sanitizer report, a
// broken invariant below) is a fault.
#include "FuzzCheck.h"
#include "FuzzInput.h"
#include "MemoryFileSystem.h"

#include "editor/Import.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Generate.h"

#include <cstdio>
#include <cstdlib>
#include <optional>

using namespace qx;
using namespace qx::fuzz;

namespace {

// Inputs whose output would pass this many words are skipped: they exercise nothing that smaller ones
// do not, and only slow the run down.
constexpr std::int64_t MaxOutputWords = std::int64_t{1} << 20;

using TBytes = std::vector<std::uint8_t>;

TBytes ImageBytes(const TQxImage& image) { return TBytes(image.Raw().begin(), image.Raw().end()); }

// The rewritten image describes the new font data: each font starts where the one before ends, its
// offsets never decrease, and the present bitmaps follow the fonts back to back.
void CheckOutImage(const TQxImage& out, std::uint64_t outWords)
{
    std::int64_t pos = 0;
    for (int i = 1; i <= FontCount; ++i) {
        FUZZ_CHECK(out.GlyphOffset(i, 0) == pos);
        for (int c = 0; c < 256; ++c)
            FUZZ_CHECK(out.GlyphOffset(i, c) <= out.GlyphOffset(i, c + 1));
        pos = out.GlyphOffset(i, 256);
    }
    for (int k = 0; k < BitmapCount; ++k) {
        if (!out.BitmapPresent(k))
            continue;
        FUZZ_CHECK(out.BitmapOffset(k) == pos);
        pos += std::int64_t{out.BitmapA(k)} * out.BitmapB(k);
    }
    FUZZ_CHECK(pos == static_cast<std::int64_t>(outWords));
}

TMemoryFileSystem JobFiles(const TBytes& qx, const TBytes& fnt, bool oldOutputs)
{
    TMemoryFileSystem fs;
    fs.Put("job.qx", qx);
    fs.Put("job.fnt", fnt);
    if (oldOutputs) {
        fs.Put("job_t.fnt", TBytes{1, 2, 3, 4, 5, 6, 7, 8});
        fs.Put("job_t.qx", TBytes(100, 0xAB));
    }
    return fs;
}

std::map<std::string, TBytes> Snapshot(const TMemoryFileSystem& fs)
{
    std::map<std::string, TBytes> out;
    for (const auto& [name, bytes] : fs.Files())
        out[name] = *bytes;
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < HeaderSize)
        return 0;
    const THeader header = DecodeHeader(data);
    data += HeaderSize;
    size -= HeaderSize;

    // The QX file: the image part of the input, padded with zeros; or cut to a chosen length.
    TBytes qx(QxImageSize, 0);
    std::copy_n(data, std::min(size, QxImageSize), qx.begin());
    if (header.CutQx)
        qx.resize(header.QxLength % (QxImageSize + 64), 0);
    const TBytes fnt = size > QxImageSize ? TBytes(data + QxImageSize, data + size) : TBytes{};

    // Import, as the window and the command line do it.
    TMemoryFileSystem importFs = JobFiles(qx, fnt, false);
    TEditorState state;
    SetGroups(state.Choice, header.Options);
    try {
        ImportQxFile(state, "job.qx", importFs);
    } catch (const QxError&) {
        // A refused file changes nothing.
        FUZZ_CHECK(!state.Loaded() && state.QxFileName.empty() && state.FntFileName.empty());
        FUZZ_CHECK(state.QxImage.Raw() == TQxImage().Raw());
        return 0;
    }
    FUZZ_CHECK(qx.size() == QxImageSize);

    std::int64_t expected = -1;
    try {
        expected = CheckGenerate(state, fnt.size() / 4, ProjectOutput(state));
        FUZZ_CHECK(expected >= 0);
    } catch (const QxError&) {
    }
    if (expected > MaxOutputWords)
        return 0;

    // The projection, worked out before the pass from the job alone.
    const TProjection projection = ProjectOutput(state);

    // The pass on streams, with the buffer sizes the input chose.
    TMemoryInput in(fnt.data(), fnt.size(), "job.fnt");
    TFntReader reader(in, BufferWords(header.ReaderBuffer));
    TMemoryOutput out("job_t.fnt");
    TFntWriter writer(out, BufferWords(header.WriterBuffer));
    int nextStep = 0;
    const TProgress progress = [&](int step) {
        FUZZ_CHECK(step == nextStep);
        ++nextStep;
    };
    std::optional<TGenerateResult> result;
    try {
        result = GeneratePass(state, ProjectOutput(state), reader, writer, progress, true);
        writer.Finish();
    } catch (const QxError&) {
    }
    // The checks and the pass agree: what the checks pass, the pass does, with the length they
    // computed; what they refuse, the pass refuses before it writes a word.
    if (expected < 0) {
        FUZZ_CHECK(!result);
        FUZZ_CHECK(writer.WordsWritten() == 0 && out.Bytes().empty());
        FUZZ_CHECK(nextStep == 0);
    } else {
        FUZZ_CHECK(result);
        FUZZ_CHECK(result->OutWords == static_cast<std::uint64_t>(expected));
        FUZZ_CHECK(out.Bytes().size() == result->OutWords * 4);
        FUZZ_CHECK(nextStep == ProgressSteps);
        CheckOutImage(result->OutImage, result->OutWords);
        // The projection is what the pass wrote, font by font.
        FUZZ_CHECK(projection.TotalWords == static_cast<std::int64_t>(out.Bytes().size() / 4));
        for (int i = 1; i <= FontCount; ++i)
            FUZZ_CHECK(projection.Fonts[static_cast<std::size_t>(i - 1)].WordsAfter ==
                       std::int64_t{result->OutImage.GlyphOffset(i, 256)} - result->OutImage.GlyphOffset(i, 0));
        // What the pass counted of the rows that lose set bits is what reading the glyphs finds.
        TFntReader again(in);
        const TPerFont<TFontLostRows> read = ReadLostRows(state, again);
        for (const TFontProjection& f : result->Projection.Fonts)
            for (std::size_t c = 0; c < CodeCount; ++c)
                if (f.Big && f.Chars[c].Kept && f.Chars[c].Present)
                    FUZZ_CHECK(read[static_cast<std::size_t>(f.Font)].Read.test(c) &&
                               read[static_cast<std::size_t>(f.Font)].At(static_cast<int>(c)) == f.Chars[c].LostRows);
    }

    // A dry run computes the same and touches no file.
    if (header.DryRun) {
        TMemoryFileSystem fs = JobFiles(qx, fnt, header.OldOutputs);
        const auto before = Snapshot(fs);
        try {
            const TGenerateResult dry = Generate(state, ProjectOutput(state), {}, fs, true);
            FUZZ_CHECK(result && dry.OutImage.Raw() == result->OutImage.Raw() && dry.OutWords == result->OutWords);
        } catch (const QxError&) {
            FUZZ_CHECK(!result);
        }
        FUZZ_CHECK(Snapshot(fs) == before);
    }

    // The job on files, run again on the same state: the same outputs, put in place whole, or no change
    // at all and no temporary file left behind.
    TMemoryFileSystem fs = JobFiles(qx, fnt, header.OldOutputs);
    const auto before = Snapshot(fs);
    fs.FailAt(header.FailAt);
    try {
        const TGenerateResult second = Generate(state, ProjectOutput(state), {}, fs);
        FUZZ_CHECK(result && !fs.Failed());
        FUZZ_CHECK(second.OutImage.Raw() == result->OutImage.Raw());
        auto after = Snapshot(fs);
        FUZZ_CHECK(after.size() == 5 && after.at("job_t.lock").empty());
        FUZZ_CHECK(after.at("job_t.fnt") == out.Bytes());
        FUZZ_CHECK(after.at("job_t.qx") == ImageBytes(result->OutImage));
        FUZZ_CHECK(after.at("job.qx") == qx && after.at("job.fnt") == fnt);
    } catch (const QxError&) {
        FUZZ_CHECK(!result || fs.Failed());
        // A failed run leaves the earlier files as they were and no temporary file; only the job's
        // (empty) lock file may have been made.
        auto after = Snapshot(fs);
        if (const auto lock = after.find("job_t.lock"); lock != after.end() && lock->second.empty())
            after.erase(lock);
        if (after != before)
            for (const auto& [name, bytes] : fs.Files())
                std::fprintf(stderr, "after the failure: %s, %zu bytes\n", name.c_str(), bytes->size());
        FUZZ_CHECK(after == before);
    }
    return 0;
}
