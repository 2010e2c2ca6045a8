#pragma once

#include "generate/Generate.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// A writable file that writes nothing: it compares every byte it is given with the file `expected`
// (which may be missing: nullptr) and keeps where the two first part. Memory stays that of one buffer,
// however long the file.
class TComparingOutput final : public TByteOutput {
public:
    TComparingOutput(std::unique_ptr<TByteInput> expected, std::filesystem::path name);
    void Write(const void* src, std::size_t n) override;
    // Compares the lengths too: the expected file may go on beyond what was written.
    void Close() override;
    const std::filesystem::path& Name() const override { return name_; }

    // The byte where the two first differ (in their bytes or in their lengths), once known; none while
    // they agree. A missing expected file differs at byte 0.
    std::optional<std::uint64_t> FirstDifference() const { return difference_; }
    bool ExpectedMissing() const { return !expected_; }
    // The expected file ends at the difference (it is shorter), or goes on past the end of what was
    // written (it is longer).
    bool ExpectedShorter() const { return shorter_; }
    bool ExpectedLonger() const { return longer_; }

private:
    std::unique_ptr<TByteInput> expected_;
    std::filesystem::path name_;
    std::vector<std::uint8_t> buffer_;
    std::uint64_t written_ = 0;
    std::optional<std::uint64_t> difference_;
    bool shorter_ = false;
    bool longer_ = false;
};

// Where the pair on disk first differs from what the job makes.
struct TOutputDifference {
    std::string File;     // the output: the font data first, then the QX file
    bool FontData = true; // the font data file (offsets in words), else the QX file (in bytes)
    bool Missing = false; // no file of that name
    bool Shorter = false; // it ends at the offset, where the output goes on
    bool Longer = false;  // it goes on past the offset, where the output ends
    // The byte offset in the QX file; the word offset in the font data file (where a file is shorter
    // than it should be, its end).
    std::uint64_t Offset = 0;
    // What the offset falls in: a font, and which code's glyph (or glyph offset); or a bitmap (an entry
    // of the bitmap table in the QX file). Neither: past every glyph and bitmap, or another field.
    std::optional<int> Font;
    std::optional<int> Code; // 256: the font's end offset
    std::optional<int> Bitmap;
};

// "differs at word 1234 (font 11, code 65)", "ends early, at byte 300", "missing": the difference in words.
std::string DifferenceText(const TOutputDifference& difference);

struct TCheckResult {
    TGenerateResult Made;                        // what the run makes (its names set to the outputs compared)
    std::optional<TOutputDifference> Difference; // none: the pair on disk is what the job makes
};

// Works out the outputs as Generate would, with the same checks, and compares them with the pair on disk
// as they are made: nothing is written or created, not even the job's lock file. An output missing in any
// form (a link that leads nowhere, a folder that is not there) is a difference. When the lock file is
// there, a reader's lock on it is held while comparing, shared with other checks: a run that writes holds
// it and is waited for (OnWaiting once) or, without Wait, makes the check fail with QxLockBusy. Without
// it (no lock file, or one this user may not open), the names are looked at again after the comparison:
// a pair that changed meanwhile is read again, and one that keeps changing fails with QxLockBusy.
// Interrupts and a stop request end it as they end Generate.
TCheckResult CheckOutputs(const TEditorState& editor, const TProjection& projection, const TProgress& progress = {},
                          TFileSystem& fs = RealFileSystem(), const TOutputOptions& options = {});

} // namespace qx
