#pragma once

#include "editor/EditorState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// The target's memory for font data, in bytes (31 MiB).
inline constexpr std::uint64_t MemoryCapacity = 32505856;

enum class TCharClass { Control, Always, Digit, Upper, Lower, Special };

TCharClass CharClass(int code);
// Whether a used font keeps the glyph of `code`: never a control code; for a big font only the groups
// its options include.
bool KeepsCode(bool big, const TFontOptions& options, int code);

// How much of a target's memory an output takes.
struct TMemoryUsage {
    std::uint64_t Bytes = 0;
    std::uint64_t Capacity = MemoryCapacity;
    int Percent = 0;               // 0..100, truncated, the gauge's bar; 100 when over capacity
    std::uint64_t TruePercent = 0; // floor(Bytes * 100 / Capacity): past 100 when over capacity
    bool Fits = true;              // Bytes <= Capacity
    std::uint64_t BytesOver = 0;   // Bytes - Capacity when over, else 0
    std::uint64_t BytesFree = 0;   // Capacity - Bytes when it fits, else 0
};
// `capacity` is positive.
TMemoryUsage MemoryUsage(std::uint64_t outWords, std::uint64_t capacity = MemoryCapacity);

// 34455656 as "34,455,656".
std::string GroupedNumber(std::uint64_t value);
// The true figure: "205%, 34,455,656 bytes over" or "52%, 15,600,000 bytes free".
std::string MemoryFigureText(const TMemoryUsage& memory);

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
