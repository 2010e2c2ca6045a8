// qxfont: the QX Font Editor's job from a terminal.
#include "Keep.h"
#include "Report.h"
#include "Version.h"
#include "editor/Import.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "generate/Fit.h"
#include "generate/Generate.h"
#include "sample/SampleJob.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <optional>

namespace {

using namespace qx;

constexpr int ExitDone = 0;
constexpr int ExitError = 1;
constexpr int ExitUsage = 2;
constexpr int ExitOverCapacity = 3;
constexpr int ExitReportLost = 4;
constexpr int ExitLockBusy = 5;

constexpr const char* Usage = "usage: qxfont info FILE.qx [--keep FONT=GROUPS]... [--capacity BYTES] [--json]\n"
                              "       qxfont generate FILE.qx [--keep FONT=GROUPS]... [--fit] [--capacity BYTES]\n"
                              "                       [--dry-run] [--json] [--no-sync] [--no-wait]\n"
                              "       qxfont sample DIR [--size MIB] [--shape sample|widths]\n"
                              "commands: info, generate, sample, help\n"
                              "Run 'qxfont --help' for more.\n";

int PrintError(const QxError& e)
{
    std::cerr << "qxfont: " << e.Describe() << "\n";
    return ExitError;
}

// The options both reports take.
struct TJobOptions {
    std::vector<std::string> Keeps;
    std::string Capacity = std::to_string(MemoryCapacity);
    bool Json = false;
};

// Says an error on stderr as "qxfont: FILE: message" and, with --json, as a JSON object on stdout.
int Fail(const TJobOptions& o, const std::string& file, const std::string& message, const std::string& line, int status)
{
    std::cerr << "qxfont: " << line << "\n";
    if (o.Json) {
        const std::string doc = DumpJson(ErrorJson(file, message));
        std::fwrite(doc.data(), 1, doc.size(), stdout);
        std::fflush(stdout);
    }
    return status;
}

int Fail(const TJobOptions& o, const std::string& file, const std::string& message, int status = ExitError)
{
    return Fail(o, file, message, file.empty() ? message : EscapeControls(file) + ": " + message, status);
}

int Fail(const TJobOptions& o, const QxError& e, int status = ExitError)
{
    return Fail(o, PathText(e.File()), e.what(), e.Describe(), status);
}

// Writes a report to standard output; false, with errno set, when it did not get there whole.
bool WriteReport(const std::string& text)
{
    errno = 0;
    std::fwrite(text.data(), 1, text.size(), stdout);
    return std::fflush(stdout) == 0 && !std::ferror(stdout);
}

std::string WriteFailure()
{
    return std::string("cannot write the report to standard output: ") +
           (errno != 0 ? std::strerror(errno) : "write error");
}

bool StdoutClosed = false;

bool Report(const std::string& text)
{
    if (StdoutClosed) {
        errno = EBADF;
        return false;
    }
    return WriteReport(text);
}

// "--capacity BYTES": a positive multiple of 4.
std::optional<std::uint64_t> ParseCapacity(const std::string& text)
{
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || value == 0 || value % 4 != 0)
        return std::nullopt;
    return value;
}

