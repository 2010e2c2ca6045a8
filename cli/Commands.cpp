#include "Commands.h"

#include "GlyphText.h"
#include "HelpFormat.h"
#include "JobFileArgs.h"
#include "Keep.h"
#include "Report.h"
#include "Streams.h"
#include "editor/ChoiceTexts.h"
#include "editor/Import.h"
#include "editor/JobNames.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "generate/Check.h"
#include "generate/Fit.h"
#include "generate/Generate.h"
#include "generate/GlyphBits.h"
#include "generate/OutputFiles.h"
#include "job/JobFile.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <functional>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <variant>

namespace qx {

namespace {

// What a run works out from the arguments once, before any job starts. What was typed stays in Args.
struct TRun {
    const TJobArgs& Args;
    TPrinter Printer;              // the report style, chosen once
    bool Notes = true;             // notes and warnings said on standard error (with --json too: the JSON holds them)
    bool Progress = true;          // progress on standard error when it is a terminal
    TStartThread StartThread = {}; // how -j's threads are started
};

// The width the tables fit: none with --wide, the terminal's when stdout is one, else 80 columns.
std::optional<int> TableColumns(const TJobArgs& a)
{
    if (a.Wide)
        return std::nullopt;
    return StdoutColumns().value_or(DefaultColumns);
}

TRun DeriveRun(const TJobArgs& a, const TStartThread& start)
{
    return {a, TPrinter(ChooseReportStyle(a.Json, a.Quiet, a.Files.size()), TableColumns(a)), !a.Quiet, !a.Quiet,
            start};
}

// How one job ended.
struct TJobOutcome {
    TJobOutcome(TOutcome result = TOutcome::Done, bool reported = false, std::string wrote = {})
        : Result(result), Reported(reported), Wrote(std::move(wrote))
    {
    }
    TOutcome Result;
    bool Reported;            // its report (or its line among several) went to standard output, or was tried
    std::string Wrote;        // the outputs it wrote ("A and B"), when it wrote them
    bool Interrupted = false; // a signal stopped it
};

// A step's result: what it made, or the outcome of the job it stopped.
template <typename T>
using TOrStopped = std::variant<T, TJobOutcome>;

// Where a job run among others in parallel reports its progress, step by step; empty when the job
// shows its own.
using TStepSink = std::function<void(int)>;

// What is said on standard error wrapped to its width (that of a terminal, else 80 columns).
std::string Wrapped(const std::string& text)
{
    return WrapMessage(text, static_cast<std::size_t>(StderrColumns().value_or(DefaultColumns)));
}

// Says an error on stderr as "qxfont: FILE: message" and, with --json, as a JSON object on stdout.
TJobOutcome Fail(const TRun& run, const std::string& file, const std::string& message, const std::string& line,
                 TOutcome outcome, const std::optional<TFaultPlace>& place = std::nullopt)
{
    SayError(Wrapped(line));
    if (const std::string text = run.Printer.Fault(file, message, place); !text.empty())
        WriteOut(text);
    return {outcome};
}

TJobOutcome Fail(const TRun& run, const std::string& file, const std::string& message,
                 TOutcome outcome = TOutcome::Fault)
{
    return Fail(run, file, message, file.empty() ? message : EscapeControls(file) + ": " + message, outcome);
}

TJobOutcome Fail(const TRun& run, const QxError& e, TOutcome outcome = TOutcome::Fault)
{
    std::optional<TFaultPlace> place;
    if (const auto* text = dynamic_cast<const QxTextError*>(&e))
        place = TFaultPlace{text->Line(), text->Column(), text->Offset()};
    TJobOutcome failed = Fail(run, PathText(e.File()), ErrorMessage(e), ErrorLine(e), outcome, place);
    failed.Interrupted = e.Code() == std::errc::interrupted;
    return failed;
}

// The same for a message that may name what was typed, however long.
TJobOutcome FailWrapped(const TRun& run, const std::string& file, const std::string& message, TOutcome outcome)
{
    return Fail(run, file, message, EscapeControls(file) + ": " + ShortenLongWords(message), outcome);
}

// Among several jobs, each note names its job first, as a fault does.
void SayNotes(const std::vector<std::string>& notes, const TRun& run, const std::string& qxFile)
{
    if (!run.Notes)
        return;
    const std::string job = (run.Args.Files.size() > 1 ? EscapeControls(qxFile) + ": " : "") + "note: ";
    for (const std::string& n : notes)
        SayError(Wrapped(job + n));
}

// Writes a job's report as the run's style renders it (nothing when quiet); when it cannot be written, the
// fault said, the outcome of the job that `outcome` becomes.
std::optional<TJobOutcome> SayReport(const std::string& text, TJobOutcome& outcome)
{
    if (text.empty())
        return std::nullopt;
    outcome.Reported = true;
    if (WriteOut(text))
        return std::nullopt;
    if (outcome.Wrote.empty()) {
        SayError(WriteFailure());
        return TJobOutcome{TOutcome::Fault, true};
    }
    SayError(Wrapped("wrote " + outcome.Wrote + ", but " + WriteFailure()));
    return TJobOutcome{TOutcome::ReportLost, true, outcome.Wrote};
}

bool EndsWithQx(const std::string& file)
{
    if (file.size() < 3)
        return false;
    const std::string end = file.substr(file.size() - 3);
    return end[0] == '.' && std::tolower(static_cast<unsigned char>(end[1])) == 'q' &&
           std::tolower(static_cast<unsigned char>(end[2])) == 'x';
}

// Every argument is a QX file's name, checked as typed before anything is derived from it or any job
// runs; the fault said when one is not.
std::optional<TJobOutcome> CheckJobFileNames(const TRun& run)
{
    for (const std::string& file : run.Args.Files) {
        if (EndsWithQx(file) && std::filesystem::path(file).filename() != ".qx")
            continue;
        if (file.empty())
            return Fail(run, file, "expected a .qx file, not an empty name", TOutcome::UsageError);
        const bool keepValue = file.find('=') != std::string::npos;
        std::string hint;
        if (keepValue)
            hint = " (--keep takes one FONT=SPEC each time it is given)";
        else if (const std::filesystem::path qx = std::filesystem::path(file).replace_extension(".qx");
                 qx != file && std::filesystem::path(file).has_stem() &&
                 RealFileSystem().Kind(qx) != TFileKind::Missing)
            hint = "; did you mean " + EscapeControls(PathText(qx)) + "?";
        return Fail(run, file, "expected a .qx file" + hint, TOutcome::UsageError);
    }
    return std::nullopt;
}

// The state of an imported job with the choices applied, and what the report warns of.
struct TJob {
    TEditorState State;
    std::vector<std::string> Warnings;
    TPerFont<bool> Kept{}; // fonts that --keep names
    std::vector<int> Maps; // fonts whose character map the report shows
    TAppliedJobFile JobFile;
};

// Warns of a QX file whose name is that of an output: the job then makes outputs of outputs.
void WarnOfOutputAsInput(TJob& job, const std::string& qxFile, const TJobArgs& a)
{
    const std::string name = PathText(std::filesystem::path(qxFile).stem());
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "_t") == 0)
        job.Warnings.push_back(EscapeControls(qxFile) + " looks like an output; this job makes " +
                               EscapeControls(QxOutName(qxFile, a.OutputDir)) + " and " +
                               EscapeControls(FntOutName(job.State.FntFileName, a.OutputDir)));
}

