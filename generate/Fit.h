#pragma once

#include "generate/Projection.h"

#include <vector>

namespace qx {

// The options that make a job fit a memory, keeping as much as possible.
struct TFitResult {
    bool Fits = false;                // false: even dropping every optional group does not fit
    TPerFont<TFontOptions> Options{}; // every font's options; the editor's own for fonts not chosen
    std::vector<int> Chosen;          // the fonts whose groups it chose, in index order
    TProjection Projection;           // of the job with these options: the smallest output when !Fits
};

// Chooses the groups of every used big font that `fixed` does not hold, so that the output fits the
// job's capacity. Among the choices that fit, the best keeps digits in the most fonts; among those, upper
// case in the most; then lower case; then codes 127..255; among choices equal on all four, the
// smallest output wins. When none fits, every chosen font keeps no optional group. Exact: a dynamic
// programme over the four counts (at most 16 fonts of 16 choices each), without reading font data.
TFitResult FitToMemory(const TEditorState& editor, const TPerFont<bool>& fixed);

} // namespace qx
