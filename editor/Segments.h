#pragma once

// The layout a big font's rows are repacked into, written once: the import says which fonts are big by
// it, the row conversion writes it (generate/Glyphs.h draws a worked example) and the projection counts
// its words.

#include <cstdint>

namespace qx {

// A segment: data words of input bits, one tail word carrying the next bits, then zeros.
inline constexpr std::uint8_t SegmentDataWords = 9;  // data words of a full segment
inline constexpr std::uint8_t SegmentWords = 16;     // columns of a segment, tail and zeros included
inline constexpr std::uint32_t SegmentTailBits = 12; // bits the tail word carries
static_assert(SegmentDataWords + 1 <= SegmentWords, "a segment holds its data and its tail");

// A font is big when its rows, placed at its start column, are wider than one segment's data words:
// those fonts' rows are converted, and their groups chosen.
inline constexpr std::int64_t BigFontThreshold = SegmentDataWords;

} // namespace qx