// --keep's choices, font by font, for the command line's layer of choices.
std::optional<TJobOutcome> ReadKeeps(TJob& job, const std::string& qxFile, const TRun& run, TChoiceLayer& layer)
{
    for (const std::string& text : run.Args.Keeps) {
        const TKeepArg k = ParseKeepArg(text); // its form was checked with the options
        int font = 0;
        try {
            font = ResolveKeepFont(job.State.QxImage, k.Font);
        } catch (const std::invalid_argument& e) {
            return FailWrapped(run, qxFile, e.what(), TOutcome::UsageError);
        }
        if (job.Kept[font]) // the last one winning silently would hide a typing slip
            return Fail(run, qxFile, "--keep names " + FontLabel(job.State.QxImage, font) + " twice",
                        TOutcome::UsageError);
        layer.Fonts[static_cast<std::size_t>(font)] = k.Spec;
        job.Kept[font] = true;
    }
    return std::nullopt;
}

// Notes of the fonts on which --keep has no effect, or a part of it none: `without` is the choice the
// job has without --keep's lists, the job's choice the one with them.
void NoteKeepsWithoutEffect(TJob& job, const TChoiceLayer& keeps, const TJobChoice& without)
{
    for (int font = 1; font <= FontCount; ++font) {
        const std::optional<TKeepSpec>& spec = keeps.Fonts[static_cast<std::size_t>(font)];
        if (!spec)
            continue;
        const std::string label = FontLabel(job.State.QxImage, font);
        const bool big = job.State.BigFont[font];
        const TFontChoice& now = job.State.Choice[font];
        if (!job.State.FontUsed[font])
            job.Warnings.push_back(label + " is used by no text entry; --keep has no effect on it");
        else if (!big && KeptCodes(big, now) == KeptCodes(big, without[font]))
            job.Warnings.push_back(label + " is not big; --keep has no effect on it");
        // "all" says what a font that is not big does anyway: keep every code (but those dropped).
        else if (const bool all = spec->ListsGroups && spec->Groups == TFontOptions::All();
                 !big && !now.FromText && ((spec->NamesGroups() && !all) || spec->Codes.Add.any()))
            job.Warnings.push_back(label + " is not big: it keeps every code but those dropped; the groups and codes "
                                           "--keep adds have no effect on it");
    }
}

// The fonts --map names, in the order given ("all": every used font).
std::optional<TJobOutcome> ResolveMaps(TJob& job, const std::string& qxFile, const TRun& run)
{
    for (const std::string& font : run.Args.Maps) {
        if (font == "all") {
            for (int i = 1; i <= FontCount; ++i)
                if (job.State.FontUsed[i] && std::find(job.Maps.begin(), job.Maps.end(), i) == job.Maps.end())
                    job.Maps.push_back(i);
            continue;
        }
        try {
            const int resolved = ResolveKeepFont(job.State.QxImage, font, "--map");
            // A font named twice (by index and by name, or within "all") is drawn once.
            if (std::find(job.Maps.begin(), job.Maps.end(), resolved) == job.Maps.end())
                job.Maps.push_back(resolved);
        } catch (const std::invalid_argument& e) {
            return FailWrapped(run, qxFile, e.what(), TOutcome::UsageError);
        }
    }
    return std::nullopt;
}

