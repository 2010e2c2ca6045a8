#pragma once

// The choice: which codes each font of a job keeps, as one value. The window's boxes and character view,
// `--keep`, `--text` and the job file are sources of it; the projection, the fit, the pass, the report,
// the undo steps and the job file's writer read it.
//
// Every source that names a font's choice in words uses the `keep` grammar parsed here (ParseKeepSpec):
// `--keep FONT=SPEC` on the command line, the job file's `keep` lists. ApplyChoiceSources puts the sources
// together in one order: the job file's, then the command line's texts, then each `--keep`.

#include "Groups.h"
#include "TextCodes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// Per-font tables are indexed by the font index 1..16; element 0 is unused.
template <typename T>
using TPerFont = std::array<T, FontCount + 1>;

// A text file whose characters a choice keeps, as its source names it (a job file's paths are relative to
// the job file's folder; the caller makes them whole before it decodes).
struct TTextSource {
    std::filesystem::path File;

    bool operator==(const TTextSource&) const = default;
};

// The decoded texts: each text file's codes, for ApplyChoiceSources (the caller reads and decodes them).
using TDecodedTexts = std::map<std::filesystem::path, TCodeSet>;

// One font's choice.
struct TFontChoice {
    TFontOptions Groups; // the groups kept (a big font's, or any font's whose choice comes from a text)
    TCodeChoice Codes;   // codes added and dropped one by one
    // The font's own texts, whose characters it keeps exactly (a job file's [[font]] `text`), as the job's
    // texts make every used font keep theirs.
    std::vector<TTextSource> Texts;
    // Texts whose characters it adds, as if each were +CODE (a `--keep` item @FILE).
    std::vector<TTextSource> AddTexts;
    // Worked out by ApplyChoiceSources: whether the choice comes from a text (the job's or the font's own
    // Texts), and the codes of every text of the font (the job's, Texts and AddTexts).
    bool FromText = false;
    TCodeSet TextCodes;

    bool operator==(const TFontChoice&) const = default;
};

// A job's choice: every font's, the texts every used font keeps, and the capacity the job names.
struct TJobChoice {
    TPerFont<TFontChoice> Fonts{};
    std::vector<TTextSource> Texts; // every used font keeps their characters
    TTextEncoding TextEncoding = TTextEncoding::Utf8;
    std::optional<std::uint64_t> Capacity; // none: the target's usual memory

    bool operator==(const TJobChoice&) const = default;

    TFontChoice& operator[](int font) { return Fonts.at(static_cast<std::size_t>(font)); }
    const TFontChoice& operator[](int font) const { return Fonts.at(static_cast<std::size_t>(font)); }
    TFontChoice& operator[](std::size_t font) { return Fonts.at(font); }
    const TFontChoice& operator[](std::size_t font) const { return Fonts.at(font); }
};

// Whether a used font keeps the glyph of `code`, in this order: a control code never; a dropped code not;
// an added code, or a code of one of its texts, yes; then, for a choice that comes from a text, a code of
// a group it keeps, and nothing else; otherwise KeepsCode of its groups.
inline bool KeepsCode(bool big, const TFontChoice& choice, int code)
{
    if (IsControlCode(code))
        return false;
    switch (choice.Codes.Mark(code)) {
    case TCodeMark::Drop: return false;
    case TCodeMark::Add: return true;
    case TCodeMark::None: break;
    }
    if (choice.TextCodes.test(static_cast<std::size_t>(code)))
        return true;
    if (!choice.FromText)
        return KeepsCode(big, choice.Groups, TCodeChoice{}, code);
    const TCharGroup* g = GroupOf(code);
    return g != nullptr && Keeps(choice.Groups, *g);
}

// Every font's groups, and every font's groups set (the fit chooses groups alone).
TPerFont<TFontOptions> GroupsOf(const TJobChoice& choice);
void SetGroups(TJobChoice& choice, const TPerFont<TFontOptions>& groups);

// Every code a used font keeps, as KeepsCode says one by one, worked out a set at a time.
TCodeSet KeptCodes(bool big, const TFontChoice& choice);

// What one `keep` list says of a font, before it meets the font: the groups (a list of those kept, or
// changes to where the font starts), the codes added and dropped, the texts named.
struct TKeepSpec {
    // Groups listed ("digits,upper", "none", "all"): Groups is what the font keeps. Otherwise each group
    // item has a sign ("+lower,-upper") or there is none ("+0x3A"): the font starts from its defaults
    // (DefaultGroups), Plus added and Minus taken away (the two never share a group: a later item on a
    // group wins, as in "-all,+digits").
    bool ListsGroups = false;
    TFontOptions Groups = TFontOptions::None();
    TFontOptions Plus = TFontOptions::None();
    TFontOptions Minus = TFontOptions::None();
    TCodeChoice Codes;                 // a later item on a code wins over an earlier one
    std::vector<TTextSource> AddTexts; // @FILE items, in order
    std::vector<TTextSource> Texts;    // texts the font keeps exactly (a job file's [[font]] `text`)

