#pragma once

#include "Groups.h"
#include "formats/FileSystem.h"
#include "formats/QxImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// Per-font tables are indexed by the font index 1..16; element 0 is unused.
template <typename T>
using TPerFont = std::array<T, FontCount + 1>;

// The target's memory for font data, in bytes (31 MiB): a job's capacity unless the job names another.
inline constexpr std::uint64_t MemoryCapacity = 32505856;

// Everything the editor holds between user actions.
struct TEditorState {
    std::string QxFileName;  // the QX file of the last successful import
    std::string FntFileName; // its font data file
    TQxImage QxImage;
    TPerFont<bool> BigFont{};
    TPerFont<bool> FontUsed{};
    // 0..15: start column in words; above 0x40: a negative start in two's complement.
    TPerFont<std::uint8_t> FontStart{};
    // The job's files as they were at import, for Generate to check that it works on them: the QX file's
    // bytes (empty when the image was not read from a file) and the font data file's identity (none
    // where the file system cannot tell).
    std::vector<std::uint8_t> ImportedQxBytes;
    std::optional<TFileIdentity> ImportedFntIdentity;
    TPerFont<TFontOptions> FontOptions{};
    std::array<std::uint8_t, FontCount> RowFont{}; // font index shown in each row of the big-font list; 0 past the last
    // The capacity the job names: its job file's, or one given over it (qxfont's --capacity); none: the
    // target's usual memory. Each import starts a job without one, until its choices are applied.
    std::optional<std::uint64_t> NamedCapacity;

    // The job's capacity: every projection, fit, question and report measures the output against it.
    std::uint64_t Capacity() const { return NamedCapacity.value_or(MemoryCapacity); }

    // Whether a QX file has been imported.
    bool Loaded() const { return !QxFileName.empty(); }
};

// A start byte above 0x40 is a negative start.
constexpr bool IsNegativeStart(std::uint8_t start) { return start > 0x40; }

// A font's start byte and what the row conversion makes of it: a start of 0..0x40 places each row's
// first segment that many words in; a negative start (two's complement) drops that many words of
// each row instead.
struct TStartByte {
    std::uint8_t Byte = 0;

    constexpr bool Negative() const { return IsNegativeStart(Byte); }
    constexpr std::uint8_t StartCol() const { return Negative() ? 0 : Byte; }
    constexpr std::uint8_t SkipCount() const { return Negative() ? static_cast<std::uint8_t>(256 - Byte) : 0; }
    // The start as the signed number it stands for: 0xFE is -2.
    constexpr int Signed() const { return Negative() ? Byte - 256 : Byte; }
};

} // namespace qx