// Imports the job into `job` (a new one) and applies the job file, then --keep; what stopped it, if anything.
// The job is made where the caller holds it: an editor state is copied, not moved, with its images.
std::optional<TJobOutcome> LoadJob(const std::string& qxFile, const TRun& run, TJob& job)
{
    const TJobArgs& a = run.Args;
    // A job's QX file is one before any other name is derived from it.
    if (RealFileSystem().Kind(qxFile) == TFileKind::Directory)
        return Fail(run, QxError(qxFile + " is a directory", qxFile));
    try {
        job.Warnings = ImportQxFile(job.State, qxFile).Warnings;
    } catch (const QxError& e) {
        return Fail(run, e);
    }
    try {
        // The job file's choices and capacity, then --capacity over its capacity and --keep's over its
        // choices font by font.
        job.JobFile = ReadJobFileArgs(job.State, qxFile, a.JobFile);
    } catch (const QxError& e) {
        // A fault in the job file beside the QX file need not stop the job.
        const bool beside = a.JobFile.File.empty() && e.File() == JobFileNameFor(qxFile);
        return Fail(run, PathText(e.File()), ErrorMessage(e), ErrorLine(e) + (beside ? " (--no-job ignores it)" : ""),
                    TOutcome::Fault);
    }
    job.Warnings.insert(job.Warnings.end(), job.JobFile.Notes.begin(), job.JobFile.Notes.end());
    TChoiceSources sources;
    sources.JobFile = job.JobFile.Choices;
    if (a.CapacityGiven)
        sources.CommandLine.Capacity = a.Capacity;
    WarnOfOutputAsInput(job, qxFile, a);
    if (!a.Texts.empty()) {
        std::vector<TTextSource> texts;
        for (const std::string& t : a.Texts)
            texts.push_back(TTextSource{t});
        sources.CommandLine.Texts = std::move(texts);
    }
    if (!a.TextEncoding.empty())
        sources.CommandLine.TextEncoding = TextEncodingNamed(a.TextEncoding);
    if (auto stopped = ReadKeeps(job, qxFile, run, sources.CommandLine))
        return *stopped;
    // Every text the choice names, read again at each run: the outputs follow when the strings change.
    TDecodedTexts texts;
    try {
        texts = ReadChoiceTexts(RealFileSystem(), sources, TextEncodingOf(sources, job.State.Choice.TextEncoding),
                                job.JobFile.File.value_or(std::filesystem::path()));
    } catch (const QxTextError& e) {
        return Fail(run, e, TOutcome::UsageError);
    } catch (const QxError& e) {
        return Fail(run, e);
    }
    TChoiceSources withoutKeeps = sources;
    withoutKeeps.CommandLine.Fonts = {};
    const TJobChoice without = ApplyChoiceSources(job.State.Choice, job.State.ChoiceFonts(), withoutKeeps, texts);
    job.State.Choice = ApplyChoiceSources(job.State.Choice, job.State.ChoiceFonts(), sources, texts);
    NoteKeepsWithoutEffect(job, sources.CommandLine, without);
    if (auto stopped = ResolveMaps(job, qxFile, run))
        return *stopped;
    return std::nullopt;
}

// Standard output in pieces of bounded size: a glyph's drawing or its words may take more memory than
// the run has, whole.
class TChunkedOut {
public:
    std::string& Text() { return text_; }
    // Writes what is held once there is enough of it; false once a write failed.
    bool Flush(bool always = false)
    {
        if (!always && text_.size() < ChunkBytes)
            return ok_;
        if (ok_)
            ok_ = WriteOut(text_);
        text_.clear();
        return ok_;
    }
    bool Ok() const { return ok_; }

private:
    static constexpr std::size_t ChunkBytes = 1 << 16;
    std::string text_;
    bool ok_ = true;
};

// The fonts and codes --glyph names, in the order given.
TOrStopped<std::vector<std::pair<int, int>>> ResolveGlyphs(const TJob& job, const std::string& qxFile, const TRun& run)
{
    std::vector<std::pair<int, int>> glyphs;
    for (const std::string& text : run.Args.Glyphs) {
        const TGlyphArg arg = ParseGlyphArg(text); // its form was checked with the options
        int font = 0;
        try {
            font = ResolveKeepFont(job.State.QxImage, arg.Font, "--glyph");
        } catch (const std::invalid_argument& e) {
            return FailWrapped(run, qxFile, e.what(), TOutcome::UsageError);
        }
        for (const int code : arg.Codes)
            glyphs.emplace_back(font, code);
    }
    return glyphs;
}

std::string JsonString(const std::string& s)
{
    std::string text = DumpJson(nlohmann::ordered_json(s), true);
    text.pop_back(); // its line feed
    return text;
}

// One glyph as JSON, its words streamed from `in`: an object of the "glyphs" list.
void WriteGlyphJson(TChunkedOut& out, const TJob& job, int font, int code, TFntReader& in)
{
    const TEditorState& st = job.State;
    const TGlyphRowShape shape(st, font);
    std::string& t = out.Text();
    const TGlyphFigures place = GlyphPlace(st, font, code, in.SizeWords());
    const bool kept = st.FontUsed[font] && KeepsCode(st.BigFont[font], st.Choice[font], code);
    t += "    {\"font\": " + std::to_string(font) +
         ", \"name\": " + JsonString(Latin1ToUtf8(st.QxImage.FontName(font))) + ", \"code\": " + std::to_string(code) +
         ", \"used\": " + (place.Used ? "true" : "false") + ", \"big\": " + (place.Big ? "true" : "false") +
         ", \"kept\": " + (kept ? "true" : "false") + ",\n     \"rowWords\": " + std::to_string(place.RowWords) +
         ", \"rows\": " + std::to_string(place.Rows) + ", \"trailingWords\": " + std::to_string(place.TrailingWords) +
         ", \"wordsAfter\": " + std::to_string(place.WordsAfter) +
         ", \"croppedWords\": " + std::to_string(place.CroppedWords) + ",\n     \"words\": [";
    ReadGlyphRows(st, font, code, in,
                  [&](std::int64_t row, std::int64_t word, const std::uint32_t* words, std::size_t n) {
                      if (word == 0)
                          t += row == 0 ? "\n       [" : ",\n       [";
                      for (std::size_t k = 0; k < n; ++k) {
                          if (word != 0 || k != 0)
                              t += ", ";
                          t += std::to_string(words[k]);
                      }
                      if (word + static_cast<std::int64_t>(n) == place.RowWords)
                          t += ']';
                      out.Flush();
                  });
    t += place.Rows == 0 ? "],\n     \"lostMask\": [" : "\n     ],\n     \"lostMask\": [";
    for (std::int64_t j = 0; j < place.RowWords; ++j) {
        t += (j == 0 ? "" : ", ") + std::to_string(shape.LostMask(j));
        out.Flush();
    }
    t += "],\n     \"lostRows\": [";
    std::int64_t lostBits = 0;
    if (shape.LosesAny()) {
        std::int64_t listed = 0;
        std::int64_t last = -1; // the last row listed
        lostBits = ReadGlyphRows(st, font, code, in,
                                 [&](std::int64_t row, std::int64_t word, const std::uint32_t* words, std::size_t n) {
                                     for (std::size_t k = 0; k < n && last != row; ++k)
                                         if ((words[k] & shape.LostMask(word + static_cast<std::int64_t>(k))) != 0) {
                                             t += (listed++ == 0 ? "" : ", ") + std::to_string(row);
                                             last = row;
                                         }
                                     out.Flush();
                                 })
                       .LostBits;
    }
    t += "], \"lostBits\": " + std::to_string(lostBits) + "}";
}

