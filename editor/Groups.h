#pragma once

#include "formats/QxImage.h"

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <string_view>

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

// The class of a character code: control codes (0..31), codes every used font keeps (the rest of 32..126
// outside the groups), and the four optional groups below.
enum class TCharClass : std::uint8_t { Control, Always, Digits, Upper, Lower, Special };
inline constexpr int CharClassCount = 6;

// A run of codes, both ends included.
struct TCodeSpan {
    int First = 0, Last = -1;

    constexpr bool Holds(int code) const { return code >= First && code <= Last; }
};

// The most runs of codes a group is made of.
inline constexpr int MaxGroupSpans = 2;

// One optional group of character codes: a big font keeps its glyphs only when its options say so. Every
// front end takes what it says of a group from here: its codes, its name in --keep, the job file and the
// reports, its words in the window's messages, its option box.
struct TCharGroup {
    bool TFontOptions::*Field;                  // where a font's options hold it
    std::array<TCodeSpan, MaxGroupSpans> Spans; // its codes: one run, or several (the rest empty)
    const char* Name;                           // in --keep, the job file, the reports and JSON, the Kept column
    const char* Words;                          // in the window's messages and undo steps ("upper case")
    const char* Label;                          // the window's option box
    const char* BoxName;                        // the option box's object name, as the original form names it
    int FitRank;                                // 0 first: the fit keeps digits in the most fonts, then upper case, ...
    TCharClass Class;                           // its class

    // Whether `code` is one of its codes.
    constexpr bool Holds(int code) const
    {
        for (const TCodeSpan& s : Spans)
            if (s.Holds(code))
                return true;
        return false;
    }
    // The number of its codes.
    constexpr int Size() const
    {
        int n = 0;
        for (const TCodeSpan& s : Spans)
            n += s.Last >= s.First ? s.Last - s.First + 1 : 0;
        return n;
    }
};

inline constexpr int GroupCount = 4;

// The groups, in the order every list shows them (the reports, the window's boxes, --keep's words).
inline constexpr std::array<TCharGroup, GroupCount> CharGroups{{
    {&TFontOptions::IncNumbers,
     {{{48, 57}}},
     "digits",
     "digits",
     "Include digits",
     "IncNrCheck",
     0,
     TCharClass::Digits},
    {&TFontOptions::IncUpper,
     {{{65, 90}}},
     "upper",
     "upper case",
     "Include upper characters",
     "IncUpCCheck",
     1,
     TCharClass::Upper},
    {&TFontOptions::IncLower,
     {{{97, 122}}},
     "lower",
     "lower case",
     "Include lower characters",
     "IncLoCCheck",
     2,
     TCharClass::Lower},
    {&TFontOptions::IncSpecial,
     {{{127, CodeCount - 1}}},
     "special",
     "special characters",
     "Include special characters",
     "IncSpecCCheck",
     3,
     TCharClass::Special},
}};

// Codes 0..31 are control codes: no font keeps their glyphs.
inline constexpr int FirstPrintableCode = 32;
constexpr bool IsControlCode(int code) { return code < FirstPrintableCode; }

// The group `code` belongs to, or nullptr for a code every used font keeps (or none, a control code).
constexpr const TCharGroup* GroupOf(int code)
{
    for (const TCharGroup& g : CharGroups)
        if (g.Holds(code))
            return &g;
    return nullptr;
}
static_assert(
    [] {
        for (int c = 0; c < CodeCount; ++c) {
            int groups = 0;
            for (const TCharGroup& g : CharGroups)
                groups += g.Holds(c) ? 1 : 0;
            if (groups > 1 || (groups == 1 && IsControlCode(c)))
                return false;
        }
        return true;
    }(),
    "a code is in one group at most, and a control code in none");

// Every code's class, worked out once from the groups' ranges.
inline constexpr std::array<TCharClass, CodeCount> CodeClasses = [] {
    std::array<TCharClass, CodeCount> classes{};
    for (int c = 0; c < CodeCount; ++c) {
        const TCharGroup* g = GroupOf(c);
        classes[static_cast<std::size_t>(c)] = IsControlCode(c) ? TCharClass::Control
                                               : g == nullptr   ? TCharClass::Always
                                                                : g->Class;
    }
    return classes;
}();

