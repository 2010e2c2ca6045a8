#include "Generate.h"

#include "Glyphs.h"
#include "OutputFiles.h"
#include "editor/Import.h"
#include "formats/QxError.h"

#include <limits>

namespace qx {

namespace {

constexpr int CodeCount = 256;

// The row conversion's start column and skip count for a font's start byte.
void RowPlacement(std::uint8_t start, std::uint8_t& startCol, std::uint8_t& skipCount)
{
    startCol = IsNegativeStart(start) ? 0 : start;
    skipCount = IsNegativeStart(start) ? static_cast<std::uint8_t>(256 - start) : 0;
}

[[noreturn]] void ThrowBeyondEnd(const std::string& fntFile, const std::string& what, std::int64_t end,
                                 std::uint64_t sizeWords)
{
    throw QxError(std::string(ReadBeyondEndMessage) + ": " + what + " ends at word " + std::to_string(end) +
                      ", the file holds " + std::to_string(sizeWords) + " words",
                  fntFile);
}

// A file-less output for dry runs: it only counts.
class TDiscardOutput final : public TByteOutput {
public:
    void Write(const void*, std::size_t) override {}
    void Close() override {}
    const std::filesystem::path& Name() const override { return name_; }

private:
    std::filesystem::path name_ = "(dry run)";
};

} // namespace

TCharClass CharClass(int code)
{
    if (code < 32)
        return TCharClass::Control;
    if (code >= 48 && code <= 57)
        return TCharClass::Digit;
    if (code >= 65 && code <= 90)
        return TCharClass::Upper;
    if (code >= 97 && code <= 122)
        return TCharClass::Lower;
    if (code >= 127)
        return TCharClass::Special;
    return TCharClass::Always;
}

bool KeepsCode(bool big, const TFontOptions& options, int code)
{
    switch (CharClass(code)) {
    case TCharClass::Control: return false;
    case TCharClass::Always: return true;
    case TCharClass::Digit: return !big || options.IncNumbers;
    case TCharClass::Upper: return !big || options.IncUpper;
    case TCharClass::Lower: return !big || options.IncLower;
    case TCharClass::Special: return !big || options.IncSpecial;
    }
    return false;
}

TMemoryUsage MemoryUsage(std::uint64_t outWords)
{
    TMemoryUsage m;
    m.Bytes = outWords * 4;
    m.Fits = m.Bytes <= MemoryCapacity;
    m.Percent = m.Fits ? static_cast<int>(m.Bytes * 100 / MemoryCapacity) : 100;
    return m;
}

std::int64_t CheckGenerate(const TEditorState& editor, std::uint64_t fntSizeWords)
{
    const TQxImage& image = editor.QxImage;
    const std::string& fnt = editor.FntFileName;
    const auto size = static_cast<std::int64_t>(fntSizeWords);
    std::int64_t total = 0;

    for (int i = 1; i <= FontCount; ++i) {
        if (!editor.FontUsed[i])
            continue; // an unused font's glyphs are never read
        const std::string label = FontLabel(image, i);
        const std::int32_t w = image.RowWords(i);
        if (w <= 0)
            throw QxError(label + ": its row width is " + std::to_string(w) + " words; it must be at least 1",
                          editor.QxFileName);
        if (image.GlyphOffset(i, 0) < 0)
            throw QxError(label + ": its first glyph offset " + std::to_string(image.GlyphOffset(i, 0)) +
                              " is negative",
                          editor.QxFileName);
        for (int c = 0; c < CodeCount; ++c) {
            const std::int64_t from = image.GlyphOffset(i, c);
            const std::int64_t to = image.GlyphOffset(i, c + 1);
            if (to < from)
                throw QxError(label + ": the offset of code " + std::to_string(c + 1) + " (" + std::to_string(to) +
                                  ") is below that of code " + std::to_string(c) + " (" + std::to_string(from) + ")",
                              editor.QxFileName);
        }
        const std::int64_t end = image.GlyphOffset(i, CodeCount);
        if (end > size)
            ThrowBeyondEnd(fnt, label, end, fntSizeWords);

        // Every glyph now lies within the file, so a font with a row to copy is no wider than the file.
        // The converted row length takes time in proportion to the width: it is worked out only then.
        std::int64_t rowOut = -1;
        for (int c = 0; c < CodeCount; ++c) {
            if (!KeepsCode(editor.BigFont[i], editor.FontOptions[i], c))
                continue;
            const std::int64_t len = std::int64_t{image.GlyphOffset(i, c + 1)} - image.GlyphOffset(i, c);
            if (len % w != 0)
                throw QxError(label + ", code " + std::to_string(c) + ": the glyph has " + std::to_string(len) +
                                  " words, not a whole number of rows of " + std::to_string(w) + " words",
                              editor.QxFileName);
            if (len == 0)
                continue;
            if (rowOut < 0) {
                std::uint8_t startCol = 0;
                std::uint8_t skipCount = 0;
                RowPlacement(editor.FontStart[i], startCol, skipCount);
                rowOut = editor.BigFont[i] ? ConvertedRowWords(w, startCol, skipCount) : w;
            }
            total += len / w * rowOut;
        }
    }

    for (int k = 0; k < BitmapCount; ++k) {
        if (!image.BitmapPresent(k))
            continue;
        const std::int64_t offset = image.BitmapOffset(k);
        const std::int64_t words = std::int64_t{image.BitmapA(k)} * image.BitmapB(k);
        if (offset < 0)
            throw QxError("bitmap entry " + std::to_string(k) + ": its offset " + std::to_string(offset) +
                              " is negative",
                          editor.QxFileName);
        if (offset + words > size)
            ThrowBeyondEnd(fnt, "bitmap entry " + std::to_string(k), offset + words, fntSizeWords);
        total += words;
    }

    if (total > std::numeric_limits<std::int32_t>::max())
        throw QxError("the output would have " + std::to_string(total) +
                          " words, more than the QX image's 32-bit offsets can address",
                      editor.QxFileName);
    return total;
}

namespace {

// A big font's kept glyphs are read (and converted); the dropped ones between them are skipped. Reads
// stop at the end of the run of kept glyphs that `code` starts, so that no dropped glyph is read with it.
// (Other fonts' glyphs and the bitmaps are copied without being read: see TFntWriter::CopyFrom.)
void LimitReadsToKeptRun(TFntReader& in, const TQxImage& input, const TFontOptions& options, int font, int code)
{
    const auto kept = [&](int c) { return CharClass(c) != TCharClass::Control && KeepsCode(true, options, c); };
    if (code > 0 && kept(code - 1))
        return; // the run started earlier
    int end = code + 1;
    while (end < CodeCount && kept(end))
        ++end;
    in.LimitReadAhead(static_cast<std::uint64_t>(std::max<std::int32_t>(input.GlyphOffset(font, end), 0)));
}

// The pass on a job that CheckGenerate has accepted.
TGenerateResult RunCheckedPass(TEditorState& editor, TFntReader& in, TFntWriter& out, const TProgress& progress)
{
    const TQxImage input = editor.QxImage; // offsets and widths as read, whatever the pass changes
    TGenerateResult result;
    TQxImage& outImage = result.OutImage;
    outImage = input;

    TConvState& cs = editor.ConvState;
    cs.FntIn = &in;
    cs.FntOut = &out;
    struct TDetach {
        TConvState& cs;
        ~TDetach() { cs.FntIn = nullptr, cs.FntOut = nullptr; }
    } detach{cs};

    std::int64_t outPos = 0;
    int counter = 0;
    for (int i = 1; i <= FontCount; ++i) {
        const bool used = editor.FontUsed[i];
        const bool big = editor.BigFont[i];
        const TFontOptions& options = editor.FontOptions[i];
        if (IsNegativeStart(editor.FontStart[i]))
            outImage.SetStartClear(i, 0);
        if (used) {
            in.Rewind();
            in.Skip(input.GlyphOffset(i, 0));
        }
        const std::int32_t w = input.RowWords(i);
        for (int c = 0; c < CodeCount; ++c) {
            if (progress)
                progress(counter);
            ++counter;
            const std::int64_t len = std::int64_t{input.GlyphOffset(i, c + 1)} - input.GlyphOffset(i, c);
            // Every code first points at the font's new start; codes that are kept or dropped in place
            // move to the current position below.
            if (c == 0)
                outImage.SetGlyphOffset(i, 0, static_cast<std::int32_t>(outPos));
            else
                outImage.SetGlyphOffset(i, c, outImage.GlyphOffset(i, 0));
            if (!used)
                continue;
            if (CharClass(c) == TCharClass::Control) {
                SkipGlyph(cs, len);
            } else if (KeepsCode(big, options, c)) {
                if (big)
                    LimitReadsToKeptRun(in, input, options, i, c);
                CopyGlyph(editor, i, len / w);
                outImage.SetGlyphOffset(i, c, static_cast<std::int32_t>(outPos));
                outPos += cs.WordsWritten;
            } else {
                outImage.SetGlyphOffset(i, c, static_cast<std::int32_t>(outPos));
                SkipGlyph(cs, len);
            }
        }
        outImage.SetGlyphOffset(i, CodeCount, static_cast<std::int32_t>(outPos));
        if (used)
            outImage.SetRowWords(i, cs.OutRowWords);

        TFontReport report;
        report.Font = i;
        report.Name = Latin1ToUtf8(input.FontName(i));
        report.Used = used;
        report.Big = big;
        report.Options = options;
        report.WordsBefore = used ? std::int64_t{input.GlyphOffset(i, CodeCount)} - input.GlyphOffset(i, 0) : 0;
        report.WordsAfter = std::int64_t{outImage.GlyphOffset(i, CodeCount)} - outImage.GlyphOffset(i, 0);
        result.Fonts.push_back(report);
    }

    // The bitmaps follow the fonts, in entry order.
    for (int k = 0; k < BitmapCount; ++k) {
        in.Rewind();
        if (!outImage.BitmapPresent(k))
            continue;
        const std::int64_t size = std::int64_t{outImage.BitmapA(k)} * outImage.BitmapB(k);
        const std::int64_t old = outImage.BitmapOffset(k);
        outImage.SetBitmapOffset(k, static_cast<std::int32_t>(outPos));
        outPos += size;
        in.Skip(old);
        out.CopyFrom(in, size);
    }

    result.OutWords = static_cast<std::uint64_t>(outPos);
    result.Memory = MemoryUsage(result.OutWords);
    return result;
}

} // namespace

TGenerateResult GeneratePass(TEditorState& editor, TFntReader& in, TFntWriter& out, const TProgress& progress)
{
    CheckGenerate(editor, in.SizeWords());
    return RunCheckedPass(editor, in, out, progress);
}

std::string LockFileName(const std::string& qxOutName)
{
    // "_t.qx" loses its "qx".
    return qxOutName.substr(0, qxOutName.size() - 2) + "lock";
}

TGenerateResult Generate(TEditorState& editor, const TProgress& progress, TFileSystem& fs, bool dryRun,
                         const TOutputOptions& options)
{
    if (editor.QxFileName.empty())
        throw QxError("nothing to generate: import a QX file first");
    const std::string fntOutName = FntOutName(editor.FntFileName);
    const std::string qxOutName = QxOutName(editor.QxFileName);

    auto input = fs.OpenRead(editor.FntFileName);
    TFntReader in(*input);

    if (dryRun) {
        TDiscardOutput discard;
        TFntWriter out(discard);
        return GeneratePass(editor, in, out, progress);
    }

    CheckGenerate(editor, in.SizeWords()); // before any file is created
    fs.CheckOutputName(fntOutName);
    fs.CheckOutputName(qxOutName);

    // Waiting for the lock is not yet interruptible work: a signal there ends the process as usual.
    const auto lock = fs.Lock(LockFileName(qxOutName), options.Wait, options.OnWaiting);
    const auto interrupts = fs.CatchInterrupts();
    const auto stopIfInterrupted = [&] {
        if (interrupts->Pending() != 0)
            throw QxError("Interrupted", qxOutName, std::make_error_code(std::errc::interrupted));
    };

    TGenerateResult result;
    try {
        RecoverOutputs(fs, fntOutName, qxOutName, options.Sync);
        // The QX temporary goes first when they are removed (it is declared last).
        TTempOutput fntTemp(fs, fntOutName, options.Sync);
        TTempOutput qxTemp(fs, qxOutName, options.Sync);
        // The outputs keep what the user set on the files they replace, before a byte is written.
        for (TTempOutput* temp : {&fntTemp, &qxTemp})
            if (const auto attributes = fs.Attributes(temp->Target()))
                temp->Output().SetAttributes(*attributes);

        TFntWriter out(fntTemp.Output());
        const TProgress watched = [&](int step) {
            if (step % 64 == 0)
                stopIfInterrupted();
            if (progress)
                progress(step);
        };
        result = RunCheckedPass(editor, in, out, watched);
        stopIfInterrupted();
        out.Finish();
        qxTemp.Output().Write(result.OutImage.Raw().data(), QxImageSize);
        qxTemp.Close();
        // The last point where a signal stops the run; from here on the swap finishes or is undone,
        // and the signal is raised again when it is over.
        stopIfInterrupted();
        ReplaceOutputs(fs, fntTemp, qxTemp, options.Sync);
    } catch (const QxError& e) {
        // A temporary file's name means nothing to the user: name the output it stands for.
        for (const std::string& target : {fntOutName, qxOutName})
            if (e.File().string().rfind(target + ".", 0) == 0)
                throw QxError(e.what(), target, e.Code());
        throw;
    }
    result.FntOutName = fntOutName;
    result.QxOutName = qxOutName;
    return result;
}

} // namespace qx