// One glyph drawn: its header line, then a line a row, streamed from `in`.
void WriteGlyphText(TChunkedOut& out, const TJob& job, int font, int code, TFntReader& in, TBitOrder order)
{
    const TEditorState& st = job.State;
    const TGlyphRowShape shape(st, font);
    // The header gives what the conversion drops before the rows show it: a first read counts it.
    TGlyphFigures figures = GlyphPlace(st, font, code, in.SizeWords());
    figures.LostRows = 0;
    figures.LostBits = 0;
    if (shape.LosesAny())
        figures = ReadGlyphRows(st, font, code, in);
    const bool kept = st.FontUsed[font] && KeepsCode(st.BigFont[font], st.Choice[font], code);
    std::string& t = out.Text();
    t += GlyphHeader(st.QxImage, figures, kept);
    ReadGlyphRows(st, font, code, in, [&](std::int64_t, std::int64_t word, const std::uint32_t* words, std::size_t n) {
        for (std::size_t k = 0; k < n; ++k)
            AppendWordPixels(t, shape, words[k], word + static_cast<std::int64_t>(k), order);
        if (word + static_cast<std::int64_t>(n) == figures.RowWords)
            t += '\n';
        out.Flush();
    });
}

// info --glyph: the glyphs it names drawn, or as JSON, instead of the report. Every glyph is checked to
// be readable before anything is written.
TJobOutcome GlyphJob(const std::string& qxFile, const TRun& run, const TJob& job)
{
    const TJobArgs& a = run.Args;
    TOrStopped<std::vector<std::pair<int, int>>> resolved = ResolveGlyphs(job, qxFile, run);
    if (const auto* stopped = std::get_if<TJobOutcome>(&resolved))
        return *stopped;
    const auto& glyphs = std::get<std::vector<std::pair<int, int>>>(resolved);
    SayNotes(job.Warnings, run, qxFile);
    TChunkedOut out;
    TJobOutcome outcome{TOutcome::Done};
    try {
        const auto input = RealFileSystem().OpenRead(job.State.FntFileName);
        TFntReader in(*input);
        for (const auto& [font, code] : glyphs)
            (void)GlyphPlace(job.State, font, code, in.SizeWords());
        if (a.Quiet && !a.Json)
            return outcome;
        outcome.Reported = true;
        if (a.Json) {
            nlohmann::ordered_json head = {{"schema", JsonSchema},
                                           {"command", "info"},
                                           {"qx", qxFile},
                                           {"fnt", job.State.FntFileName},
                                           {"job", job.JobFile.File ? nlohmann::ordered_json(job.JobFile.File->string())
                                                                    : nlohmann::ordered_json(nullptr)},
                                           {"warnings", job.Warnings}};
            std::string text = DumpJson(head);
            text.erase(text.rfind('}')); // the object goes on with the glyphs
            while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
                text.pop_back();
            out.Text() = text + ",\n  \"glyphs\": [\n";
            for (std::size_t k = 0; k < glyphs.size(); ++k) {
                if (k != 0)
                    out.Text() += ",\n";
                WriteGlyphJson(out, job, glyphs[k].first, glyphs[k].second, in);
            }
            out.Text() += "\n  ]\n}\n";
        } else {
            const TBitOrder order = a.MsbFirst ? TBitOrder::MostSignificantFirst : TBitOrder::Stream;
            out.Text() = GlyphLegend(order);
            for (const auto& [font, code] : glyphs) {
                out.Text() += '\n';
                WriteGlyphText(out, job, font, code, in, order);
            }
        }
    } catch (const QxError& e) {
        if (!out.Text().empty() || outcome.Reported)
            out.Flush(true); // what was drawn before the file failed
        return Fail(run, e);
    }
    if (!out.Flush(true)) {
        SayError(WriteFailure());
        return {TOutcome::Fault, true};
    }
    return outcome;
}

// With --against, the choice in effect compared with the one the older job file gives, on the same
// image, into the report; a fault in that file stops the job.
std::optional<TJobOutcome> CompareAgainst(const std::string& qxFile, const TJob& job, TJobReport& report,
                                          const TRun& run)
{
    const TJobArgs& a = run.Args;
    if (a.Against.empty())
        return std::nullopt;
    TAppliedJobFile old;
    try {
        old = ReadJobFileArgs(job.State, qxFile, TJobFileArgs{a.Against, false, false});
    } catch (const QxError& e) {
        return Fail(run, e);
    }
    TChoiceSources sources;
    sources.JobFile = old.Choices;
    // The texts the old job file names, as they are now (relative to its folder, as a run reads them).
    TDecodedTexts texts;
    try {
        texts = ReadChoiceTexts(RealFileSystem(), sources, TextEncodingOf(sources, DefaultChoice().TextEncoding),
                                old.File.value_or(std::filesystem::path()));
    } catch (const QxError& e) {
        return Fail(run, e);
    }
    const TJobChoice before = ApplyChoiceSources(DefaultChoice(), job.State.ChoiceFonts(), sources, texts);
    report.Against = CompareChoices(job.State, before, job.State.Choice);
    report.AgainstFile = old.File ? PathText(*old.File) : a.Against;
    report.AgainstAll = a.AgainstAll;
    return std::nullopt;
}

