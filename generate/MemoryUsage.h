#pragma once

#include "formats/FontData.h"

#include <cstdint>
#include <string>

namespace qx {

// The bytes of a length in words.
constexpr std::uint64_t BytesOfWords(std::int64_t words) { return static_cast<std::uint64_t>(words) * WordBytes; }

// How much of a target's memory an output takes.
struct TMemoryUsage {
    std::uint64_t Bytes = 0;
    std::uint64_t Capacity = 0;
    int Percent = 0; // 0..100, truncated, the gauge's bar; 100 when over capacity
    // The percentage every report shows: floor(Bytes * 100 / Capacity), past 100 when over capacity; an
    // output that does not fit never reads 100 (100.x% over reads 101).
    std::uint64_t TruePercent = 0;
    bool Fits = true;            // Bytes <= Capacity
    std::uint64_t BytesOver = 0; // Bytes - Capacity when over, else 0
    std::uint64_t BytesFree = 0; // Capacity - Bytes when it fits, else 0
};
// `capacity` (the job's, TEditorState::Capacity) is positive.
TMemoryUsage MemoryUsage(std::uint64_t outWords, std::uint64_t capacity);

// 34455656 as "34,455,656".
std::string GroupedNumber(std::uint64_t value);
// The true figure: "205%, 34,455,656 bytes over" or "52%, 15,600,000 bytes free".
std::string MemoryFigureText(const TMemoryUsage& memory);

} // namespace qx
