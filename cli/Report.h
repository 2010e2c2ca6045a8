#pragma once

#include "generate/Check.h"
#include "generate/ChoiceChange.h"
#include "generate/Projection.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The version of the JSON layout every object qxfont prints carries as "schema": raised when a reader
// would break.
inline constexpr int JsonSchema = 1;

// Everything qxfont tells about a job, worked out before anything is written: one value, rendered as a
// text table or as JSON.
// Where in a text file a fault is (a text that cannot be decoded).
struct TFaultPlace {
    std::size_t Line = 0, Column = 0; // from 1; the column in characters
    std::uint64_t Offset = 0;         // in bytes, from 0
};

struct TJobReport {
    std::string Command;                 // "info" or "generate"
    std::optional<std::string> JobFile;  // the job file whose choices were applied
    std::optional<std::string> SavedJob; // generate --save-job: the job file written
    std::string QxFile, FntFile;

    TProjection Projection; // with the options the report is for: every figure it shows
    std::vector<std::string> Warnings;
    std::vector<int> Maps;          // the fonts whose character map the text shows (--map)
    std::vector<std::string> Texts; // the texts every used font keeps the characters of (the job's)

    // info: what Generate would refuse, each with its file.
    struct TProblem {
        std::string File, Message;
    };
    std::vector<TProblem> Problems;

    // generate
    bool DryRun = false;
    std::string FntOut, QxOut;
    std::optional<std::vector<int>> FitFonts; // with --fit: the fonts whose groups it chose
    std::string FitKeeps;                     // and their groups as --keep options
    bool FitFits = true;
    // generate --check: whether the pair on disk was compared, and where it first differs (none: current)
    bool Checked = false;
    std::optional<TOutputDifference> Difference;
    // --against: the choice in effect compared with an older job file's (AgainstFile); with AgainstAll the
    // text lists every used font, else those whose choice changed.
    std::optional<TChoiceChange> Against;
    std::string AgainstFile;
    bool AgainstAll = false;
};

// The report of an imported job with its options, whose projection is `projection`.
// The outputs it names are in `outputDir`, or beside the input when that is empty.
TJobReport MakeReport(const std::string& command, const TEditorState& state, TProjection projection,
                      const std::string& outputDir = {});

// "digits", "upper", "lower", "special": the groups kept, in that order; all four for a font that is not big.
std::vector<std::string> KeptGroupNames(const TFontProjection& font);
// A font's 256 codes as a 16 x 16 map, a line a high digit: each code present and kept, kept with set
// bits the conversion drops, present and dropped, or without a glyph; with its legend. 40 columns.
std::string CharMapText(const TFontProjection& font);
// The text files a font's choice keeps the characters of: the job's (when its choice comes from them),
// then its own, each once.
std::vector<std::string> FontTexts(const TJobReport& report, const TFontProjection& font);
// The notes of the fonts whose texts use codes they have no glyph for (MissingGlyphsNote), in index order.
std::vector<std::string> MissingGlyphsNotes(const TProjection& projection);
// The notes of the fonts whose kept glyphs lose set bits (LostBitsNote), in index order.
std::vector<std::string> LostBitsNotes(const TProjection& projection);

// "Memory usage: B bytes of C (P%), N bytes free", or "... (P%) does not fit, N bytes over".
std::string MemoryLine(const TMemoryUsage& memory);
// What --against found, font by font and in total, within `columns` (none: lines as long as they are).
std::string AgainstText(const TJobReport& report, std::optional<int> columns = 80);
// 12480 as "+12,480", -300 as "-300", 0 as "0".
std::string SignedNumber(std::int64_t value);

// The tables fit `columns` display columns (UTF-8 characters): long font names are cut short with an
// ellipsis, and info leaves out the columns a narrow view has no room for. No limit (nullopt) is the wide
// view: every column and every name whole.
inline constexpr int DefaultColumns = 80;
std::string InfoText(const TJobReport& report, std::optional<int> columns = DefaultColumns);
std::string GenerateText(const TJobReport& report, std::optional<int> columns = DefaultColumns);
nlohmann::ordered_json ReportJson(const TJobReport& report);
// The same as text, indented (or, `compact`, on one line), each font's object made only as it is written:
// a report holds up to 4096 codes, whose objects would take megabytes at once. Arrays and objects that
// hold no array or object take one line each.
std::string ReportJsonText(const TJobReport& report, bool compact = false);
// {"schema": 1, "error": {"file": ..., "message": ...}}
nlohmann::ordered_json ErrorJson(const std::string& file, const std::string& message);
// Serialises without ever throwing: bytes that are not UTF-8 (in paths) become U+FFFD; every control
// character in a string (C0, DEL, C1) is escaped as \u00NN. Indented, or compact on one line; a line feed
// after it.
std::string DumpJson(const nlohmann::ordered_json& doc, bool compact = false);

// How a run reports its jobs, chosen once from its options: the tables, one line a job (several jobs),
// one JSON object (one job), one compact JSON object a line (several jobs: JSON Lines), or nothing
// (--quiet without --json).
enum class TReportStyle { Text, Summary, Json, JsonLines, Quiet };
TReportStyle ChooseReportStyle(bool json, bool quiet, std::size_t jobs);

// What goes to standard output for each job, in the style chosen: the one place that renders it.
class TPrinter {
public:
    // `columns`: the width the tables fit (nullopt: every column and every name whole).
    TPrinter(TReportStyle style, std::optional<int> columns) : style_(style), columns_(columns) {}

    // The job's report; empty when quiet.
    std::string Report(const std::string& qxFile, const TJobReport& report) const;
    // What a fault says beside its line on standard error: as JSON, an error object; else nothing.
    std::string Fault(const std::string& file, const std::string& message,
                      const std::optional<TFaultPlace>& place = std::nullopt) const;
    // A job of several that a fault stopped before its report: its line, that names its exit status, or
    // says that a signal stopped it.
    std::string Failed(const std::string& qxFile, int status, bool interrupted = false) const;
    // A job of several that never started (a signal stopped the run first, or the thread to run it was
    // refused: `why`): its line (or, as JSON, its error object), so that every job of the call says how it
    // ended.
    std::string NotStarted(const std::string& qxFile, std::string_view why = "interrupted") const;

private:
    TReportStyle style_;
    std::optional<int> columns_;
};

} // namespace qx