TJobOutcome InfoJob(const std::string& qxFile, const TRun& run, const TStepSink&)
{
    TJob job;
    if (auto stopped = LoadJob(qxFile, run, job))
        return *stopped;
    if (!run.Args.Glyphs.empty())
        return GlyphJob(qxFile, run, job);
    // What the conversion drops of the big fonts' glyphs; a font data file that cannot be read is one of
    // the problems found below.
    try {
        ReadLostRows(job.State);
    } catch (const QxError&) {
    }
    TJobReport report = MakeReport("info", job.State, ProjectOutput(job.State));
    report.Warnings = job.Warnings;
    for (std::string& note : MissingGlyphsNotes(report.Projection))
        report.Warnings.push_back(std::move(note));
    for (std::string& note : LostBitsNotes(report.Projection))
        report.Warnings.push_back(std::move(note));
    report.Maps = job.Maps;
    if (job.JobFile.File)
        report.JobFile = job.JobFile.File->string();

    // Every check Generate runs before it writes, against the font data file as it is now.
    const std::vector<QxError> problems = FindGenerateProblems(job.State, report.Projection);
    for (const QxError& e : problems)
        report.Problems.push_back({PathText(e.File()), e.what()});
    if (auto stopped = CompareAgainst(qxFile, job, report, run))
        return *stopped;

    SayNotes(report.Warnings, run, qxFile);
    // With --against, an output the choice in effect makes too large is said as generate says it.
    TJobOutcome outcome{!problems.empty()                                  ? TOutcome::Fault
                        : report.Against && !report.Projection.Memory.Fits ? TOutcome::OverCapacity
                                                                           : TOutcome::Done};
    if (auto lost = SayReport(run.Printer.Report(qxFile, report), outcome))
        return *lost;
    for (const QxError& e : problems)
        SayError(Wrapped(ErrorLine(e)));
    return outcome;
}

// The output folder, when one is given, is a folder.
std::optional<TJobOutcome> CheckOutputDir(const TRun& run)
{
    const std::string& dir = run.Args.OutputDir;
    if (dir.empty())
        return std::nullopt;
    const TFileKind kind = RealFileSystem().Kind(dir);
    if (kind == TFileKind::Missing && run.Args.Check) // the outputs are missing: stale, as --check says
        return std::nullopt;
    if (kind == TFileKind::Missing)
        return Fail(run, dir, "the output folder does not exist");
    if (kind != TFileKind::Directory && kind != TFileKind::Link) // a link to a folder is one
        return Fail(run, dir, "the output folder is not a directory");
    return std::nullopt;
}

// With --fit, the groups that make the output fit, chosen for the fonts --keep does not name.
std::optional<TFitResult> FitIfAsked(TJob& job, const TJobArgs& a)
{
    if (!a.Fit)
        return std::nullopt;
    TFitResult fitted = FitToMemory(job.State, job.Kept);
    SetGroups(job.State.Choice, fitted.Options);
    return fitted;
}

// The whole report, made before anything is written: nothing can fail once the pair is in place (the job
// file saved is named once it is). The projection is worked out once: the fit's, or that of the options
// as given.
TJobReport GenerateReport(const TJob& job, const std::optional<TFitResult>& fitted, const TJobArgs& a)
{
    // The codes' figures only where the report shows them (JSON, the maps; the pass then counts lost rows).
    const TProjectionDetail detail = a.Json || !a.Maps.empty() ? TProjectionDetail::Codes : TProjectionDetail::Fonts;
    TJobReport report =
        MakeReport("generate", job.State, fitted ? fitted->Projection : ProjectOutput(job.State, detail), a.OutputDir);
    report.Warnings = job.Warnings;
    for (std::string& note : MissingGlyphsNotes(report.Projection))
        report.Warnings.push_back(std::move(note));
    report.Maps = job.Maps;
    report.DryRun = a.DryRun;
    if (fitted) {
        report.FitFonts = fitted->Chosen;
        report.FitFits = fitted->Fits;
        report.FitKeeps = KeepOptionsText(job.State, fitted->Chosen);
    }
    if (job.JobFile.File)
        report.JobFile = job.JobFile.File->string();
    return report;
}

// --fit found no choice that fits: the report, then why, and nothing written.
TJobOutcome SayNothingFits(const std::string& qxFile, const TJobReport& report, const TRun& run)
{
    SayNotes(report.Warnings, run, qxFile);
    TJobOutcome outcome{TOutcome::OverCapacity};
    if (auto lost = SayReport(run.Printer.Report(qxFile, report), outcome))
        return *lost;
    const TMemoryUsage& m = report.Projection.Memory;
    std::string fonts;
    for (const int i : *report.FitFonts)
        fonts += (fonts.empty() ? "" : ", ") + std::to_string(i);
    SayError(Wrapped(EscapeControls(qxFile) + ": does not fit in " + GroupedNumber(m.Capacity) + " bytes " +
                     (fonts.empty() ? "with the groups --keep gives (--fit has no other big font to choose for)"
                                    : "even with no optional group kept in font(s) " + fonts) +
                     ": the smallest output is " + GroupedNumber(m.Bytes) + " bytes (" + MemoryFigureText(m) +
                     "); nothing written"));
    return outcome;
}

// How the pass treats the outputs: the options' choices, and a wait said as it starts.
TOutputOptions OutputOptions(const std::string& qxFile, const TJobArgs& a)
{
    TOutputOptions outputs{!a.NoSync, !a.NoWait, {}};
    outputs.OutputDir = a.OutputDir;
    // What the conversion drops is counted where a report shows it: the JSON's lostBits, the maps.
    outputs.CountLostRows = a.Json || !a.Maps.empty();
    // Said at once, also among jobs in parallel: the wait may go on. -q says nothing but faults.
    if (!a.Quiet)
        outputs.OnWaiting = [qxFile] {
            SayErrorNow(Wrapped(EscapeControls(qxFile) + ": waiting for another run on this job to finish"));
        };
    return outputs;
}

// Runs `pass` with the progress it shows: its own line on a terminal, or the steps of jobs in parallel.
// A fault that stops it ends the job.
template <typename TPass>
auto WithProgress(const std::string& qxFile, const TRun& run, const TStepSink& steps, const TPass& pass)
    -> TOrStopped<decltype(pass(TProgress()))>
{
    try {
        TProgressLine progress(EscapeControls(qxFile), run.Progress && !steps);
        TProgress step; // none when nothing shows it: the pass then calls nothing per character
        if (steps)
            step = [&](int done) { steps(done + 1); };
        else if (progress.On())
            step = [&](int done) { progress.Show(done + 1, ProgressSteps); };
        return pass(step);
    } catch (const QxLockBusy& e) {
        return Fail(run, e, TOutcome::LockBusy);
    } catch (const QxError& e) {
        return Fail(run, e);
    }
}

