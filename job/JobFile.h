#pragma once

// The job file: the groups kept per big font, saved beside the QX file as NAME.qxjob so that the window
// and qxfont make the same output again. A small TOML file people read, edit, diff and commit:
//
//     # Choices for demo.qx (QX Font Editor)
//     version = 1
//     capacity = 32505856
//
//     [[font]]
//     index = 8
//     name = "Large"
//     keep = ["digits", "upper", "lower"]
//
// Only big fonts appear; a big font the file does not list gets the defaults; `keep = []` keeps no group.
// `keep` holds the items of a `--keep` list, read by the same parser with the same rules and messages
// (ParseKeepSpec): group names, or groups each with a + or a -, and, from version 2, codes ("+0x3A").
// `capacity` is optional. The name is checked against the image: a font whose name differs is a
// mismatch, never matched by a guess.
//
// Version 2 adds codes a font's choice names one by one: optional `add` and `drop` lists of codes, each
// an integer or a string in the command line's syntax ("0x3A", "0x80-0xFF", "48-57"):
//
//     version = 2
//
//     [[font]]
//     index = 8
//     name = "Clock"
//     keep = ["digits"]
//     add = ["0x3A"]
//
//     [[font]]
//     index = 2
//     name = "Small"
//     drop = ["0x80-0xFF"]
//
// A font that is not big may then appear with its drops (and no `keep`, which a big font has). A file
// is written as version 2 only when some font has codes: one without is version 1, as it always was.
//
// Texts, in either version (a reader that does not know them refuses the key, it cannot misread them):
// `text = ["strings.txt"]` at the top makes every used font keep exactly the characters of the files, in
// a [[font]] those of that font (which then needs no `keep`); a `keep` item "@menu.txt" adds a file's
// characters; `textEncoding = "latin-1"` reads them a byte a code. Names are relative to the job file's
// folder; the file records the texts, and every run reads them again.

#include "editor/EditorState.h"
#include "formats/FileSystem.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

inline constexpr int JobFileVersion = 1;
// A job file with codes added or dropped.
inline constexpr int JobFileCodesVersion = 2;
// The largest job file read: a file with every font is well under a kilobyte.
inline constexpr std::uint64_t JobFileMaxBytes = 64 * 1024;

// One [[font]] of a job file: which font, and its choice as a keep list (its `keep` items, then its `add`
// and `drop` lists).
struct TJobFont {
    int Index = 0;       // 1..16
    std::string Name;    // UTF-8, as the window shows the image's name
    TKeepSpec Spec;      // the defaults, changed by nothing, when the file gives no `keep`
    int Line = 0;        // the line of its [[font]] header; 0 when not read from a file
    bool HasKeep = true; // the file gives `keep` (a font that is not big may have drops only)

    // The same font with the same choice: groups as they are for a font on its defaults (the writer lists
    // them so), codes, texts.
    bool operator==(const TJobFont& o) const
    {
        return Index == o.Index && Name == o.Name &&
               Spec.GroupsFrom(DefaultGroups(false)) == o.Spec.GroupsFrom(DefaultGroups(false)) &&
               Spec.Codes == o.Spec.Codes && Spec.Texts == o.Spec.Texts && Spec.AddTexts == o.Spec.AddTexts;
    }
};

// The choices of a job.
struct TJobFile {
    std::optional<std::uint64_t> Capacity; // none: the default capacity
    std::vector<TJobFont> Fonts;           // in index order, each index once
    // The texts every used font keeps the characters of (`text`), as the file names them made whole with
    // its folder, and how they are read (`textEncoding`; none: UTF-8).
    std::vector<TTextSource> Texts = {};
    std::optional<TTextEncoding> TextEncoding = std::nullopt;

    bool operator==(const TJobFile&) const = default;
};

// The job file of a QX file: demo.qx gives demo.qxjob (a name with another ending gets .qxjob in its place).
std::filesystem::path JobFileNameFor(const std::filesystem::path& qxFile);

