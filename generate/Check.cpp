#include "Check.h"

#include "editor/JobNames.h"
#include "generate/OutputFiles.h"
#include "generate/Projection.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

constexpr std::size_t CompareBufferBytes = std::size_t{1} << 16;

} // namespace

TComparingOutput::TComparingOutput(std::unique_ptr<TByteInput> expected, std::filesystem::path name)
    : expected_(std::move(expected)), name_(std::move(name))
{
    if (!expected_)
        difference_ = 0;
    else
        buffer_.resize(CompareBufferBytes);
}

void TComparingOutput::Write(const void* src, std::size_t n)
{
    const auto* bytes = static_cast<const std::uint8_t*>(src);
    std::size_t done = 0;
    while (!difference_ && done < n) {
        const std::size_t part = std::min(n - done, buffer_.size());
        const std::size_t got = expected_->ReadAt(written_ + done, buffer_.data(), part);
        const auto [a, b] = std::mismatch(bytes + done, bytes + done + got, buffer_.data());
        if (a != bytes + done + got || got < part) {
            difference_ = written_ + static_cast<std::uint64_t>(a - bytes);
            shorter_ = a == bytes + done + got;
        }
        done += part;
    }
    written_ += n;
}

void TComparingOutput::Close()
{
    if (!difference_ && expected_->Size() != written_) {
        difference_ = std::min(expected_->Size(), written_);
        shorter_ = expected_->Size() < written_;
        longer_ = !shorter_;
    }
}

std::string DifferenceText(const TOutputDifference& d)
{
    if (d.Missing)
        return "missing";
    std::string text;
    if (d.Font)
        text += "font " + std::to_string(*d.Font);
    if (d.Code)
        text += *d.Code == CodeCount ? ", its end" : ", code " + std::to_string(*d.Code);
    if (d.Bitmap)
        text += "bitmap " + std::to_string(*d.Bitmap);
    const std::string at = (d.FontData ? "word " : "byte ") + std::to_string(d.Offset);
    if (d.Longer)
        return "goes on past its end, at " + at;
    return (d.Shorter ? "ends early, at " : "differs at ") + at + (text.empty() ? "" : " (" + text + ")");
}

namespace {

// The font and code, or the bitmap, whose words in the output `out` hold word `word`.
void LocateWord(const TEditorState& editor, const TQxImage& out, std::uint64_t word, TOutputDifference& d)
{
    const auto w = static_cast<std::int64_t>(word);
    for (int i = 1; i <= FontCount; ++i) {
        if (!editor.FontUsed[i] || w < out.GlyphOffset(i, 0) || w >= out.GlyphOffset(i, CodeCount))
            continue;
        for (int c = 0; c < CodeCount; ++c)
            if (w >= out.GlyphOffset(i, c) && w < out.GlyphOffset(i, c + 1)) {
                d.Font = i;
                d.Code = c;
                return;
            }
    }
    for (int k = 0; k < BitmapCount; ++k)
        if (out.BitmapPresent(k) && w >= out.BitmapOffset(k) && w < out.BitmapOffset(k) + BitmapWords(out, k)) {
            d.Bitmap = k;
            return;
        }
}

// The font record (and glyph offset) or bitmap entry that byte `pos` of a QX image falls in.
void LocateByte(std::uint64_t pos, TOutputDifference& d)
{
    if (pos >= BitmapTableStart && pos < BitmapTableStart + BitmapEntrySize * BitmapCount) {
        d.Bitmap = static_cast<int>((pos - BitmapTableStart) / BitmapEntrySize);
        return;
    }
    if (pos < FontTableStart || pos >= FontTableStart + FontRecordSize * FontCount)
        return;
    const int font = static_cast<int>((pos - FontTableStart) / FontRecordSize) + 1;
    d.Font = font;
    const std::uint64_t field = pos - TQxImage::FontPos(font);
    if (field >= detail::GlyphOffsetsField && field < detail::GlyphOffsetsField + 4 * GlyphOffsetCount)
        d.Code = static_cast<int>((field - detail::GlyphOffsetsField) / 4);
}

// The file at `name`, or none when nothing is there.
std::unique_ptr<TByteInput> OpenIfPresent(TFileSystem& fs, const std::string& name)
{
    if (fs.Kind(name) == TFileKind::Missing)
        return nullptr;
    return fs.OpenRead(name);
}

} // namespace

TCheckResult CheckOutputs(const TEditorState& editor, const TProjection& projection, const TProgress& progress,
                          TFileSystem& fs, const TOutputOptions& options)
{
    if (editor.QxFileName.empty())
        throw QxError("nothing to check: import a QX file first");
    const std::string fntOutName = FntOutName(editor.FntFileName, options.OutputDir);
    const std::string qxOutName = QxOutName(editor.QxFileName, options.OutputDir);

    auto input = fs.OpenRead(editor.FntFileName);
    TFntReader in(*input);
    CheckGenerate(editor, in.SizeWords(), projection); // a job Generate refuses has no current outputs

    const auto interrupts = fs.CatchInterrupts();
    const TStopCheck stopIfAsked = RunStopCheck(*interrupts, options, qxOutName);
    const auto lock = WaitForLock([&] { return fs.LockIfPresent(JobLockFile(qxOutName)); }, options, stopIfAsked);

    TCheckResult check;
    TComparingOutput fnt(OpenIfPresent(fs, fntOutName), fntOutName);
    {
        TFntWriter out(fnt);
        in.SetStopCheck(stopIfAsked);
        out.SetStopCheck(stopIfAsked);
        check.Made = GeneratePass(editor, projection, in, out, progress);
        stopIfAsked();
        out.Finish();
    }
    check.Made.FntOutName = fntOutName;
    check.Made.QxOutName = qxOutName;
    if (const auto at = fnt.FirstDifference()) {
        TOutputDifference d;
        d.File = fntOutName;
        d.Missing = fnt.ExpectedMissing();
        d.Offset = *at / WordBytes;
        d.Shorter = fnt.ExpectedShorter();
        d.Longer = fnt.ExpectedLonger();
        if (!d.Missing)
            LocateWord(editor, check.Made.OutImage, d.Offset, d);
        check.Difference = d;
        return check;
    }
    TComparingOutput qx(OpenIfPresent(fs, qxOutName), qxOutName);
    qx.Write(check.Made.OutImage.Raw().data(), QxImageSize);
    qx.Close();
    if (const auto at = qx.FirstDifference()) {
        TOutputDifference d;
        d.File = qxOutName;
        d.FontData = false;
        d.Missing = qx.ExpectedMissing();
        d.Offset = *at;
        d.Shorter = qx.ExpectedShorter();
        d.Longer = qx.ExpectedLonger();
        if (!d.Missing)
            LocateByte(d.Offset, d);
        check.Difference = d;
    }
    return check;
}

} // namespace qx