// Writes the pair (or, with --dry-run, goes through the pass writing nothing). With --save-job, the job
// file goes in with the pair, under its lock.
TOrStopped<TGenerateResult> WritePair(const std::string& qxFile, const TEditorState& state, TJobReport& report,
                                      const TRun& run, const TStepSink& steps)
{
    TOutputOptions outputs = OutputOptions(qxFile, run.Args);
    if (run.Args.JobFile.Save && !run.Args.DryRun)
        outputs.Companion = JobFileToWrite(state, qxFile, run.Args.JobFile);
    return WithProgress(qxFile, run, steps, [&](const TProgress& step) {
        // The report's projection goes to the pass and comes back in its result (see GenerateJob).
        return Generate(state, std::move(report.Projection), step, RealFileSystem(), run.Args.DryRun, outputs);
    });
}

// --check: the pair on disk compared with what the pass makes, and the verdict said; nothing written.
TJobOutcome CheckPair(const std::string& qxFile, const TJob& job, TJobReport& report, const TRun& run,
                      const TStepSink& steps)
{
    const TOrStopped<TCheckResult> checked = WithProgress(qxFile, run, steps, [&](const TProgress& step) {
        return CheckOutputs(job.State, report.Projection, step, RealFileSystem(), OutputOptions(qxFile, run.Args));
    });
    if (const auto* stopped = std::get_if<TJobOutcome>(&checked))
        return *stopped;
    report.Checked = true;
    report.Difference = std::get<TCheckResult>(checked).Difference;
    SayNotes(report.Warnings, run, qxFile);
    TJobOutcome outcome{report.Difference               ? TOutcome::Stale
                        : report.Projection.Memory.Fits ? TOutcome::Done
                                                        : TOutcome::OverCapacity};
    if (auto lost = SayReport(run.Printer.Report(qxFile, report), outcome))
        return *lost;
    if (const auto& d = report.Difference)
        SayError(Wrapped(EscapeControls(d->File) + ": " +
                         (d->Missing ? "missing" : "not what this job makes: it " + DifferenceText(*d))));
    return outcome;
}

// With --save-job and --dry-run, the choices in effect written to the job file alone, the file written
// then named in the report.
std::optional<TJobOutcome> SaveJobAloneIfAsked(const std::string& qxFile, const TJob& job, TJobReport& report,
                                               const TRun& run)
{
    const TJobArgs& a = run.Args;
    if (!a.JobFile.Save || !a.DryRun)
        return std::nullopt;
    TOutputOptions options{!a.NoSync, !a.NoWait, {}};
    try {
        auto [file, notes] = WriteCompanion(RealFileSystem(), JobFileToWrite(job.State, qxFile, a.JobFile), options);
        report.SavedJob = PathText(file);
        SayNotes(notes, run, qxFile);
    } catch (const QxLockBusy& e) {
        return Fail(run, e, TOutcome::LockBusy);
    } catch (const QxError& e) {
        return Fail(run, e);
    }
    return std::nullopt;
}

// What a pass that went through comes to: the outcome, naming the files written, and the report with
// what the pass found.
TJobOutcome Written(TJobReport& report, TGenerateResult& result, const TJobArgs& a)
{
    // The projection the pass took, with what it counted of the rows that lose bits (the JSON's lostBits,
    // the map; info says it in notes).
    report.Projection = std::move(result.Projection);
    TJobOutcome outcome{report.Projection.Memory.Fits ? TOutcome::Done : TOutcome::OverCapacity};
    if (!result.CompanionName.empty()) {
        report.SavedJob = result.CompanionName;
        outcome.Wrote = EscapeControls(report.FntOut) + ", " + EscapeControls(report.QxOut) + " and " +
                        EscapeControls(result.CompanionName);
    } else if (!a.DryRun) {
        outcome.Wrote = EscapeControls(report.FntOut) + " and " + EscapeControls(report.QxOut);
    }
    return outcome;
}

TJobOutcome GenerateJob(const std::string& qxFile, const TRun& run, const TStepSink& steps)
{
    if (auto stopped = CheckOutputDir(run))
        return *stopped;
    TJob job;
    if (auto stopped = LoadJob(qxFile, run, job))
        return *stopped;
    const std::optional<TFitResult> fitted = FitIfAsked(job, run.Args);
    TJobReport report = GenerateReport(job, fitted, run.Args);
    if (auto stopped = CompareAgainst(qxFile, job, report, run))
        return *stopped;
    if (fitted && !fitted->Fits)
        return SayNothingFits(qxFile, report, run);
    if (run.Args.Check)
        return CheckPair(qxFile, job, report, run, steps);

    TOrStopped<TGenerateResult> generated = WritePair(qxFile, job.State, report, run, steps);
    if (const auto* stopped = std::get_if<TJobOutcome>(&generated))
        return *stopped;
    TGenerateResult& result = std::get<TGenerateResult>(generated);
    TJobOutcome outcome = Written(report, result, run.Args);
    SayNotes(report.Warnings, run, qxFile);
    SayNotes(result.Notes, run, qxFile);
    if (auto stopped = SaveJobAloneIfAsked(qxFile, job, report, run))
        return *stopped;
    if (auto lost = SayReport(run.Printer.Report(qxFile, report), outcome))
        return *lost;
    return outcome;
}

using TRunJob = TJobOutcome (*)(const std::string&, const TRun&, const TStepSink&);

// Runs one job of several; its line says which job a fault stopped (the fault itself is on standard error).
TJobOutcome RunOneOfSeveral(const std::string& file, const TRun& run, TRunJob job, const TStepSink& steps = {})
{
    TJobOutcome outcome;
    try {
        outcome = job(file, run, steps);
    } catch (const QxError& e) {
        outcome = Fail(run, e);
    } catch (const std::bad_alloc&) { // a limit on memory (ulimit -v), said in words
        outcome = Fail(run, file, "not enough memory for the job; nothing written");
    } catch (const std::exception& e) {
        outcome = Fail(run, file, e.what());
    }
    if (!outcome.Reported && outcome.Result != TOutcome::Done)
        if (const std::string line = run.Printer.Failed(file, ExitStatus(outcome.Result), outcome.Interrupted);
            !line.empty())
            WriteOut(line);
    return outcome;
}

