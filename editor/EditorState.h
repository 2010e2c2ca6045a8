#pragma once

#include "Choice.h"
#include "Groups.h"
#include "formats/FileSystem.h"
#include "formats/QxImage.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The target's memory for font data, in bytes (31 MiB): a job's capacity unless the job names another.
inline constexpr std::uint64_t MemoryCapacity = 32505856;

// One font's glyphs as read from the font data file: for each code read, the number of its rows that hold
// a set bit the row conversion does not carry to the output (always 0 for a font that is not big). The
// counts take room only once a code of the font is read: the editor state, on the stack of every command,
// stays small for the fonts and jobs that are never read.
class TFontLostRows {
public:
    TCodeSet Read; // the codes whose rows were read
    // Why the read stopped before the font's last code: its fault as the tool says one, the file named
    // ("demo.fnt: Read beyond end of file: ..."); empty when every code was read.
    std::string Unread;

    void Set(int code, std::int32_t rows)
    {
        if (Rows.empty())
            Rows.resize(CodeCount);
        Read.set(static_cast<std::size_t>(code));
        Rows[static_cast<std::size_t>(code)] = rows;
    }
    // The rows of `code` that lose set bits; 0 when it was not read.
    std::int32_t At(int code) const
    {
        return Read.test(static_cast<std::size_t>(code)) ? Rows[static_cast<std::size_t>(code)] : 0;
    }

    bool operator==(const TFontLostRows& other) const
    {
        if (Read != other.Read || Unread != other.Unread)
            return false;
        for (int c = 0; c < CodeCount; ++c)
            if (At(c) != other.At(c))
                return false;
        return true;
    }

private:
    std::vector<std::int32_t> Rows; // CodeCount counts once a code is read, else none
};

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
    // Which codes each font keeps, and the capacity the job names (TJobChoice). It carries over by font
    // index to the next import, but for the capacity: each import starts a job without one, until its
    // choices are applied (its job file's, or one given over it: qxfont's --capacity).
    TJobChoice Choice;
    // What reading the big fonts' glyphs found (ReadLostRows): per code, the rows holding a set bit the row
    // conversion drops. Emptied by every import.
    TPerFont<TFontLostRows> LostRows{};
    std::array<std::uint8_t, FontCount> RowFont{}; // font index shown in each row of the big-font list; 0 past the last
    // The job's capacity: every projection, fit, question and report measures the output against it.
    std::uint64_t Capacity() const { return Choice.Capacity.value_or(MemoryCapacity); }
    // What the choice needs to know of the job's fonts.
    TChoiceFonts ChoiceFonts() const { return {FontUsed, BigFont}; }

    // Whether a QX file has been imported.
    bool Loaded() const { return !QxFileName.empty(); }
};

// A font's choice of single codes, as the window and the command line change it: adds, drops or clears
// (TCodeMark::None) one code's mark; a control code cannot be named (false, nothing changes). The figures
// of every code (present, class, words before and after, kept, rows losing bits) are in the projection's
// character model (TFontProjection::Chars).
inline bool SetCodeMark(TEditorState& state, int font, int code, TCodeMark mark)
{
    return state.Choice[font].Codes.Set(code, mark);
}
// Clears every code a font's choice names: it keeps what its groups say.
inline void ResetCodes(TEditorState& state, int font) { state.Choice[font].Codes = {}; }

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