// Imports the job and applies --keep: the state and what the report warns of; nullopt after a failure,
// with `status` set.
struct TJob {
    TEditorState State;
    std::vector<std::string> Warnings;
    TPerFont<bool> Kept{}; // fonts that --keep names
    std::uint64_t Capacity = MemoryCapacity;
};
std::optional<TJob> LoadJob(const std::string& qxFile, const TJobOptions& o, int& status)
{
    std::vector<TKeepArg> parsed;
    try {
        for (const auto& k : o.Keeps)
            parsed.push_back(ParseKeep(k));
    } catch (const std::invalid_argument& e) {
        status = Fail(o, "", e.what(), ExitUsage);
        return std::nullopt;
    }
    const auto capacity = ParseCapacity(o.Capacity);
    if (!capacity) {
        status = Fail(o, "", "--capacity takes a positive number of bytes, a multiple of 4: \"" + o.Capacity + "\"",
                      ExitUsage);
        return std::nullopt;
    }

    TJob job;
    job.Capacity = *capacity;
    try {
        job.Warnings = ImportQxFile(job.State, qxFile).Warnings;
    } catch (const QxError& e) {
        status = Fail(o, e);
        return std::nullopt;
    }
    for (const auto& k : parsed) {
        const auto font = ResolveKeepFont(job.State.QxImage, k.Font);
        if (!font) {
            status = Fail(o, qxFile,
                          "--keep names font \"" + k.Font +
                              "\", which is neither an index 1..16 nor a font's name in this file",
                          ExitUsage);
            return std::nullopt;
        }
        if (job.Kept[*font]) { // the last one winning silently would hide a typing slip
            status = Fail(o, qxFile, "--keep names " + FontLabel(job.State.QxImage, *font) + " twice", ExitUsage);
            return std::nullopt;
        }
        if (!job.State.BigFont[*font])
            job.Warnings.push_back(FontLabel(job.State.QxImage, *font) + " is not big; --keep has no effect on it");
        job.State.FontOptions[*font] = k.Options;
        job.Kept[*font] = true;
    }
    return job;
}

// ---- info ----

int RunInfo(const std::string& qxFile, const TJobOptions& o)
{
    int status = ExitDone;
    std::optional<TJob> job = LoadJob(qxFile, o, status);
    if (!job)
        return status;
    TJobReport report = MakeReport("info", job->State, ProjectOutput(job->State, job->Capacity));
    report.Warnings = job->Warnings;

    // Every check Generate runs before it writes, against the font data file as it is now.
    const std::vector<QxError> problems = FindGenerateProblems(job->State, report.Projection);
    for (const QxError& e : problems)
        report.Problems.push_back({PathText(e.File()), e.what()});

    if (!Report(o.Json ? DumpJson(ReportJson(report)) : InfoText(report))) {
        std::cerr << "qxfont: " << WriteFailure() << "\n";
        return ExitError;
    }
    for (const QxError& e : problems)
        PrintError(e);
    return problems.empty() ? ExitDone : ExitError;
}

// ---- generate ----

int RunGenerate(const std::string& qxFile, const TJobOptions& o, bool fit, bool dryRun, TOutputOptions outputs)
{
    int status = ExitDone;
    std::optional<TJob> job = LoadJob(qxFile, o, status);
    if (!job)
        return status;
    TEditorState& state = job->State;

    // The projection is worked out once: the fit's, or that of the options as given.
    std::optional<TFitResult> fitted;
    if (fit) {
        fitted = FitToMemory(state, job->Kept, job->Capacity);
        state.FontOptions = fitted->Options;
    }

    // The whole report is made before anything is written: nothing can fail once the pair is in place.
    TJobReport report =
        MakeReport("generate", state, fitted ? fitted->Projection : ProjectOutput(state, job->Capacity));
    report.Warnings = job->Warnings;
    report.DryRun = dryRun;
    if (fitted) {
        report.FitFonts = fitted->Chosen;
        report.FitFits = fitted->Fits;
    }
    const std::string text = o.Json ? DumpJson(ReportJson(report)) : GenerateText(report);
    const TMemoryUsage& m = report.Projection.Memory;
    auto printNotes = [&] {
        if (!o.Json)
            for (const auto& w : report.Warnings)
                std::cerr << "qxfont: note: " << w << "\n";
    };

    if (fitted && !fitted->Fits) {
        printNotes();
        if (!Report(text)) {
            std::cerr << "qxfont: " << WriteFailure() << "\n";
            return ExitError;
        }
        std::string fonts;
        for (const int i : *report.FitFonts)
            fonts += (fonts.empty() ? "" : ", ") + std::to_string(i);
        std::cerr << "qxfont: " << EscapeControls(qxFile) << ": does not fit in " << m.Capacity << " bytes "
                  << (fonts.empty() ? "with the groups --keep gives (--fit has no other big font to choose for)"
                                    : "even with no optional group kept in font(s) " + fonts)
                  << ": the smallest output is " << m.Bytes << " bytes (" << MemoryFigureText(m)
                  << "); nothing written\n";
        return ExitOverCapacity;
    }

    outputs.OnWaiting = [&] {
        std::cerr << "qxfont: " << EscapeControls(qxFile) << ": waiting for another run on this job to finish\n";
    };
    TGenerateResult written;
    try {
        written = Generate(state, report.Projection, {}, RealFileSystem(), dryRun, outputs);
    } catch (const QxLockBusy& e) {
        return Fail(o, e, ExitLockBusy);
    } catch (const QxError& e) {
        return Fail(o, e);
    }

    printNotes();
    for (const std::string& note : written.Notes)
        std::cerr << "qxfont: note: " << note << "\n";
    if (!Report(text)) {
        if (dryRun) {
            std::cerr << "qxfont: " << WriteFailure() << "\n";
            return ExitError;
        }
        std::cerr << "qxfont: wrote " << EscapeControls(report.FntOut) << " and " << EscapeControls(report.QxOut)
                  << ", but " << WriteFailure() << "\n";
        return ExitReportLost;
    }
    return m.Fits ? ExitDone : ExitOverCapacity;
}