// After a thread could not be started: says so once, with the jobs it left unstarted, and gives each of
// them its line (or, in JSON, its error).
TOutcome SayNotStarted(const TRun& run, const std::vector<char>& started, const std::string& why)
{
    const std::vector<std::string>& files = run.Args.Files;
    std::string names;
    std::size_t count = 0;
    for (std::size_t k = 0; k < files.size(); ++k)
        if (started[k] == 0) {
            names += (names.empty() ? "" : ", ") + EscapeControls(files[k]);
            ++count;
        }
    SayError(
        Wrapped("cannot start a thread for -j (" + why + "); " +
                (count == 0 ? std::string("every job had started")
                            : std::to_string(count) + " job" + (count == 1 ? "" : "s") + " not started: " + names)));
    for (std::size_t k = 0; k < files.size(); ++k)
        if (started[k] == 0)
            WriteOut(run.Printer.NotStarted(files[k], "cannot start a thread for -j (" + why + ")"));
    return TOutcome::Fault;
}

// After a signal stopped the run: a line (or, in JSON, an error) for each job it kept from starting.
void SayInterruptedBeforeStart(const TRun& run, const std::vector<char>& started)
{
    for (std::size_t k = 0; k < started.size(); ++k)
        if (started[k] == 0)
            WriteOut(run.Printer.NotStarted(run.Args.Files[k]));
}

// Runs the jobs on `threads` threads. Each job's lines are kept and said together when it ends, in the
// order the jobs end; one progress line on a terminal covers them all. No job starts once `interrupts`
// has caught a signal.
TOutcome RunInParallel(const TRun& run, TRunJob job, std::size_t threads, const TInterruptScope& interrupts)
{
    const std::vector<std::string>& files = run.Args.Files;
    const long long allSteps = static_cast<long long>(files.size()) * ProgressSteps;
    std::mutex saying; // guards what follows, and standard output and error
    TProgressLine progress(std::to_string(files.size()) + " jobs", run.Progress);
    std::vector<int> steps(files.size(), 0); // each job's, counted by its own thread alone
    std::atomic<long long> stepsDone{0};
    std::atomic<int> percentSaid{-1}; // the line is drawn only when the whole's percentage moves
    TOutcome worst = TOutcome::Done;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> refused{false}; // a thread could not be started: no job starts any more
    std::vector<char> started(files.size(), 0);

    auto work = [&] {
        for (std::size_t k = next++; k < files.size() && interrupts.Pending() == 0 && !refused; k = next++) {
            started[k] = 1;
            // No line to show: the jobs count nothing (and, their own lines being off too, show nothing).
            TStepSink mine;
            if (progress.On())
                mine = [&, k](int step) {
                    if (step <= steps[k])
                        return;
                    const long long done = stepsDone += step - steps[k];
                    steps[k] = step;
                    int drawn = percentSaid.load(std::memory_order_relaxed);
                    const auto percent = static_cast<int>(done * 100 / allSteps);
                    if (percent == drawn || !percentSaid.compare_exchange_strong(drawn, percent))
                        return;
                    const std::lock_guard hold(saying);
                    progress.Show(stepsDone, allSteps);
                };
            TCapturedOutput said;
            TJobOutcome done;
            {
                const TCaptureOutput capture(said);
                done = RunOneOfSeveral(files[k], run, job, mine);
            }
            const std::lock_guard hold(saying);
            stepsDone += ProgressSteps - steps[k];
            steps[k] = ProgressSteps;
            progress.Clear();
            if (!said.Err.empty())
                WriteErr(said.Err);
            if (!said.Out.empty() && !WriteOut(said.Out)) {
                SayError(Wrapped((done.Wrote.empty() ? "" : "wrote " + done.Wrote + ", but ") + WriteFailure()));
                done.Result = Worst(done.Result, done.Wrote.empty() ? TOutcome::Fault : TOutcome::ReportLost);
            }
            worst = Worst(worst, done.Result);
            progress.Show(stepsDone, allSteps);
        }
    };
    // A thread the system refuses (a limit on threads or memory) is a fault like any other: the jobs
    // already running finish, no other starts, and those not started are named.
    std::vector<std::thread> helpers;
    std::string refusal;
    for (std::size_t t = 1; t < threads && refusal.empty(); ++t) {
        try {
            helpers.push_back(run.StartThread(work));
        } catch (const std::system_error& e) {
            refusal = IoErrorWords(e.code());
            refused = true;
        }
    }
    if (refusal.empty())
        work();
    for (std::thread& t : helpers)
        t.join();
    if (!refusal.empty())
        worst = Worst(worst, SayNotStarted(run, started, refusal));
    else if (interrupts.Pending() != 0)
        SayInterruptedBeforeStart(run, started);
    return worst;
}

// Before any job of a call that writes runs: no two jobs write the same file, no job is given twice, and no
// input is a file the call replaces; else the call is refused, naming both jobs.
std::optional<TJobOutcome> CheckJobConflicts(const TRun& run)
{
    const TJobArgs& a = run.Args;
    std::vector<TJobFiles> jobs;
    try {
        for (const std::string& qx : a.Files) {
            const std::string fnt = FntFileNameFor(qx);
            TJobFiles job{qx, fnt, FntOutName(fnt, a.OutputDir), QxOutName(qx, a.OutputDir)};
            job.WritesPair = !a.DryRun;
            // The file --save-job writes: the one a link at its name leads to.
            if (a.JobFile.Save)
                job.JobFile = PathText(RealFileSystem().FileBehindLinks(JobFileToSave(qx, a.JobFile)));
            jobs.push_back(job);
        }
    } catch (const QxError&) {
        return std::nullopt; // a name too short for the rule, a loop of links: the job itself says so
    }
    const auto conflict = FindJobConflict(RealFileSystem(), jobs);
    if (!conflict)
        return std::nullopt;
    const std::string both = conflict->First == conflict->Second
                                 ? EscapeControls(conflict->First)
                                 : EscapeControls(conflict->First) + " and " + EscapeControls(conflict->Second);
    return Fail(run, conflict->First, both + ": " + conflict->Message + "; no job was run",
                "refused: " + both + ": " + conflict->Message + "; no job was run", TOutcome::UsageError);
}

