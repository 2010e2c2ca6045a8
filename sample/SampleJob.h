#pragma once

#include "formats/QxImage.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

namespace qx {

// A small but realistic job. Two shapes:
//  - Sample: 16 fonts, ten of them used by the text entries, four big (one with a negative start, one
//    with a start column), glyph rows of 1 to 40 words, three bitmaps of about a tenth of the data;
//  - Widths: ten used fonts of row widths 1 to 40 words, three of them big (one with a negative start),
//    six unused, every glyph of the same height (its data in proportion to the row width), three small
//    bitmaps.
// Each glyph is its code's shape from a small built-in bitmap font (SampleFont.h) scaled to the glyph's
// rows and its font's row width, bit 0 of a row's first word leftmost; one font of each shape (Large,
// Scroll: 12 words, start -2) draws into the bits the row conversion drops, the others keep clear of
// them. The bitmaps are random words.
enum class TSampleShape { Sample, Widths };

struct TSampleJob {
    TQxImage Image;
    std::vector<std::uint8_t> Fnt; // the font data file's bytes
};

inline constexpr std::uint64_t DefaultSampleBytes = 1u << 20;

// Called now and then with the bytes of the work done and of the whole work.
using TSampleProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Font data of about `fntBytes` bytes; the same arguments always give the same job.
TSampleJob MakeSampleJob(std::uint64_t fntBytes = DefaultSampleBytes, std::uint32_t seed = 1,
                         TSampleShape shape = TSampleShape::Sample, const TSampleProgress& progress = {});

// Writes <dir>/demo.qx and <dir>/demo.fnt, creating dir if needed; returns the QX file's path. The progress
// counts the font data made, then written.
std::filesystem::path WriteSampleJob(const std::filesystem::path& dir, std::uint64_t fntBytes = DefaultSampleBytes,
                                     TSampleShape shape = TSampleShape::Sample, const TSampleProgress& progress = {});

} // namespace qx
