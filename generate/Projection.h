#pragma once

#include "MemoryUsage.h"
#include "editor/EditorState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// One font, as the job has it and in the output.
struct TFontProjection {
    int Font = 0;
    std::string Name; // UTF-8, exact
    bool Used = false;
    bool Big = false;
    int Start = 0;                // the start byte as a signed number: 0xFE is -2
    std::int32_t RowWords = 0;    // its row width in the QX file
    int Glyphs = 0;               // codes with at least one word
    TFontOptions Kept;            // the groups a big font keeps
    std::int64_t WordsBefore = 0; // its glyphs in the font data file; 0 when unused
    std::int64_t WordsAfter = 0;  // what the Generate pass writes for it
    std::uint64_t BytesBefore = 0;
    std::uint64_t BytesAfter = 0;
};

// One present bitmap: copied as it is, behind the fonts.
struct TBitmapProjection {
    int Entry = 0;
    int A = 0, B = 0;
    std::int32_t Offset = 0; // in the font data file, in words
    std::int64_t Words = 0;  // A x B
};

// Every figure of a job's output, before and after the Generate pass.
struct TProjection {
    std::vector<TFontProjection> Fonts;     // all 16, in index order
    std::vector<TBitmapProjection> Bitmaps; // the present ones, in entry order
    std::int64_t BitmapWords = 0;           // the present bitmaps, copied as they are
    std::int64_t WordsBefore = 0;           // used fonts and present bitmaps in the font data file
    std::uint64_t BytesBefore = 0;
    std::int64_t TotalWords = 0; // the output's length
    TMemoryUsage Memory;         // the output's bytes against the capacity
};

// The words of a present bitmap: A x B.
std::int64_t BitmapWords(const TQxImage& image, int entry);

// The words the row conversion writes for one row of a big font, for any row width (worked out in
// constant time for wide rows).
std::int64_t ConvertedRowWordsFor(std::int32_t rowWords, TStartByte start);
// What the Generate pass writes for one font, in words. For a job that CheckGenerate accepts this is
// exact; on a faulty job it stays a finite guess (glyphs of no whole rows are rounded down).
std::int64_t ProjectFontWords(const TEditorState& editor, int font, const TFontOptions& kept);

// The output of the Generate pass worked out from the imported job and its options alone, without
// reading the font data file: the one place that says how large an output is. Its memory figures are
// against the job's capacity.
TProjection ProjectOutput(const TEditorState& editor);
// Whether `projection` is of the editor's job with its current options (a cheap check, not a recount).
bool ProjectionMatches(const TProjection& projection, const TEditorState& editor);

} // namespace qx