// Before any job of a call that writes runs: every job's choices apply to it (each font --keep or --map
// names is one of its fonts), so that a usage error (exit 2) still means nothing was done. The first job
// they do not apply to says why, as it would have when run, and the call is refused.
std::optional<TJobOutcome> CheckEveryJobsChoices(const TRun& run)
{
    for (const std::string& file : run.Args.Files) {
        TCapturedOutput said;
        std::optional<TJobOutcome> stopped;
        {
            const TCaptureOutput capture(said);
            TJob job;
            stopped = LoadJob(file, run, job);
        }
        if (!stopped || stopped->Result != TOutcome::UsageError)
            continue; // a fault of the job's own is said when it runs
        WriteErr(said.Err);
        WriteOut(said.Out);
        SayError(
            Wrapped("refused: " + EscapeControls(file) + ": the options do not apply to this job; no job was run"));
        return TJobOutcome{TOutcome::UsageError};
    }
    return std::nullopt;
}

TOutcome EachJob(const TJobArgs& a, TRunJob job, bool writes, const TStartThread& start)
{
    const TRun run = DeriveRun(a, start);
    if (auto stopped = CheckJobFileNames(run))
        return stopped->Result;
    if (writes && !a.Check && (!a.DryRun || a.JobFile.Save))
        if (auto stopped = CheckJobConflicts(run))
            return stopped->Result;
    if (!a.JobFile.File.empty() && a.Files.size() > 1)
        return Fail(run, a.JobFile.File,
                    "--job names the job file of one job, not of " + std::to_string(a.Files.size()),
                    TOutcome::UsageError)
            .Result;
    if (!a.Glyphs.empty() && a.Files.size() > 1)
        return Fail(run, "", "--glyph draws the glyphs of one job, not of " + std::to_string(a.Files.size()),
                    TOutcome::UsageError)
            .Result;
    if (a.Against == StdinJobFile && a.JobFile.File == StdinJobFile)
        return Fail(run, "", "--against - and --job - cannot both read standard input", TOutcome::UsageError).Result;
    if (a.Against == StdinJobFile && a.Files.size() > 1)
        return Fail(run, "",
                    "--against - reads one job file from standard input, for one job, not for " +
                        std::to_string(a.Files.size()),
                    TOutcome::UsageError)
            .Result;
    if (a.JobFile.File == StdinJobFile && a.JobFile.Save)
        return Fail(run, "", "--save-job cannot write the job file to standard input (--job -)", TOutcome::UsageError)
            .Result;
    if (writes && !a.DryRun && !a.Check && a.Files.size() > 1)
        if (auto stopped = CheckEveryJobsChoices(run))
            return stopped->Result;
    const std::size_t threads =
        std::min<std::size_t>(a.Files.size(), a.Parallel > 0 ? static_cast<std::size_t>(a.Parallel)
                                                             : std::max(1U, std::thread::hardware_concurrency()));
    // Held over the whole run: an interrupt stops the jobs in hand (each cleans up and says so) and starts
    // no other; the process then ends of it, when every line is said.
    const auto interrupts = RealFileSystem().CatchInterrupts();
    if (threads > 1)
        return RunInParallel(run, job, threads, *interrupts);
    TOutcome worst = TOutcome::Done;
    std::vector<char> started(a.Files.size(), 0);
    for (std::size_t k = 0; k < a.Files.size() && interrupts->Pending() == 0; ++k) {
        started[k] = 1;
        worst = Worst(worst, RunOneOfSeveral(a.Files[k], run, job).Result);
    }
    if (interrupts->Pending() != 0)
        SayInterruptedBeforeStart(run, started);
    return worst;
}

} // namespace

std::thread StartThread(std::function<void()> work) { return std::thread(std::move(work)); }

TOutcome RunInfo(const TJobArgs& args) { return EachJob(args, InfoJob, false, StartThread); }

TOutcome RunGenerate(const TJobArgs& args, const TStartThread& start)
{
    return EachJob(args, GenerateJob, true, start);
}

TOutcome RunSample(const TSampleArgs& a)
{
    // A job there may be one the user made or changed: replaced only when asked.
    for (const std::string name : {"demo.qx", "demo.fnt"})
        if (const std::filesystem::path file = std::filesystem::path(a.Dir) / name;
            !a.Force && RealFileSystem().Kind(file) != TFileKind::Missing) {
            SayError(Wrapped(EscapeControls(PathText(file)) + ": there already; --force replaces it"));
            return TOutcome::Fault;
        }
    std::filesystem::path qx;
    try {
        TProgressLine progress(EscapeControls(a.Dir), !a.Quiet);
        qx = WriteSampleJob(a.Dir, a.Bytes, a.Shape, [&](std::uint64_t done, std::uint64_t total) {
            progress.Show(static_cast<long long>(done), static_cast<long long>(total));
        });
    } catch (const std::filesystem::filesystem_error& e) {
        SayError(Wrapped(EscapeControls(a.Dir) + ": cannot make the folder: " + e.code().message()));
        return TOutcome::Fault;
    } catch (const QxError& e) {
        SayError(Wrapped(ErrorLine(e)));
        return TOutcome::Fault;
    }
    if (!a.Quiet && !WriteOut("Wrote " + EscapeControls(PathText(qx)) + "\n      " +
                              EscapeControls(FntFileNameFor(PathText(qx))) + "\n")) {
        SayError(WriteFailure());
        return TOutcome::Fault;
    }
    return TOutcome::Done;
}

} // namespace qx