// ---- sample ----

int RunSample(const std::string& dir, double mib, TSampleShape shape)
{
    if (!(mib > 0 && mib <= 1024)) {
        std::cerr << "qxfont: --size takes a size in MiB, more than 0 and at most 1024\n";
        return ExitUsage;
    }
    std::filesystem::path qx;
    try {
        qx = WriteSampleJob(dir, static_cast<std::uint64_t>(mib * 1024 * 1024), shape);
    } catch (const std::filesystem::filesystem_error& e) {
        std::cerr << "qxfont: " << dir << ": cannot make the folder: " << e.code().message() << "\n";
        return ExitError;
    }
    if (!Report("Wrote " + EscapeControls(PathText(qx)) + "\n      " + EscapeControls(FntFileNameFor(PathText(qx))) +
                "\n")) {
        std::cerr << "qxfont: " << WriteFailure() << "\n";
        return ExitError;
    }
    return ExitDone;
}

} // namespace

int main(int argc, char** argv)
{
    // Arguments in UTF-8 on every platform; options GNU-style only, so that "/jobs/demo.qx" is a path on
    // Windows too.
    TUtf8Arguments utf8(argc, argv);
    argc = utf8.Count();
    argv = utf8.Values();
    CLI::App app{"qxfont: prepares the fonts of a QX configuration for its target, as the QX Font Editor "
                 "window does.",
                 "qxfont"};
    app.require_subcommand(1);
    app.allow_windows_style_options(false);
    app.set_version_flag("--version", std::string("qxfont ") + QxVersion, "print the version and exit");
    app.footer("Run 'qxfont COMMAND --help' for a command's options and examples.\n"
               "Exit status: 0 done (and the output fits; info: no fault found, fits or not); 1 error, nothing\n"
               "written (info: a fault found); 2 usage error; 3 written (or computed, with --dry-run) but over\n"
               "the capacity, or --fit cannot make it fit (nothing written); 4 the pair was written but the\n"
               "report could not be; 5 --no-wait and another run holds the job's lock.");

    std::string qxFile;
    TJobOptions options;
    const std::string keepHelp =
        "FONT=GROUPS: the character groups a big font keeps. FONT is an index 1..16 or the font's exact name; "
        "GROUPS is a comma list of digits, upper, lower, special, or all, or none. Big fonts not named keep "
        "digits and upper case.";
    const std::string capacityHelp = "the target's memory in bytes, a positive multiple of 4 (default 32505856)";
    auto addJobOptions = [&](CLI::App* command) {
        command->add_option("FILE.qx", qxFile, "the QX file; its font data file FILE.fnt must be beside it")
            ->required();
        command->add_option("--keep", options.Keeps, keepHelp)->type_name("FONT=GROUPS");
        command->add_option("--capacity", options.Capacity, capacityHelp)->type_name("BYTES");
        command->add_flag("--json", options.Json, "print one JSON object (its fields: see qxfont(1))");
    };

    auto* info = app.add_subcommand("info", "Show the fonts and bitmaps of a QX file, the output's size, and "
                                            "every fault that Generate would refuse (exit 1 if any).");
    addJobOptions(info);
    info->footer("Examples:\n  qxfont info job.qx\n  qxfont info job.qx --keep 11=all --capacity 16777216 --json");

    bool dryRun = false;
    bool fit = false;
    auto* gen = app.add_subcommand("generate", "Write the compacted pair FILE_t.fnt and FILE_t.qx.");
    addJobOptions(gen);
    gen->add_flag("--fit", fit,
                  "choose the groups of every big font --keep does not name so that the output fits, keeping "
                  "digits in the most fonts, then upper case, then lower case, then codes 127-255");
    gen->add_flag("--dry-run", dryRun, "compute and print everything, write no file");
    bool noSync = false;
    bool noWait = false;
    gen->add_flag("--no-sync", noSync,
                  "do not flush the outputs to disk: faster, but a power cut may leave them empty or missing "
                  "(for throwaway outputs)");
    gen->add_flag("--no-wait", noWait,
                  "fail at once (exit 5) when another run on the same job is writing its outputs, instead of "
                  "waiting for it");
    gen->footer("Examples:\n"
                "  qxfont generate job.qx                         big fonts keep digits and upper case\n"
                "  qxfont generate job.qx --keep 11=digits,upper,lower\n"
                "  qxfont generate job.qx --keep \"Large=all\"      by the font's name\n"
                "  qxfont generate job.qx --keep 13=none --keep 15=digits --dry-run\n"
                "  qxfont generate job.qx --fit --keep 11=all     the best groups for the rest");

    std::string dir;
    double mib = 1.0;
    auto* sample = app.add_subcommand("sample", "Write a sample job, DIR/demo.qx and DIR/demo.fnt.");
    sample->add_option("DIR", dir, "the folder to write it to (created if needed)")->required();
    sample->add_option("--size", mib, "size of the font data in MiB (default 1)")->type_name("MIB");
    std::string shape = "sample";
    sample->add_option("--shape", shape, "sample (default), or widths: ten used fonts of row widths 1 to 40 words")
        ->check(CLI::IsMember({"sample", "widths"}));
    sample->footer("Example:\n  qxfont sample /tmp/demo && qxfont generate /tmp/demo/demo.qx");

    // "qxfont help [COMMAND]" is "qxfont [COMMAND] --help"; a first word that names no command is said as such.
    if (argc >= 2 && argv[1][0] != '-') {
        const std::string command = argv[1];
        if (command == "help") {
            const CLI::App* sub = nullptr;
            if (argc >= 3)
                for (const CLI::App* s : app.get_subcommands({}))
                    if (s->get_name() == argv[2])
                        sub = s;
            if (argc >= 3 && sub == nullptr) {
                std::cerr << "qxfont: unknown command '" << argv[2] << "'\n" << Usage;
                return ExitUsage;
            }
            std::cout << (sub != nullptr ? sub->help("qxfont") : app.help());
            return ExitDone;
        }
        bool known = false;
        for (const CLI::App* s : app.get_subcommands({}))
            known = known || s->get_name() == command;
        if (!known) {
            std::cerr << "qxfont: unknown command '" << command << "'\n" << Usage;
            return ExitUsage;
        }
    }

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        const bool noCommand = dynamic_cast<const CLI::RequiredError*>(&e) != nullptr && app.get_subcommands().empty();
        std::cerr << "qxfont: " << (noCommand ? "a command is required" : e.what()) << "\n" << Usage;
        return ExitUsage;
    }

    StdoutClosed = HoldStandardStreams();
    IgnoreBrokenPipe();
    try {
        if (info->parsed())
            return RunInfo(qxFile, options);
        if (gen->parsed())
            return RunGenerate(qxFile, options, fit, dryRun, TOutputOptions{!noSync, !noWait, {}});
        return RunSample(dir, mib, shape == "widths" ? TSampleShape::Widths : TSampleShape::Sample);
    } catch (const QxError& e) {
        return Fail(options, e);
    } catch (const std::exception& e) {
        return Fail(options, qxFile, e.what());
    }
}
