#pragma once

// What a change of the choice costs: two choices of one job (an older job file's and the one in force)
// compared font by font and in total, on the same image and font data.

#include "editor/EditorState.h"
#include "generate/MemoryUsage.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// One used font under the two choices.
struct TFontChange {
    int Font = 0;
    std::string Name; // UTF-8, exact
    bool Big = false;
    std::string Before, After; // each choice as a --keep list that gives it again (KeepSpecText)
    // What the change adds and drops, as --keep items: a whole group by its name ("+lower"), the other
    // codes as ranges ("+0x3A", "-0x80-0xFF"); empty when it keeps the same codes.
    std::vector<std::string> Added, Dropped;
    std::int64_t WordsBefore = 0, WordsAfter = 0; // what the pass writes for the font under each choice
    bool Changed = false;                         // it keeps other codes, or says its choice otherwise
};

struct TChoiceChange {
    std::vector<TFontChange> Fonts;   // every used font, in index order
    TMemoryUsage Before, After;       // the whole output under each choice, each against its own capacity
    std::int64_t BytesDifference = 0; // After.Bytes - Before.Bytes
    bool StopsFitting = false;        // it fitted before and does not now
    bool StartsFitting = false;       // it did not fit before and does now
};

// Compares the choice `before` with `after` on the job `editor` imported (its own choice is not read).
TChoiceChange CompareChoices(const TEditorState& editor, const TJobChoice& before, const TJobChoice& after);

} // namespace qx