// The QX file a job file belongs to: demo.qxjob gives demo.qx. Another name is returned as it is.
std::filesystem::path QxFileNameForJob(const std::filesystem::path& file);

// Reads a job file's text. Any fault (TOML syntax, an unknown key, a wrong version or type, a group name
// that does not exist, a font index outside 1..16 or listed twice) throws QxError naming `file`, with a
// message that starts with the line: "line 7: unknown group \"digit\"; ...".
TJobFile ParseJobFile(std::string_view text, const std::filesystem::path& file);

// Reads and parses a job file. Throws QxError naming the file.
TJobFile ReadJobFile(TFileSystem& fs, const std::filesystem::path& file);

// The job file beside `qxFile` when there is one (any name there that is not missing counts: a folder or
// a dangling link under it is an error, not "no job file").
std::optional<TJobFile> ReadJobFileFor(TFileSystem& fs, const std::filesystem::path& qxFile);

// What a job file means for an imported job: the source of choices it is (ApplyChoiceSources), and what
// of it does not apply.
struct TJobMatch {
    // The lists of the fonts whose name matches (a font the file does not list, or lists under another
    // name, gets the defaults), and the capacity the file names.
    TChoiceLayer Choices;
    TPerFont<bool> Listed{};             // the file's choice applies to the font, a big one
    std::vector<std::string> Mismatches; // "line 5: font 8 is named \"Large\" in demo.qx, not \"Big\""
    std::vector<std::string> Notes;      // "line 9: font 2 (Small) is not big; its choice has no effect"
};

// Matches a job file's fonts with the imported image in `state`.
TJobMatch MatchJob(const TJobFile& job, const TEditorState& state);

// Puts the matched choices into the editor (ApplyChoiceSources with the job file alone): every font on
// its defaults, then the file's, and the capacity the file names (none: the usual one).
// `texts`: the texts the match names, decoded (ReadChoiceTexts); a text not in it gives no code.
void ApplyJob(TEditorState& state, const TJobMatch& match, const TDecodedTexts& texts = {});

// Matches and applies a job file read from `file`, where any mismatch is an error: a QxError naming the
// file and each mismatch with its line, one a line, the editor unchanged. Returns the match (its notes to
// tell).
TJobMatch ApplyJobStrictly(TEditorState& state, const TJobFile& job, const std::filesystem::path& file);

// The choices in the editor as a job file: every big font, in index order, with its options and codes,
// every other font whose choice names codes, and the capacity the job names, if it names one.
TJobFile JobFromState(const TEditorState& state);

// Whether the editor's choices differ from those of `saved` (none: no job file, every big font on its
// defaults and no font naming codes). The groups of big fonts and every font's codes count; the capacity
// is not a choice the editor makes.
bool ChoicesDiffer(const TEditorState& state, const std::optional<TJobFile>& saved);

// The job file's text: a comment header naming the QX file, then version, capacity and the fonts in
// index order. The same choices always give the same bytes; version 1 unless a font names codes.
// Text files are named relative to `folder` (the job file's) when they are within it, else whole.
std::string JobFileText(const TJobFile& job, const std::string& qxFileName, const std::filesystem::path& folder = {});
// `utf8` as a TOML basic string, in quotes: quote, backslash, control characters and the line separators
// U+0085, U+2028 and U+2029 escaped, other characters as they are; a byte that is not part of a UTF-8
// sequence as \u00XX.
std::string TomlBasicString(std::string_view utf8);

// Writes a job file as the outputs are written, under its lock (CompanionLockFile; without `wait`, a
// lock another run holds is QxLockBusy): a new file beside it, flushed, then renamed over it, keeping the
// earlier file's permission bits, owner and group; a symbolic link at its name has its target written.
// What a killed writer left is cleaned up first. `qxFileName` is named in the header. Returns the file
// written. Throws QxError; on failure the earlier file is untouched.
std::filesystem::path WriteJobFile(TFileSystem& fs, const std::filesystem::path& file, const TJobFile& job,
                                   const std::string& qxFileName, bool sync = true, bool wait = false);

} // namespace qx
