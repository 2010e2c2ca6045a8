#pragma once

#include "MemoryUsage.h"
#include "editor/EditorState.h"
#include "formats/FileSystem.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qx {

class TFntReader;

// One code of a font: what its glyph costs, whether the choice keeps it and what the conversion drops of it.
struct TCodeFigures {
    bool Present = false; // its glyph has at least one word
    TCharClass Class = TCharClass::Control;
    TCodeMark Mark = TCodeMark::None; // the choice adds or drops it by itself
    bool Kept = false;                // the choice keeps it (KeepsCode); always false in a font no entry uses
    std::int32_t LostRows = 0;        // rows holding a set bit the conversion drops; -1 when not read
    std::int64_t Words = 0;           // its glyph's words in the font data file
    std::int64_t WordsAfter = 0;      // what it takes in the output when kept: its rows times the converted
                                      // row for a big font, its whole rows for the others; 0 for a control
                                      // code and in an unused font

    bool operator==(const TCodeFigures&) const = default;
};

// A font's 256 codes' figures, held only once worked out: a projection of the fonts alone (and a fresh
// TFontProjection) holds none, and each of its codes reads as a fresh TCodeFigures. Writing to a code
// makes room for all of them.
class TCodeTable {
public:
    using TCodes = std::array<TCodeFigures, CodeCount>;

    TCodeTable() = default;
    TCodeTable(const TCodeTable& other) : Codes(other.Codes ? std::make_unique<TCodes>(*other.Codes) : nullptr) {}
    TCodeTable& operator=(const TCodeTable& other)
    {
        if (this != &other)
            Codes = other.Codes ? std::make_unique<TCodes>(*other.Codes) : nullptr;
        return *this;
    }
    TCodeTable(TCodeTable&&) noexcept = default;
    TCodeTable& operator=(TCodeTable&&) noexcept = default;
    ~TCodeTable() = default;

    const TCodeFigures& operator[](std::size_t code) const { return All()[code]; }
    TCodeFigures& operator[](std::size_t code)
    {
        if (!Codes)
            Codes = std::make_unique<TCodes>();
        return (*Codes)[code];
    }
    TCodes::const_iterator begin() const { return All().begin(); }
    TCodes::const_iterator end() const { return All().end(); }
    static constexpr std::size_t size() { return CodeCount; }

private:
    const TCodes& All() const
    {
        static const TCodes fresh{};
        return Codes ? *Codes : fresh;
    }

    std::unique_ptr<TCodes> Codes;
};

// One class of codes of a font (control, always, and the four groups): its glyphs and their cost.
struct TClassFigures {
    int Present = 0;             // glyphs present
    int Kept = 0;                // of those, the glyphs the choice keeps
    std::int64_t Words = 0;      // their words in the font data file
    std::int64_t WordsAfter = 0; // their words in the output when all are kept
};

// One font, as the job has it and in the output.
struct TFontProjection {
    int Font = 0;
    std::string Name; // UTF-8, exact
    bool Used = false;
    bool Big = false;
    int Start = 0;                // the start byte as a signed number: 0xFE is -2
    std::int32_t RowWords = 0;    // its row width in the QX file
    int Glyphs = 0;               // codes with at least one word
    TFontChoice Choice;           // its choice: the groups, the codes added and dropped, the texts
    std::int64_t WordsBefore = 0; // its glyphs in the font data file; 0 when unused
    std::int64_t WordsAfter = 0;  // what the Generate pass writes for it: its kept codes' WordsAfter
    std::uint64_t BytesBefore = 0;
    std::uint64_t BytesAfter = 0;

    // The character model: every code, and every class (indexed by TCharClass).
    TCodeTable Chars;
    std::array<TClassFigures, CharClassCount> Classes{};

    // Over the glyphs the choice keeps: the rows holding a set bit the conversion drops, and their codes
    // in order. Known once every kept glyph has been read (always for a font that is not big or unused).
    bool LostKnown = false;
    std::int64_t LostRows = 0;
    std::vector<int> LostCodes;
    // Why a read of the glyphs stopped before the font's last code (TFontLostRows::Unread); empty when it
    // did not.
    std::string LostUnread;
    // The codes its texts use that it has no glyph for (no word in the font data), in order: the target
    // shows nothing there. Empty for a font no text chooses for, and for an unused one.
    std::vector<int> Missing;

