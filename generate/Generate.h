#pragma once

#include "editor/EditorState.h"
#include "formats/FileSystem.h"
#include "formats/FontData.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qx {

// The target's memory for font data, in bytes (31 MiB).
inline constexpr std::uint64_t MemoryCapacity = 32505856;
// Characters the pass walks through: 16 fonts of 256 codes. The progress runs 0..ProgressSteps - 1.
inline constexpr int ProgressSteps = FontCount * 256;

enum class TCharClass { Control, Always, Digit, Upper, Lower, Special };

TCharClass CharClass(int code);
// Whether a used font keeps the glyph of `code`: never a control code; for a big font only the groups
// its options include.
bool KeepsCode(bool big, const TFontOptions& options, int code);

struct TMemoryUsage {
    std::uint64_t Bytes = 0;
    int Percent = 0;   // 0..100, truncated; 100 when over capacity
    bool Fits = true;  // Bytes <= MemoryCapacity
};
TMemoryUsage MemoryUsage(std::uint64_t outWords);

struct TFontReport {
    int Font = 0;
    std::string Name; // UTF-8
    bool Used = false;
    bool Big = false;
    TFontOptions Options;
    std::int64_t WordsBefore = 0;
    std::int64_t WordsAfter = 0;
};

struct TGenerateResult {
    TQxImage OutImage;
    std::uint64_t OutWords = 0;
    TMemoryUsage Memory;
    std::vector<TFontReport> Fonts; // all 16, in index order
    std::string FntOutName;         // empty when nothing was written to a file
    std::string QxOutName;
};

// Called once per character with the progress position (0..ProgressSteps - 1).
using TProgress = std::function<void(int)>;

// Checks, before anything is written, that the job can be done with a font data file of `fntSizeWords`
// whole words: used fonts have a positive row width, offsets that neither are negative nor decrease, and
// glyphs to copy that are whole rows; no font or bitmap reaches past the file; present bitmaps have
// non-negative offsets; the output fits the image's 32-bit offsets. Throws QxError naming the fault.
// Returns the output length in words.
std::int64_t CheckGenerate(const TEditorState& editor, std::uint64_t fntSizeWords);

// The pass itself, on streams: checks, then writes the compacted font data to `out` (not finished) and
// returns the rewritten image. Nothing is written when a check fails.
TGenerateResult GeneratePass(TEditorState& editor, TFntReader& in, TFntWriter& out, const TProgress& progress = {});

// How the job on files treats its outputs.
struct TOutputOptions {
    // Flush both files and their directory to the storage device before and after they are put in
    // place. Without, a power cut may leave the outputs empty or missing: for throwaway outputs only.
    bool Sync = true;
    // When another run on the same job holds its lock: wait for it (calling OnWaiting once), or fail at
    // once with QxLockBusy.
    bool Wait = true;
    std::function<void()> OnWaiting;
};

// The lock file of a job's outputs, beside them: <name>_t.lock for <name>_t.qx.
std::string LockFileName(const std::string& qxOutName);

// The whole job on files: <name>_t.fnt and <name>_t.qx beside the input. Runs on the same job take
// turns on the job's lock file. Each run first cleans up what a killed run on the job left, then writes
// both outputs to temporary files and puts them in place only when both are complete, in an order that
// never shows files of two runs under the two names (see ReplaceOutputs). On any failure no output file
// changes and no temporary file is left; an interrupting signal (SIGINT, SIGTERM, SIGHUP) stops the run
// the same way, after which the signal is raised again. With dryRun, everything is computed, nothing is
// written and no lock is taken.
TGenerateResult Generate(TEditorState& editor, const TProgress& progress = {},
                         TFileSystem& fs = RealFileSystem(), bool dryRun = false,
                         const TOutputOptions& options = {});

} // namespace qx
