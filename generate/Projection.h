#pragma once

#include "MemoryUsage.h"
#include "editor/EditorState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// One font in the output.
struct TFontProjection {
    int Font = 0;
    std::string Name; // UTF-8, exact
    bool Used = false;
    bool Big = false;
    TFontOptions Kept;            // the groups a big font keeps
    std::int64_t WordsBefore = 0; // its glyphs in the font data file; 0 when unused
    std::int64_t WordsAfter = 0;  // what the Generate pass writes for it
};

struct TProjection {
    std::vector<TFontProjection> Fonts; // all 16, in index order
    std::int64_t BitmapWords = 0;       // the present bitmaps, copied as they are
    std::int64_t TotalWords = 0;        // the output's length
    TMemoryUsage Memory;
};

// The words the row conversion writes for one row of a big font, for any row width (worked out in
// constant time for wide rows).
std::int64_t ConvertedRowWordsFor(std::int32_t rowWords, TStartByte start);
// What the Generate pass writes for one font, in words. For a job that CheckGenerate accepts this is
// exact; on a faulty job it stays a finite guess (glyphs of no whole rows are rounded down).
std::int64_t ProjectFontWords(const TEditorState& editor, int font, const TFontOptions& kept);

// The output of the Generate pass worked out from the imported job and its options alone, without
// reading the font data file: the one place that says how large an output is.
TProjection ProjectOutput(const TEditorState& editor, std::uint64_t capacity = MemoryCapacity);

} // namespace qx
