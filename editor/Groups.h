#pragma once

#include "formats/QxImage.h"

#include <array>
#include <cstddef>

namespace qx {

// Which character groups a big font keeps. A font that is not big keeps every code but the control codes.
struct TFontOptions {
    bool IncNumbers = true;  // digits
    bool IncUpper = true;    // upper case
    bool IncLower = false;   // lower case
    bool IncSpecial = false; // codes 127..255

    bool operator==(const TFontOptions&) const = default;

    static constexpr TFontOptions All() { return {true, true, true, true}; }
    static constexpr TFontOptions None() { return {false, false, false, false}; }
};

// One optional group of character codes: a big font keeps its glyphs only when its options say so.
struct TCharGroup {
    bool TFontOptions::*Field; // where a font's options hold it
    int First, Last;           // its codes, both included
    const char* Name;          // on the command line, in the reports and in the window's Kept column
    const char* Label;         // the window's option box
    int FitRank;               // 0 first: the fit keeps digits in the most fonts, then upper case, ...
};

inline constexpr int GroupCount = 4;

// The groups, in the order every list shows them.
inline constexpr std::array<TCharGroup, GroupCount> CharGroups{{
    {&TFontOptions::IncNumbers, 48, 57, "digits", "Include digits", 0},
    {&TFontOptions::IncUpper, 65, 90, "upper", "Include upper characters", 1},
    {&TFontOptions::IncLower, 97, 122, "lower", "Include lower characters", 2},
    {&TFontOptions::IncSpecial, 127, CodeCount - 1, "special", "Include special characters", 3},
}};

// Codes 0..31 are control codes: no font keeps their glyphs.
inline constexpr int FirstPrintableCode = 32;
constexpr bool IsControlCode(int code) { return code < FirstPrintableCode; }

// The group `code` belongs to, or nullptr for a code every used font keeps (or none, a control code).
constexpr const TCharGroup* GroupOf(int code)
{
    for (const TCharGroup& g : CharGroups)
        if (code >= g.First && code <= g.Last)
            return &g;
    return nullptr;
}

// Whether the options keep group `g`; and set it.
constexpr bool Keeps(const TFontOptions& options, const TCharGroup& g) { return options.*g.Field; }
constexpr void SetKeeps(TFontOptions& options, const TCharGroup& g, bool keep) { options.*g.Field = keep; }

// Whether a used font keeps the glyph of `code`: never a control code; for a big font only the groups
// its options include.
constexpr bool KeepsCode(bool big, const TFontOptions& options, int code)
{
    if (IsControlCode(code))
        return false;
    const TCharGroup* g = GroupOf(code);
    return g == nullptr || !big || Keeps(options, *g);
}

} // namespace qx
