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
        // A whole block at memcmp's speed; the byte where they part is looked for only in a block that
        // differs.
        if (got < part || std::memcmp(bytes + done, buffer_.data(), got) != 0) {
            const auto* a = std::mismatch(bytes + done, bytes + done + got, buffer_.data()).first;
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

// The output at `name`, or none when it is missing in any form: nothing there, a link that leads nowhere,
// a folder in its path that is not there (or not a folder).
std::unique_ptr<TByteInput> OpenIfPresent(TFileSystem& fs, const std::string& name)
{
    if (fs.Kind(name) == TFileKind::Missing)
        return nullptr;
    try {
        return fs.OpenRead(name);
    } catch (const QxError& e) {
        const auto cond = e.Code().default_error_condition();
        if (cond == std::errc::no_such_file_or_directory || cond == std::errc::not_a_directory)
            return nullptr;
        throw;
    }
}

// The pair on disk as a check opened it, and what each file was when opened.
struct TPairOnDisk {
    std::string FntName, QxName;
    std::unique_ptr<TByteInput> Fnt;
    std::unique_ptr<TByteInput> Qx;
    std::optional<TFileIdentity> FntWas; // none: missing, or the file system cannot tell
    std::optional<TFileIdentity> QxWas;
};

TPairOnDisk OpenPair(TFileSystem& fs, const std::string& fntOutName, const std::string& qxOutName)
{
    TPairOnDisk pair;
    pair.FntName = fntOutName;
    pair.QxName = qxOutName;
    pair.Fnt = OpenIfPresent(fs, fntOutName);
    pair.Qx = OpenIfPresent(fs, qxOutName);
    pair.FntWas = pair.Fnt ? pair.Fnt->Identity() : std::nullopt;
    pair.QxWas = pair.Qx ? pair.Qx->Identity() : std::nullopt;
    return pair;
}

// Whether `name` still holds what it held when opened (`present`: a file of identity `was`, which is none
// where the file system cannot tell; else nothing), as far as the file system can tell.
bool StillAtName(TFileSystem& fs, const std::string& name, bool present, const std::optional<TFileIdentity>& was)
{
    const std::optional<TFileIdentity> now = fs.Identity(name);
    if (!present)
        return !now && !OpenIfPresent(fs, name);
    return !was || !now || *was == *now;
}

// Compares the pair opened with what the pass makes of the font data `in`.
TCheckResult ComparePair(const TEditorState& editor, const TProjection& projection, TFntReader& in, TPairOnDisk pair,
                         const TProgress& progress, const TStopCheck& stopIfAsked)
{
    const std::string& fntOutName = pair.FntName;
    const std::string& qxOutName = pair.QxName;
    TCheckResult check;
    TComparingOutput fnt(std::move(pair.Fnt), fntOutName);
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
    TComparingOutput qx(std::move(pair.Qx), qxOutName);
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

// How often a check reads a pair that changes under it before it gives up.
constexpr int PairReadAttempts = 4;

} // namespace

TCheckResult CheckOutputs(const TEditorState& editor, const TProjection& projection, const TProgress& progress,
                          TFileSystem& fs, const TOutputOptions& options)
{
    if (editor.QxFileName.empty())
        throw QxError("nothing to check: import a QX file first");
    const std::string fntOutName = FntOutName(editor.FntFileName, options.OutputDir);
    const std::string qxOutName = QxOutName(editor.QxFileName, options.OutputDir);
    const std::filesystem::path lockFile = JobLockFile(qxOutName);

    auto input = fs.OpenRead(editor.FntFileName);
    CheckGenerate(editor, TFntReader(*input).SizeWords(), projection); // a job Generate refuses has no current outputs

    const auto interrupts = fs.CatchInterrupts();
    const TStopCheck stopIfAsked = RunStopCheck(*interrupts, options, qxOutName);
    // Shared with other checks, never held with a run that writes: while it is held the pair cannot change.
    // Without it (no lock file, or one this user may not open), the pair is read and then looked at again:
    // a pair that changed meanwhile may be the halves of two runs, and is read again.
    for (int attempt = 1;; ++attempt) {
        const auto lock = WaitForLock([&] { return fs.LockShared(lockFile); }, options, stopIfAsked);
        const bool lockFileMissing = !lock && fs.Kind(lockFile) == TFileKind::Missing;
        TPairOnDisk pair = OpenPair(fs, fntOutName, qxOutName);
        const bool fntPresent = pair.Fnt != nullptr;
        const bool qxPresent = pair.Qx != nullptr;
        const std::optional<TFileIdentity> fntWas = pair.FntWas;
        const std::optional<TFileIdentity> qxWas = pair.QxWas;
        TFntReader in(*input);
        TCheckResult check = ComparePair(editor, projection, in, std::move(pair), progress, stopIfAsked);
        if (lock)
            return check;
        // A run that started meanwhile made the lock file: what it wrote may have been read.
        if (StillAtName(fs, fntOutName, fntPresent, fntWas) && StillAtName(fs, qxOutName, qxPresent, qxWas) &&
            (!lockFileMissing || fs.Kind(lockFile) == TFileKind::Missing))
            return check;
        if (attempt == PairReadAttempts)
            throw QxLockBusy("the pair changed while it was read, " + std::to_string(attempt) +
                                 " times: another program is writing it; nothing is known of it",
                             qxOutName, std::make_error_code(std::errc::resource_unavailable_try_again));
        stopIfAsked();
    }
}

} // namespace qx