    const TClassFigures& Class(TCharClass c) const { return Classes[static_cast<std::size_t>(c)]; }
};

// One present bitmap: copied as it is, behind the fonts.
struct TBitmapProjection {
    int Entry = 0;
    int A = 0, B = 0;
    std::int32_t Offset = 0; // in the font data file, in words
    std::int64_t Words = 0;  // A x B
};

// How much a projection works out: every code and class of every font (the character model), or only
// the fonts' figures and their lost-bit figures, for a report that shows no code (Chars and Classes then
// stay as a fresh TFontProjection has them).
enum class TProjectionDetail { Codes, Fonts };

// Every figure of a job's output, before and after the Generate pass.
struct TProjection {
    bool CharacterModel = true;             // each font's Chars and Classes are worked out (TProjectionDetail)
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
// What the Generate pass writes for one font with the groups `kept` and the rest of the font's choice, in
// words. For a job that CheckGenerate accepts this is exact; on a faulty job it stays a finite guess
// (glyphs of no whole rows are rounded down).
std::int64_t ProjectFontWords(const TEditorState& editor, int font, const TFontOptions& kept);

// The output of the Generate pass worked out from the imported job and its choices alone, without
// reading the font data file: the one place that says how large an output is, and what each font's
// codes and classes cost (the character model). What the conversion drops comes from the editor's
// LostRows, as far as the glyphs were read. Its memory figures are against the job's capacity.
TProjection ProjectOutput(const TEditorState& editor, TProjectionDetail detail = TProjectionDetail::Codes);

// Puts what reading the glyphs found into the projection's character model and its lost-bit figures:
// for each font, the codes `lost` has read (the others keep what they had). The projection has the model.
void SetLostRows(TProjection& projection, const TPerFont<TFontLostRows>& lost);

// Reads the rows of every used big font's glyphs (every code, kept or not) from `in` and counts, per code,
// the rows that hold a set bit the row conversion drops (TLostBitMask). Streams through the reader's
// buffer. A font whose offsets or row width the pass would refuse is read as far as it is sound; codes
// past the end of the file are not read, and the font's Unread says why (CheckFontLayout's fault).
TPerFont<TFontLostRows> ReadLostRows(const TEditorState& editor, TFntReader& in);
// The same from the job's font data file, into the editor's LostRows (for the projections that follow).
// Throws QxError when the file cannot be read; LostRows then stays as it was.
void ReadLostRows(TEditorState& editor, TFileSystem& fs = RealFileSystem());

// "font 11 (Large): 37 rows of 5 glyphs (0x41 0x42 0x43 0x44 0x45) have set bits the conversion drops;
// the target never gets them"; empty when the font's kept glyphs lose nothing (or were not read). At most
// `listed` codes are named, then "...".
std::string LostBitsNote(const TFontProjection& font, std::size_t listed = 8);
// "Some kept glyphs could not be read for set bits the conversion drops: " and why: `fault` when the read
// failed as a whole (the fault as the tool says one, its file named), else the fault that stopped it at
// this font; empty when every kept glyph of the font was read.
std::string UnreadGlyphsNote(const TFontProjection& font, const std::string& fault = {});
// The codes of `wanted` that font `font` of the image has no glyph for (its glyph has no word), in order;
// control codes, which no font keeps, are left out.
std::vector<int> GlyphsMissing(const TQxImage& image, int font, const TCodeSet& wanted);
// "font 11 (Large): the text uses 0xE9 'é', which the font has no glyph for: the target shows nothing
// there", for the font's Missing codes; empty when none is missing. At most `listed` codes are named,
// then "...".
std::string MissingGlyphsNote(const TFontProjection& font, std::size_t listed = 8);
// Whether `projection` is of the editor's job with its current options (a cheap check, not a recount).
bool ProjectionMatches(const TProjection& projection, const TEditorState& editor);

} // namespace qx