// The class of `code` (0..255).
constexpr TCharClass ClassOf(int code) { return CodeClasses[static_cast<std::size_t>(code)]; }

// "control", "always", or the group's name: in the reports and in JSON.
constexpr std::string_view ClassName(TCharClass c)
{
    switch (c) {
    case TCharClass::Control: return "control";
    case TCharClass::Always: return "always";
    default: break;
    }
    for (const TCharGroup& g : CharGroups)
        if (g.Class == c)
            return g.Name;
    return {};
}

// The classes in the order the reports' tables list them: the codes every font keeps, the groups in
// their order, the control codes.
inline constexpr std::array<TCharClass, CharClassCount> ReportClassOrder = [] {
    std::array<TCharClass, CharClassCount> order{};
    std::size_t k = 0;
    order[k++] = TCharClass::Always;
    for (const TCharGroup& g : CharGroups)
        order[k++] = g.Class;
    order[k] = TCharClass::Control;
    return order;
}();

// The group of a class, or nullptr for control and always.
constexpr const TCharGroup* GroupOfClass(TCharClass c)
{
    const int k = static_cast<int>(c) - static_cast<int>(TCharClass::Digits);
    return k >= 0 && k < GroupCount ? &CharGroups[static_cast<std::size_t>(k)] : nullptr;
}
static_assert(GroupOfClass(TCharClass::Digits)->Class == TCharClass::Digits &&
                  GroupOfClass(TCharClass::Special)->Class == TCharClass::Special,
              "the groups are listed in the order of their classes");

// Whether the options keep group `g`; and set it.
constexpr bool Keeps(const TFontOptions& options, const TCharGroup& g) { return options.*g.Field; }
constexpr void SetKeeps(TFontOptions& options, const TCharGroup& g, bool keep) { options.*g.Field = keep; }

// What a font's choice says of single codes, beside its groups: codes added (kept though their group is
// not) and codes dropped (never kept). A code is in at most one of the two sets, and never a control code.
using TCodeSet = std::bitset<CodeCount>;
enum class TCodeMark : std::uint8_t { None, Add, Drop };

struct TCodeChoice {
    TCodeSet Add;
    TCodeSet Drop;

    bool operator==(const TCodeChoice&) const = default;
    bool Empty() const { return Add.none() && Drop.none(); }

    // The mark of a code 0..255.
    TCodeMark Mark(int code) const
    {
        const auto c = static_cast<std::size_t>(code);
        return Drop[c] ? TCodeMark::Drop : Add[c] ? TCodeMark::Add : TCodeMark::None;
    }
    // Adds, drops or clears one code (the other set loses it). A control code, or a code outside 0..255,
    // cannot be named: false, nothing changes.
    bool Set(int code, TCodeMark mark)
    {
        if (code < FirstPrintableCode || code >= CodeCount)
            return false;
        const auto c = static_cast<std::size_t>(code);
        Add.set(c, mark == TCodeMark::Add);
        Drop.set(c, mark == TCodeMark::Drop);
        return true;
    }
};

// The codes of a group.
inline TCodeSet CodesOf(const TCharGroup& g)
{
    TCodeSet codes;
    for (const TCodeSpan& s : g.Spans)
        for (int c = s.First; c <= s.Last; ++c)
            codes.set(static_cast<std::size_t>(c));
    return codes;
}

// Whether a used font keeps the glyph of `code`, in this order: a control code never; a dropped code
// not; an added code yes; otherwise a code of no group, and every code of a font that is not big, yes;
// a big font's group code when its options include the group. (An add on a font that is not big changes
// nothing: it keeps the code anyway.)
inline bool KeepsCode(bool big, const TFontOptions& options, const TCodeChoice& codes, int code)
{
    const TCharClass c = ClassOf(code);
    if (c == TCharClass::Control)
        return false;
    switch (codes.Mark(code)) {
    case TCodeMark::Drop: return false;
    case TCodeMark::Add: return true;
    case TCodeMark::None: break;
    }
    const TCharGroup* g = GroupOfClass(c);
    return g == nullptr || !big || Keeps(options, *g);
}

} // namespace qx