    bool operator==(const TKeepSpec&) const = default;
    // The keep list that names the groups `groups` and no code.
    static TKeepSpec Listing(const TFontOptions& groups)
    {
        TKeepSpec spec;
        spec.ListsGroups = true;
        spec.Groups = groups;
        return spec;
    }
    // Whether the list names any group, "none" included.
    bool NamesGroups() const { return ListsGroups || Plus != TFontOptions::None() || Minus != TFontOptions::None(); }
    // The groups a font keeps whose choice starts at `start`.
    TFontOptions GroupsFrom(const TFontOptions& start) const;
};

// Where a font's groups start before a list's signed items: digits and upper case, or no group for a
// choice that comes from a text (it keeps exactly the text's characters).
constexpr TFontOptions DefaultGroups(bool fromText) { return fromText ? TFontOptions::None() : TFontOptions{}; }

// A fault in a keep list: the message for the user, without saying where the list came from, and the
// item it is about (for a job file to give its line).
class TKeepSpecError : public std::invalid_argument {
public:
    TKeepSpecError(const std::string& message, std::size_t item) : std::invalid_argument(message), Item(item) {}
    std::size_t Item; // index in the items given
};

// Parses a `keep` list's items (the comma list of --keep's SPEC, the strings of a job file's `keep`), each
// read without regard to case:
// - groups: digits, upper, lower, special, all or none, listing the groups kept ("none" alone among the
//   groups); or each with a + or a -, added to or taken from where the font starts (DefaultGroups), in
//   order ("-all,+digits"). A group listed twice says the same thing twice and is accepted; a word both
//   added and taken away ("+lower,-lower"), or "none" beside another group, is refused.
// - codes: +CODES adds, -CODES drops, a bare CODES adds. CODES is a code in decimal or hex (58, 0x3A), a
//   character in single quotes (':', '\''), or a range of either (0x41-0x46, 'A'-'Z'); control codes
//   (0..31) and codes past 255 refused. A later item on a code wins over an earlier one.
// - @FILE: the characters of a text file, as if each were +CODE (AddTexts).
// An empty item is refused. Throws TKeepSpecError.
TKeepSpec ParseKeepSpec(const std::vector<std::string>& items);

// A list's text split at its commas into items (a comma in quotes, ',', is a character).
std::vector<std::string> KeepSpecItems(std::string_view spec);

// One `--keep FONT=SPEC` argument, the font as typed (an index or a name).
struct TKeepArg {
    std::string Font;
    TKeepSpec Spec;
};

// Parses "FONT=SPEC" (the last '=' outside quotes ends FONT). An empty SPEC keeps no group. Throws
// std::invalid_argument with the message for the user, naming the argument ("--keep 8=digts: unknown
// group \"digts\"; did you mean digits? ...").
TKeepArg ParseKeepArg(const std::string& text, std::string_view option = "--keep");

// "digits,upper" and so on; "none" when no group is kept.
std::string GroupsText(const TFontOptions& options);

// A font's choice as a `--keep` list that gives it again: "digits,upper,+0x3A,-0x80-0xFF" ("none" for no
// group), then its own texts as @FILE. Of a choice that comes from the job's texts the list says only
// what the font adds to them.
std::string KeepSpecText(const TFontChoice& choice);
std::string KeepSpecText(const TFontOptions& groups, const TCodeChoice& codes);

// One source of choices as it reaches ApplyChoiceSources: the job file's (matched with the image), or the
// command line's. A font it has no list for keeps what the sources before gave it.
struct TChoiceLayer {
    TPerFont<std::optional<TKeepSpec>> Fonts{};
    std::optional<std::vector<TTextSource>> Texts; // the texts of every used font: replace the earlier ones
    std::optional<TTextEncoding> TextEncoding;
    std::optional<std::uint64_t> Capacity;
};

// What the choice is made of, in the order it applies.
struct TChoiceSources {
    // The job file's choices: every font starts on its defaults, then gets the file's. None: no job file,
    // every font keeps the choice it had (carried over by font index from the previous job, or the
    // defaults of a fresh import).
    std::optional<TChoiceLayer> JobFile;
    TChoiceLayer CommandLine; // --text replaces every text of the job file; --keep replaces a font's choice
};

// The fonts of a job that a choice needs to know.
struct TChoiceFonts {
    TPerFont<bool> Used{};
    TPerFont<bool> Big{};
};

// Every text file the sources name, each once, in order: what the caller decodes for ApplyChoiceSources.
std::vector<TTextSource> TextSourcesOf(const TChoiceSources& sources);

// Puts the sources together, over `current`: the job file's layer, then the command line's texts (which
// replace the job file's, every used font then keeping exactly their characters), then the command
// line's lists, each replacing its font's groups, codes and added texts (its own Texts only when the list
// names some); every font's FromText and TextCodes worked out from `decoded` (a text not in it gives no
// code). The capacity: the command line's, else the job
// file's, else none (with a job file) or `current`'s.
TJobChoice ApplyChoiceSources(const TJobChoice& current, const TChoiceFonts& fonts, const TChoiceSources& sources,
                              const TDecodedTexts& decoded = {});

// The choice of a fresh job: every font on its defaults, no text, no capacity named.
inline TJobChoice DefaultChoice() { return TJobChoice{}; }

} // namespace qx
