#pragma once

#include "editor/EditorState.h"
#include "formats/FileSystem.h"
#include "formats/FontData.h"
#include "formats/QxError.h"
#include "generate/Projection.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace qx {

// Characters the pass walks through: 16 fonts of 256 codes. The progress runs 0..ProgressSteps - 1.
inline constexpr int ProgressSteps = FontCount * 256;

struct TGenerateResult {
    TQxImage OutImage;
    std::uint64_t OutWords = 0; // what the pass wrote; the projection's TotalWords
    // Every font's size, the total and the memory usage; its character model knows what the conversion
    // dropped of the glyphs the pass converted.
    TProjection Projection;
    std::string FntOutName; // empty when nothing was written to a file
    std::string QxOutName;
    std::string CompanionName; // the companion written with the pair (TOutputOptions::Companion), if any
    std::uint64_t CompanionBytes = 0;
    // What the user should know though the run succeeded: files beside the outputs left alone, attributes
    // of the earlier outputs the file system would not carry over. File names escaped for a terminal.
    std::vector<std::string> Notes;
};

// A file a run wrote, and its size in bytes.
struct TWrittenFile {
    std::string Name;
    std::uint64_t Bytes = 0;
};
// The files of a run that wrote its outputs: the font data, then the QX file, then its companion.
std::vector<TWrittenFile> WrittenFiles(const TGenerateResult& result);

// Called once per character with the progress position (0..ProgressSteps - 1).
using TProgress = std::function<void(int)>;

// Checks, before anything is written, that the job can be done with a font data file of `fntSizeWords`
// whole words: used fonts have a positive row width, offsets that neither are negative nor decrease, and
// glyphs to copy that are whole rows; no font or bitmap reaches past the file; present bitmaps have
// non-negative offsets; the output fits the image's 32-bit offsets. Returns every fault found, in order
// (the first of each font and bitmap), each a QxError naming its file; none when the job can be done.
//
// Each of these takes the projection of the job with its current options (ProjectOutput), which the
// caller has already shown the user. A projection of another job or of other options is refused
// (std::invalid_argument).
std::vector<QxError> FindGenerateProblems(const TEditorState& editor, std::uint64_t fntSizeWords,
                                          const TProjection& projection);
// The same, against the job's font data file as it is now; a file that cannot be opened is the one fault.
std::vector<QxError> FindGenerateProblems(const TEditorState& editor, const TProjection& projection,
                                          TFileSystem& fs = RealFileSystem());

// Of those checks, the ones of a used font's layout in the font data file (its row width and its glyph
// offsets against the file's `fntSizeWords` words): its first fault, if any. A read of the font's glyphs
// reaches its last code exactly when there is none.
std::optional<QxError> CheckFontLayout(const TEditorState& editor, int font, std::uint64_t fntSizeWords);

// The same checks, throwing the first fault. Returns the output length in words.
std::int64_t CheckGenerate(const TEditorState& editor, std::uint64_t fntSizeWords, const TProjection& projection);

// The pass itself, on streams: checks, then writes the compacted font data to `out` (not finished) and
// returns the rewritten image. Nothing is written when a check fails. With `countLostRows`, the result's
// projection also says, for every glyph of a big font the pass converts, how many of its rows hold a set
// bit the conversion drops (counted as the rows go through; a few percent more work on big fonts).
TGenerateResult GeneratePass(const TEditorState& editor, TProjection projection, TFntReader& in, TFntWriter& out,
                             const TProgress& progress = {}, bool countLostRows = false);

// A request to stop a run, made from another thread (a window's Cancel). The run stops as it does on an
// interrupting signal, and fails with QxError "Cancelled" (code operation_canceled).
class TStopRequest {
public:
    void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
    bool Requested() const noexcept { return requested_.load(std::memory_order_relaxed); }

private:
    std::atomic<bool> requested_{false};
};

// While waiting for another run's lock, the run tries it again this often, and sees a stop this soon.
inline constexpr int LockRetryMilliseconds = 20;

// A file written with the pair or alone, under its own lock (CompanionLockFile): a job file.
struct TCompanionFile {
    std::filesystem::path File; // a link is written through: its target is the file written
    std::string Bytes;
};

// How the job on files treats its outputs.
struct TOutputOptions {
    // Flush both files and their directory to the storage device before and after they are put in
    // place. Without, a power cut may leave the outputs empty or missing: for throwaway outputs only.
    bool Sync = true;
    // When another run on the same job holds its lock: wait for it (calling OnWaiting once), or fail at
    // once with QxLockBusy.
    bool Wait = true;
    std::function<void()> OnWaiting;
    // Checked, with the interrupting signals, while waiting for the lock and all through the pass: a
    // request stops the run within a bounded amount of work (see TStopCheck). None: only signals stop it.
    const TStopRequest* Stop = nullptr;
    // The folder the outputs (and the job's lock, beside them) go into; empty: beside the input.
    std::string OutputDir = {};
    // A file to write with the pair (qxfont's --save-job: the job file): its name is checked with the
    // outputs' before anything is written, its new file made and flushed with theirs, and it goes in
    // under its lock (taken after the job's) right after the pair, before either lock is let go; a failure
    // there puts the earlier pair back. Its leftovers are cleaned up as the pair's are.
    std::optional<TCompanionFile> Companion = {};
    // Count in the pass the kept rows whose set bits the conversion drops (see GeneratePass).
    bool CountLostRows = false;
};

// What stops a run on `file`: an interrupting signal that `interrupts` caught ("Interrupted") or the
// options' stop request ("Cancelled"), each a QxError naming the file.
TStopCheck RunStopCheck(const TInterruptScope& interrupts, const TOutputOptions& options, std::filesystem::path file);
// A lock of the job's, from `take` (which throws QxLockBusy while another run holds it). While it is held
// elsewhere: with options.Wait, OnWaiting once, then a fresh try every LockRetryMilliseconds, `stop`
// called before each; without, QxLockBusy at once.
std::unique_ptr<TFileLock> WaitForLock(const std::function<std::unique_ptr<TFileLock>()>& take,
                                       const TOutputOptions& options, const TStopCheck& stop);

// The whole job on files: <name>_t.fnt and <name>_t.qx beside the input. The job must still be the one
// imported (CheckJobOnDisk), and the font data file must keep its identity until the outputs are
// complete: else the run fails with QxChangedOnDisk. Runs on the same job take turns on the job's lock
// file. Each run first cleans up what a killed run on the job left, then writes both outputs to temporary
// files and puts them in place only when both are complete, in an order that never shows files of two
// runs under the two names (see ReplaceOutputs). On any failure no output file changes and no temporary
// file is left; an interrupting signal (SIGINT, SIGTERM, SIGHUP) stops the run the same way, after which
// the signal is raised again; a stop request too ("Cancelled"). With dryRun, everything is computed,
// nothing is written and no lock is taken.
TGenerateResult Generate(const TEditorState& editor, TProjection projection, const TProgress& progress = {},
                         TFileSystem& fs = RealFileSystem(), bool dryRun = false, const TOutputOptions& options = {});

// Writes a companion alone (a job file saved without a run): under its lock (waiting as `options` say),
// after cleaning up what a killed writer left, through a new file flushed and renamed over it. Returns
// the file written (a link's target) and notes. Throws QxError, the earlier file untouched.
std::pair<std::filesystem::path, std::vector<std::string>> WriteCompanion(TFileSystem& fs, const TCompanionFile& file,
                                                                          const TOutputOptions& options);

} // namespace qx
