#include "Generate.h"

#include "Glyphs.h"
#include "OutputFiles.h"
#include "editor/Import.h"
#include "editor/JobOnDisk.h"
#include "formats/FontData.h"
#include "formats/QxError.h"

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

namespace qx {

namespace {

QxError BeyondEnd(const std::string& fntFile, const std::string& what, std::int64_t end, std::uint64_t sizeWords)
{
    return QxError(std::string(ReadBeyondEndMessage) + ": " + what + " ends at word " + std::to_string(end) +
                       ", the file holds " + std::to_string(sizeWords) + " words",
                   fntFile);
}

} // namespace

std::optional<QxError> CheckFontLayout(const TEditorState& editor, int font, std::uint64_t fntSizeWords)
{
    const TQxImage& image = editor.QxImage;
    const std::string label = FontLabel(image, font);
    const std::int32_t w = image.RowWords(font);
    if (w <= 0)
        return QxError(label + ": its row width is " + std::to_string(w) + " words; it must be at least 1",
                       editor.QxFileName);
    if (image.GlyphOffset(font, 0) < 0)
        return QxError(label + ": its first glyph offset " + std::to_string(image.GlyphOffset(font, 0)) +
                           " is negative",
                       editor.QxFileName);
    for (int c = 0; c < CodeCount; ++c) {
        const std::int64_t from = image.GlyphOffset(font, c);
        const std::int64_t to = image.GlyphOffset(font, c + 1);
        if (to < from)
            return QxError(label + ": the offset of code " + std::to_string(c + 1) + " (" + std::to_string(to) +
                               ") is below that of code " + std::to_string(c) + " (" + std::to_string(from) + ")",
                           editor.QxFileName);
    }
    const std::int64_t end = image.GlyphOffset(font, CodeCount);
    if (end > static_cast<std::int64_t>(fntSizeWords))
        return BeyondEnd(editor.FntFileName, label, end, fntSizeWords);
    return std::nullopt;
}

namespace {

// A used font's checks: its first fault, if any.
std::optional<QxError> CheckFont(const TEditorState& editor, int i, std::uint64_t fntSizeWords)
{
    if (std::optional<QxError> fault = CheckFontLayout(editor, i, fntSizeWords))
        return fault;
    const TQxImage& image = editor.QxImage;
    const std::int32_t w = image.RowWords(i);
    const TCodeSet keeps = KeptCodes(editor.BigFont[i], editor.Choice[i]);
    for (int c = 0; c < CodeCount; ++c) {
        if (!keeps.test(static_cast<std::size_t>(c)))
            continue;
        const std::int64_t len = std::int64_t{image.GlyphOffset(i, c + 1)} - image.GlyphOffset(i, c);
        if (len % w != 0)
            return QxError(FontLabel(image, i) + ", code " + std::to_string(c) + ": the glyph has " +
                               std::to_string(len) + " words, not a whole number of rows of " + std::to_string(w) +
                               " words",
                           editor.QxFileName);
    }
    return std::nullopt;
}

// A present bitmap's checks.
std::optional<QxError> CheckBitmap(const TEditorState& editor, int k, std::uint64_t fntSizeWords)
{
    const TQxImage& image = editor.QxImage;
    const std::int64_t offset = image.BitmapOffset(k);
    const std::int64_t words = BitmapWords(image, k);
    if (offset < 0)
        return QxError("bitmap entry " + std::to_string(k) + ": its offset " + std::to_string(offset) + " is negative",
                       editor.QxFileName);
    if (offset + words > static_cast<std::int64_t>(fntSizeWords))
        return BeyondEnd(editor.FntFileName, "bitmap entry " + std::to_string(k), offset + words, fntSizeWords);
    return std::nullopt;
}

// The output's length against the image's offsets, on a job whose fonts and bitmaps passed their checks.
std::optional<QxError> CheckOutputLength(const TEditorState& editor, std::int64_t totalWords)
{
    if (totalWords > std::numeric_limits<std::int32_t>::max())
        return QxError("the output would have " + std::to_string(totalWords) +
                           " words, more than the QX image's 32-bit offsets can address",
                       editor.QxFileName);
    return std::nullopt;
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

namespace {

// A caller's projection must be of the job it asks about: a stale one would check the wrong length.
void RequireMatching(const TProjection& projection, const TEditorState& editor)
{
    if (!ProjectionMatches(projection, editor))
        throw std::invalid_argument("the projection is of another job or of other options");
}

} // namespace

std::vector<QxError> FindGenerateProblems(const TEditorState& editor, std::uint64_t fntSizeWords,
                                          const TProjection& projection)
{
    RequireMatching(projection, editor);
    std::vector<QxError> problems;
    auto note = [&](std::optional<QxError> e) {
        if (e)
            problems.push_back(std::move(*e));
    };
    for (int i = 1; i <= FontCount; ++i)
        if (editor.FontUsed[i]) // an unused font's glyphs are never read
            note(CheckFont(editor, i, fntSizeWords));
    for (int k = 0; k < BitmapCount; ++k)
        if (editor.QxImage.BitmapPresent(k))
            note(CheckBitmap(editor, k, fntSizeWords));
    if (problems.empty())
        note(CheckOutputLength(editor, projection.TotalWords));
    return problems;
}

std::vector<QxError> FindGenerateProblems(const TEditorState& editor, const TProjection& projection, TFileSystem& fs)
{
    std::uint64_t sizeWords = 0;
    try {
        sizeWords = fs.OpenRead(editor.FntFileName)->Size() / WordBytes;
    } catch (const QxError& e) {
        return {e};
    }
    return FindGenerateProblems(editor, sizeWords, projection);
}

std::int64_t CheckGenerate(const TEditorState& editor, std::uint64_t fntSizeWords, const TProjection& projection)
{
    std::vector<QxError> problems = FindGenerateProblems(editor, fntSizeWords, projection);
    if (!problems.empty())
        throw problems.front();
    return projection.TotalWords;
}

namespace {

// Called every this many codes of the pass to stop it when asked.
constexpr int StopCheckCodes = 64;

// Where the pass stands: the input as read, the image being rewritten, the row conversion's state, the
// output position in words and the progress counter.
struct TPassState {
    const TQxImage& Input;
    TQxImage& Out;
    TConvState Conv;
    const TProgress& Progress;
    const TStopCheck& Stop; // may be empty
    std::int64_t OutPos = 0;
    int Counter = 0;
    // The last row length a copied glyph wrote, of this font or an earlier one: a used font's row width
    // in the output.
    std::int32_t LastRowWords = 0;
    // What the conversion dropped of the big fonts' glyphs the pass converted.
    // (made only when they are counted).
    std::unique_ptr<TPerFont<TFontLostRows>> LostRows = nullptr;
};

// A big font's kept glyphs are read (and converted); the dropped ones between them are skipped. Reads
// stop at the end of the run of kept glyphs that `code` starts, so that no dropped glyph is read with it.
// (Other fonts' glyphs and the bitmaps are copied without being read: see TFntWriter::CopyFrom.)
void LimitReadsToKeptRun(TFntReader& in, const TQxImage& input, const TCodeSet& keeps, int font, int code)
{
    const auto kept = [&](int c) { return keeps.test(static_cast<std::size_t>(c)); };
    if (code > 0 && kept(code - 1))
        return; // the run started earlier
    int end = code + 1;
    while (end < CodeCount && kept(end))
        ++end;
    in.LimitReadAhead(static_cast<std::uint64_t>(std::max<std::int32_t>(input.GlyphOffset(font, end), 0)));
}

// One font's 256 codes: kept glyphs are copied (a big font's rows converted), the others skipped. Each
// code points at the output position where its glyph would start: a control code of a used font (they
// come first, and are skipped) and every code of an unused font at the font's new start.
void PassFont(const TEditorState& editor, int i, TPassState& pass)
{
    TConvState& cs = pass.Conv;
    const TQxImage& input = pass.Input;
    TQxImage& out = pass.Out;
    const bool used = editor.FontUsed[i];
    const bool big = editor.BigFont[i];
    const TCodeSet keeps = KeptCodes(big, editor.Choice[i]);
    if (TStartByte{editor.FontStart[i]}.Negative())
        out.SetStartClear(i, 0);
    if (used) {
        cs.FntIn->Rewind();
        cs.FntIn->Skip(input.GlyphOffset(i, 0));
    }
    const std::int32_t w = input.RowWords(i);
    for (int c = 0; c < CodeCount; ++c) {
        if (pass.Counter % StopCheckCodes == 0 && pass.Stop)
            pass.Stop();
        if (pass.Progress)
            pass.Progress(pass.Counter);
        ++pass.Counter;
        out.SetGlyphOffset(i, c, static_cast<std::int32_t>(pass.OutPos));
        if (!used)
            continue;
        const std::int64_t len = std::int64_t{input.GlyphOffset(i, c + 1)} - input.GlyphOffset(i, c);
        if (keeps.test(static_cast<std::size_t>(c))) {
            if (big)
                LimitReadsToKeptRun(*cs.FntIn, input, keeps, i, c);
            const TGlyphCopy copied = CopyGlyph(cs, editor, i, len / w);
            pass.OutPos += copied.Words;
            pass.LastRowWords = copied.LastRowWords;
            if (big && pass.LostRows) { // its rows were read: what the conversion dropped of them is known
                TFontLostRows& lost = (*pass.LostRows)[static_cast<std::size_t>(i)];
                lost.Set(c, static_cast<std::int32_t>(copied.LostRows));
            }
        } else {
            SkipGlyph(cs, len); // a control code, or a group the font drops
        }
    }
    out.SetGlyphOffset(i, CodeCount, static_cast<std::int32_t>(pass.OutPos));
    if (used)
        out.SetRowWords(i, pass.LastRowWords);
}

// The present bitmaps, copied as they are behind the fonts, in entry order.
void PassBitmaps(TFntReader& in, TFntWriter& writer, TPassState& pass)
{
    TQxImage& out = pass.Out;
    for (int k = 0; k < BitmapCount; ++k) {
        in.Rewind();
        if (!out.BitmapPresent(k))
            continue;
        const std::int64_t size = BitmapWords(out, k);
        const std::int64_t old = out.BitmapOffset(k);
        out.SetBitmapOffset(k, static_cast<std::int32_t>(pass.OutPos));
        pass.OutPos += size;
        in.Skip(old);
        writer.CopyFrom(in, size);
    }
}

// What the pass calls as it goes, and whether it counts the rows that lose bits.
struct TPassCalls {
    const TProgress& Progress;
    const TStopCheck& Stop; // may be empty
    bool CountLostRows = false;
};

// The pass on a job that CheckGenerate has accepted, into `result`. The stop check (if any) is called
// every StopCheckCodes codes, before the progress.
void RunCheckedPass(const TEditorState& editor, TProjection&& projection, TFntReader& in, TFntWriter& out,
                    const TPassCalls& calls, TGenerateResult& result)
{
    const TProgress& progress = calls.Progress;
    const TStopCheck& stop = calls.Stop;
    const bool countLostRows = calls.CountLostRows;
    const TQxImage& input = editor.QxImage;
    result.Projection = std::move(projection);
    result.OutImage = input;

    TPassState pass{input, result.OutImage, {}, progress, stop};
    pass.Conv.FntIn = &in;
    pass.Conv.FntOut = &out;
    pass.Conv.CountLostRows = countLostRows;
    if (countLostRows)
        pass.LostRows = std::make_unique<TPerFont<TFontLostRows>>();
    for (int i = 1; i <= FontCount; ++i)
        PassFont(editor, i, pass);
    PassBitmaps(in, out, pass);
    result.OutWords = static_cast<std::uint64_t>(pass.OutPos);
    if (countLostRows)
        SetLostRows(result.Projection, *pass.LostRows);
}

} // namespace

TGenerateResult GeneratePass(const TEditorState& editor, TProjection projection, TFntReader& in, TFntWriter& out,
                             const TProgress& progress, bool countLostRows)
{
    CheckGenerate(editor, in.SizeWords(), projection);
    TGenerateResult result;
    const TStopCheck noStop;
    RunCheckedPass(editor, std::move(projection), in, out, TPassCalls{progress, noStop, countLostRows}, result);
    return result;
}

std::vector<TWrittenFile> WrittenFiles(const TGenerateResult& result)
{
    if (result.FntOutName.empty())
        return {};
    std::vector<TWrittenFile> files{{result.FntOutName, result.OutWords * WordBytes}, {result.QxOutName, QxImageSize}};
    if (!result.CompanionName.empty())
        files.push_back({result.CompanionName, result.CompanionBytes});
    return files;
}

namespace {

// A companion there already that no one may write (mode 0444) was made so to keep it as it is: it is
// not replaced behind its owner's back.
void CheckCompanionWritable(TFileSystem& fs, const std::filesystem::path& target)
{
    if (const auto attributes = fs.Attributes(target); attributes && (attributes->Mode & 0222) == 0)
        throw QxError("read-only (no one may write it), so it is not replaced; make it writable (chmod u+w) or "
                      "save to another file",
                      target, std::make_error_code(std::errc::permission_denied));
}

// The file a companion is written to (a link at its name followed), checked with the outputs' names.
std::optional<std::filesystem::path> CompanionTarget(TFileSystem& fs, const TOutputOptions& options)
{
    if (!options.Companion)
        return std::nullopt;
    const std::filesystem::path& file = options.Companion->File;
    std::filesystem::path target = fs.FileBehindLinks(file);
    // A link that leads somewhere no name shows (a pipe's, as /dev/fd has them) is no file to replace.
    if (fs.Kind(target) == TFileKind::Missing && fs.Identity(file))
        throw QxError(PathText(file) + " is not a regular file", file,
                      std::make_error_code(std::errc::invalid_argument));
    fs.CheckOutputName(target);
    CheckCompanionWritable(fs, target);
    return target;
}

void AddNotes(std::vector<std::string>& notes, std::vector<std::string> more)
{
    for (std::string& note : more)
        notes.push_back(std::move(note));
}

// The new files keep what the user set on the files they replace, before a byte is written; the
// companion, small, is then written and flushed at once, so that nothing is left to fail but its rename.
void PrepareNewFiles(TFileSystem& fs, TOutputRun& run, const TOutputOptions& options, std::vector<std::string>& notes)
{
    for (TTempOutput* temp : {&run.Fnt(), &run.Qx(), run.Companion()})
        if (temp != nullptr)
            if (const auto attributes = fs.Attributes(temp->Target()))
                AddNotes(notes, temp->Output().SetAttributes(*attributes));
    if (TTempOutput* temp = run.Companion()) {
        temp->Output().Write(options.Companion->Bytes.data(), options.Companion->Bytes.size());
        temp->Close();
    }
}

// The error a failed run gives the user. The checks before the pass found every read within the font
// data file: a read past its end means it shrank under the run, which is said as such. A run's own
// file's name means nothing to the user: the output it stands for is named.
// Returns when the error is fine as it is (the caller then throws it again).
void ThrowForUser(const QxError& e, const TEditorState& editor, const std::vector<std::filesystem::path>& targets)
{
    if (e.what() == std::string_view(ReadBeyondEndMessage) && e.File() == editor.FntFileName)
        throw QxChangedOnDisk(ChangedWhileReadMessage, editor.FntFileName);
    for (const std::filesystem::path& target : targets)
        if (IsRunFileOf(PathText(e.File().filename()), target))
            throw e.WithFile(target);
}

} // namespace

TStopCheck RunStopCheck(const TInterruptScope& interrupts, const TOutputOptions& options, std::filesystem::path file)
{
    return [&interrupts, stop = options.Stop, file = std::move(file)] {
        if (interrupts.Pending() != 0)
            throw QxError("Interrupted", file, std::make_error_code(std::errc::interrupted));
        if (stop && stop->Requested())
            throw QxError("Cancelled", file, std::make_error_code(std::errc::operation_canceled));
    };
}

std::unique_ptr<TFileLock> WaitForLock(const std::function<std::unique_ptr<TFileLock>()>& take,
                                       const TOutputOptions& options, const TStopCheck& stop)
{
    for (bool waiting = false;; waiting = true) {
        try {
            return take();
        } catch (const QxLockBusy&) {
            if (!options.Wait)
                throw;
        }
        if (!waiting && options.OnWaiting)
            options.OnWaiting();
        std::this_thread::sleep_for(std::chrono::milliseconds(LockRetryMilliseconds));
        stop();
    }
}

TGenerateResult Generate(const TEditorState& editor, TProjection projection, const TProgress& progress, TFileSystem& fs,
                         bool dryRun, const TOutputOptions& options)
{
    if (editor.QxFileName.empty())
        throw QxError("nothing to generate: import a QX file first");
    const std::string fntOutName = FntOutName(editor.FntFileName, options.OutputDir);
    const std::string qxOutName = QxOutName(editor.QxFileName, options.OutputDir);

    auto input = fs.OpenRead(editor.FntFileName);
    TFntReader in(*input);

    if (dryRun) {
        TDiscardOutput discard;
        TFntWriter out(discard);
        return GeneratePass(editor, std::move(projection), in, out, progress, options.CountLostRows);
    }

    CheckGenerate(editor, in.SizeWords(), projection); // before any file is created
    // The job is the one imported: the QX file the same, the font data file opened the same file.
    CheckQxOnDisk(editor, fs);
    const std::optional<TFileIdentity> fntIdentity = CheckFntOpened(editor, fs, *input);
    fs.CheckOutputName(fntOutName);
    fs.CheckOutputName(qxOutName);
    const std::optional<std::filesystem::path> companion = CompanionTarget(fs, options);

    const auto interrupts = fs.CatchInterrupts();
    const TStopCheck stopIfAsked = RunStopCheck(*interrupts, options, qxOutName);
    const auto lock = WaitForLock([&] { return fs.Lock(JobLockFile(qxOutName), false, {}); }, options, stopIfAsked);
    const auto companionLock =
        companion ? WaitForLock([&] { return fs.Lock(CompanionLockFile(*companion), false, {}); }, options, stopIfAsked)
                  : std::unique_ptr<TFileLock>();

    TGenerateResult result;
    std::vector<std::string> notes;
    try {
        lock->CheckStillInPlace();
        notes = RecoverOutputs(fs, fntOutName, qxOutName, options.Sync);
        if (companion) {
            companionLock->CheckStillInPlace();
            AddNotes(notes, RecoverCompanion(fs, *companion, options.Sync));
        }
        TOutputRun run(fs, fntOutName, qxOutName, options.Sync, companion);
        PrepareNewFiles(fs, run, options, notes);

        TFntWriter out(run.Fnt().Output());
        // Within a glyph or a bitmap, however large, the reads and writes ask at bounded intervals.
        in.SetStopCheck(stopIfAsked);
        out.SetStopCheck(stopIfAsked);
        RunCheckedPass(editor, std::move(projection), in, out, TPassCalls{progress, stopIfAsked, options.CountLostRows},
                       result);
        stopIfAsked();
        out.Finish();
        run.Qx().Output().Write(result.OutImage.Raw().data(), QxImageSize);
        run.Qx().Close();
        // The outputs come from the font data file as it was opened, or the run fails.
        CheckSameFile(fs, editor.FntFileName, fntIdentity, ChangedWhileReadMessage);
        // The last point where a signal stops the run; from here on the swap finishes or is undone,
        // and the signal is raised again when it is over.
        stopIfAsked();
        lock->CheckStillInPlace();
        if (companionLock)
            companionLock->CheckStillInPlace();
        const auto stopping = [&] { return interrupts->Pending() != 0 || (options.Stop && options.Stop->Requested()); };
        AddNotes(notes, ReplaceOutputs(fs, run, options.Sync, stopping));
    } catch (const QxError& e) {
        ThrowForUser(e, editor, {fntOutName, qxOutName, companion.value_or(fntOutName)});
        throw;
    }
    result.Notes = std::move(notes);
    result.FntOutName = fntOutName;
    result.QxOutName = qxOutName;
    result.CompanionName = companion ? PathText(*companion) : std::string();
    result.CompanionBytes = companion ? options.Companion->Bytes.size() : 0;
    return result;
}

std::pair<std::filesystem::path, std::vector<std::string>> WriteCompanion(TFileSystem& fs, const TCompanionFile& file,
                                                                          const TOutputOptions& options)
{
    const std::filesystem::path target = fs.FileBehindLinks(file.File);
    fs.CheckOutputName(target);
    CheckCompanionWritable(fs, target);
    const auto interrupts = fs.CatchInterrupts();
    const TStopCheck stopIfAsked = RunStopCheck(*interrupts, options, target);
    const auto lock = WaitForLock([&] { return fs.Lock(CompanionLockFile(target), false, {}); }, options, stopIfAsked);
    try {
        lock->CheckStillInPlace();
        std::vector<std::string> notes = RecoverCompanion(fs, target, options.Sync);
        TTempOutput temp(fs, target, options.Sync);
        if (const auto attributes = fs.Attributes(target))
            for (std::string& note : temp.Output().SetAttributes(*attributes))
                notes.push_back(std::move(note));
        temp.Output().Write(file.Bytes.data(), file.Bytes.size());
        temp.Close();
        stopIfAsked();
        lock->CheckStillInPlace();
        fs.Rename(temp.Path(), target);
        temp.Release();
        if (options.Sync)
            fs.SyncDirectory(target.has_parent_path() ? target.parent_path() : std::filesystem::path("."));
        return {target, std::move(notes)};
    } catch (const QxError& e) {
        if (IsRunFileOf(PathText(e.File().filename()), target))
            throw e.WithFile(target);
        throw;
    }
}

} // namespace qx
