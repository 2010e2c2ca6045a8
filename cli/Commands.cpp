#include "Commands.h"

#include "JobFileArgs.h"
#include "Keep.h"
#include "Report.h"
#include "Streams.h"
#include "editor/Import.h"
#include "editor/JobNames.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "generate/Fit.h"
#include "generate/Generate.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

namespace qx {

namespace {

// The width the tables fit: none with --wide, the terminal's when stdout is one, else 80 columns.
std::optional<int> TableColumns(const TJobArgs& a)
{
    if (a.Wide)
        return std::nullopt;
    return StdoutColumns().value_or(DefaultColumns);
}

// Says an error on stderr as "qxfont: FILE: message" and, with --json, as a JSON object on stdout.
int Fail(const TJobArgs& a, const std::string& file, const std::string& message, const std::string& line, int status)
{
    SayError(line);
    if (a.Json)
        WriteOut(DumpJson(ErrorJson(file, message)));
    return status;
}

int Fail(const TJobArgs& a, const std::string& file, const std::string& message, int status = ExitError)
{
    return Fail(a, file, message, file.empty() ? message : EscapeControls(file) + ": " + message, status);
}

int Fail(const TJobArgs& a, const QxError& e, int status = ExitError)
{
    return Fail(a, PathText(e.File()), e.what(), e.Describe(), status);
}

// Notes and warnings go to standard error, with --json too (the JSON holds them as well).
void SayNotes(const std::vector<std::string>& notes, const TJobArgs& a)
{
    if (!a.Quiet)
        for (const std::string& n : notes)
            SayError("note: " + n);
}

// Whether the report goes to standard output: always as JSON, as text unless --quiet.
bool Reported(const TJobArgs& a) { return a.Json || !a.Quiet; }

// What the job being run on this thread has done that the loop over several jobs needs to know.
struct TJobDone {
    // It has said its summary line (a job that fails before its report gets one from the loop).
    bool Summarised = false;
    // The outputs it wrote ("A and B"), when it wrote them.
    std::string Wrote;
};
thread_local TJobDone jobDone;

// Writes a job's report (or its line among several).
bool WriteReport(const std::string& text)
{
    jobDone.Summarised = true;
    return WriteOut(text);
}

// One job's line among several: "FILE: OUTCOME; MEMORY FIGURE".
std::string SummaryLine(const std::string& file, const std::string& outcome, const TMemoryUsage& memory)
{
    const std::string figure = MemoryLine(memory);
    constexpr std::string_view Prefix = "Memory usage: ";
    return EscapeControls(file) + ": " + outcome + "; " + figure.substr(Prefix.size()) + "\n";
}

// Of the statuses of several jobs, the one a script should see: an error over a lock held by another
// run, over a report that could not be written, over an output too large, over success.
int Worst(int a, int b)
{
    auto rank = [](int status) {
        switch (status) {
        case ExitDone: return 0;
        case ExitOverCapacity: return 1;
        case ExitLockBusy: return 2;
        case ExitReportLost: return 3;
        default: return 4 + status; // 1 error, 2 usage error, then signals
        }
    };
    return rank(b) > rank(a) ? b : a;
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
// runs; false, the fault said, when one is not.
bool CheckJobFileNames(const TJobArgs& a)
{
    for (const std::string& file : a.Files) {
        if (EndsWithQx(file) && std::filesystem::path(file).filename() != ".qx")
            continue;
        const bool keepValue = file.find('=') != std::string::npos;
        Fail(a, file,
             std::string("expected a .qx file") +
                 (keepValue ? " (--keep takes one FONT=GROUPS each time it is given)" : ""),
             ExitUsage);
        return false;
    }
    return true;
}

// A job's QX file is one before any other name is derived from it; false, with `status` set and the
// fault said, when it is not.
bool CheckJobFile(const std::string& file, const TJobArgs& a, int& status)
{
    if (RealFileSystem().Kind(file) == TFileKind::Directory) {
        status = Fail(a, QxError(file + " is a directory", file));
        return false;
    }
    return true;
}

// Imports the job and applies --keep: the state and what the report warns of; nullopt after a failure,
// with `status` set.
struct TJob {
    TEditorState State;
    std::vector<std::string> Warnings;
    TPerFont<bool> Kept{}; // fonts that --keep names
    TAppliedJobFile JobFile;
};
std::optional<TJob> LoadJob(const std::string& qxFile, const TJobArgs& a, int& status)
{
    if (!CheckJobFile(qxFile, a, status))
        return std::nullopt;
    TJob job;
    try {
        job.Warnings = ImportQxFile(job.State, qxFile).Warnings;
        // The job file's choices and capacity, then --capacity over its capacity and --keep's over its
        // choices font by font.
        job.JobFile = ApplyJobFileArgs(job.State, qxFile, a.JobFile);
    } catch (const QxError& e) {
        status = Fail(a, e);
        return std::nullopt;
    }
    job.Warnings.insert(job.Warnings.end(), job.JobFile.Notes.begin(), job.JobFile.Notes.end());
    if (a.CapacityGiven)
        job.State.NamedCapacity = a.Capacity;
    const std::string name = PathText(std::filesystem::path(qxFile).stem());
    if (name.size() > 2 && name.compare(name.size() - 2, 2, "_t") == 0)
        job.Warnings.push_back(EscapeControls(qxFile) + " looks like an output; this job makes " +
                               EscapeControls(QxOutName(qxFile, a.OutputDir)) + " and " +
                               EscapeControls(FntOutName(job.State.FntFileName, a.OutputDir)));
    for (const std::string& text : a.Keeps) {
        const TKeepArg k = ParseKeep(text); // its form was checked with the options
        int font = 0;
        try {
            font = ResolveKeepFont(job.State.QxImage, k.Font);
        } catch (const std::invalid_argument& e) {
            status = Fail(a, qxFile, e.what(), ExitUsage);
            return std::nullopt;
        }
        if (job.Kept[font]) { // the last one winning silently would hide a typing slip
            status = Fail(a, qxFile, "--keep names " + FontLabel(job.State.QxImage, font) + " twice", ExitUsage);
            return std::nullopt;
        }
        if (!job.State.BigFont[font])
            job.Warnings.push_back(FontLabel(job.State.QxImage, font) + " is not big; --keep has no effect on it");
        else if (!job.State.FontUsed[font])
            job.Warnings.push_back(FontLabel(job.State.QxImage, font) +
                                   " is used by no text entry; --keep has no effect on it");
        job.State.FontOptions[font] = k.Options;
        job.Kept[font] = true;
    }
    return job;
}

int InfoJob(const std::string& qxFile, const TJobArgs& a)
{
    int status = ExitDone;
    std::optional<TJob> job = LoadJob(qxFile, a, status);
    if (!job)
        return status;
    TJobReport report = MakeReport("info", job->State, ProjectOutput(job->State));
    report.Warnings = job->Warnings;
    if (job->JobFile.File)
        report.JobFile = job->JobFile.File->string();

    // Every check Generate runs before it writes, against the font data file as it is now.
    const std::vector<QxError> problems = FindGenerateProblems(job->State, report.Projection);
    for (const QxError& e : problems)
        report.Problems.push_back({PathText(e.File()), e.what()});

    SayNotes(report.Warnings, a);
    const std::string text =
        a.Json ? DumpJson(ReportJson(report))
        : a.Summary
            ? SummaryLine(qxFile,
                          problems.empty() ? "no fault found" : std::to_string(problems.size()) + " fault(s) found",
                          report.Projection.Memory)
            : InfoText(report, TableColumns(a));
    if (Reported(a) && !WriteReport(text)) {
        SayError(WriteFailure());
        return ExitError;
    }
    for (const QxError& e : problems)
        SayError(e.Describe());
    return problems.empty() ? ExitDone : ExitError;
}

int GenerateJob(const std::string& qxFile, const TJobArgs& a)
{
    if (!a.OutputDir.empty()) {
        const TFileKind kind = RealFileSystem().Kind(a.OutputDir);
        if (kind == TFileKind::Missing)
            return Fail(a, a.OutputDir, "the output folder does not exist");
        if (kind != TFileKind::Directory && kind != TFileKind::Link) // a link to a folder is one
            return Fail(a, a.OutputDir, "the output folder is not a directory");
    }
    int status = ExitDone;
    std::optional<TJob> job = LoadJob(qxFile, a, status);
    if (!job)
        return status;
    TEditorState& state = job->State;

    std::optional<TFitResult> fitted;
    if (a.Fit) {
        fitted = FitToMemory(state, job->Kept);
        state.FontOptions = fitted->Options;
    }

    // The whole report is made before anything is written: nothing can fail once the pair is in place.
    // The projection is worked out once: the fit's, or that of the options as given.
    TJobReport report = MakeReport("generate", state, fitted ? fitted->Projection : ProjectOutput(state), a.OutputDir);
    report.Warnings = job->Warnings;
    report.DryRun = a.DryRun;
    if (fitted) {
        report.FitFonts = fitted->Chosen;
        report.FitFits = fitted->Fits;
        report.FitKeeps = KeepOptionsText(state, fitted->Chosen);
    }
    if (job->JobFile.File)
        report.JobFile = job->JobFile.File->string();
    if (a.JobFile.Save)
        report.SavedJob = PathText(JobFileToSave(qxFile, a.JobFile));
    const std::string outcome = a.DryRun         ? "dry run, nothing written"
                                : report.FitFits ? "wrote " + EscapeControls(report.QxOut)
                                                 : "nothing fits, nothing written";
    const std::string text = a.Json      ? DumpJson(ReportJson(report))
                             : a.Summary ? SummaryLine(qxFile, outcome, report.Projection.Memory)
                                         : GenerateText(report, TableColumns(a));
    const TMemoryUsage& m = report.Projection.Memory;
    auto printNotes = [&] { SayNotes(report.Warnings, a); };

    if (fitted && !fitted->Fits) {
        printNotes();
        if (Reported(a) && !WriteReport(text)) {
            SayError(WriteFailure());
            return ExitError;
        }
        std::string fonts;
        for (const int i : *report.FitFonts)
            fonts += (fonts.empty() ? "" : ", ") + std::to_string(i);
        SayError(EscapeControls(qxFile) + ": does not fit in " + GroupedNumber(m.Capacity) + " bytes " +
                 (fonts.empty() ? "with the groups --keep gives (--fit has no other big font to choose for)"
                                : "even with no optional group kept in font(s) " + fonts) +
                 ": the smallest output is " + GroupedNumber(m.Bytes) + " bytes (" + MemoryFigureText(m) +
                 "); nothing written");
        return ExitOverCapacity;
    }

    TOutputOptions outputs{!a.NoSync, !a.NoWait, {}};
    outputs.OutputDir = a.OutputDir;
    // Said at once, also among jobs in parallel: the wait may go on.
    outputs.OnWaiting = [&] {
        SayErrorNow(EscapeControls(qxFile) + ": waiting for another run on this job to finish");
    };
    TGenerateResult written;
    try {
        TProgressLine progress(EscapeControls(qxFile), !a.Quiet && !a.Progress);
        TProgress step; // none when nothing shows it: the pass then calls nothing per character
        if (a.Progress)
            step = [&](int done) { a.Progress(done + 1); };
        else if (progress.On())
            step = [&](int done) { progress.Show(done + 1, ProgressSteps); };
        written = Generate(state, report.Projection, step, RealFileSystem(), a.DryRun, outputs);
    } catch (const QxLockBusy& e) {
        return Fail(a, e, ExitLockBusy);
    } catch (const QxError& e) {
        return Fail(a, e);
    }

    if (!a.DryRun)
        jobDone.Wrote = EscapeControls(report.FntOut) + " and " + EscapeControls(report.QxOut);
    printNotes();
    SayNotes(written.Notes, a);
    if (a.JobFile.Save) {
        try {
            SaveJobFileArgs(state, qxFile, a.JobFile, RealFileSystem(), !a.NoSync);
        } catch (const QxError& e) {
            SayError((a.DryRun ? "" : "wrote the pair, but ") + e.Describe());
            return ExitError;
        }
    }
    if (Reported(a) && !WriteReport(text)) {
        if (a.DryRun) {
            SayError(WriteFailure());
            return ExitError;
        }
        SayError("wrote " + jobDone.Wrote + ", but " + WriteFailure());
        return ExitReportLost;
    }
    return m.Fits ? ExitDone : ExitOverCapacity;
}

using TRunJob = int (*)(const std::string&, const TJobArgs&);

// Runs one job of several; its line says which job a fault stopped (the fault itself is on standard error).
int RunOneOfSeveral(const std::string& file, const TJobArgs& each, TRunJob run)
{
    jobDone = {};
    int done = ExitDone;
    try {
        done = run(file, each);
    } catch (const QxError& e) {
        done = Fail(each, e);
    } catch (const std::exception& e) {
        done = Fail(each, file, e.what());
    }
    if (each.Summary && !jobDone.Summarised && !each.Quiet && done != ExitDone)
        WriteOut(EscapeControls(file) + ": failed (exit status " + std::to_string(done) + ")\n");
    return done;
}

// Runs the jobs on `threads` threads. Each job's lines are kept and said together when it ends, in the
// order the jobs end; one progress line on a terminal covers them all. No job starts once `interrupts`
// has caught a signal.
int RunInParallel(const TJobArgs& each, TRunJob run, std::size_t threads, const TInterruptScope& interrupts)
{
    const std::vector<std::string>& files = each.Files;
    const long long allSteps = static_cast<long long>(files.size()) * ProgressSteps;
    std::mutex saying; // guards what follows, and standard output and error
    TProgressLine progress(std::to_string(files.size()) + " jobs", !each.Quiet);
    std::vector<int> steps(files.size(), 0);
    long long stepsDone = 0;
    int status = ExitDone;
    std::atomic<std::size_t> next{0};

    auto work = [&] {
        for (std::size_t k = next++; k < files.size() && interrupts.Pending() == 0; k = next++) {
            TJobArgs mine = each;
            mine.Progress = [&, k](int step) {
                const std::lock_guard hold(saying);
                stepsDone += std::max(0, step - steps[k]);
                steps[k] = std::max(steps[k], step);
                progress.Show(stepsDone, allSteps);
            };
            TCapturedOutput said;
            int done = ExitDone;
            {
                const TCaptureOutput capture(said);
                done = RunOneOfSeveral(files[k], mine, run);
            }
            const std::lock_guard hold(saying);
            stepsDone += ProgressSteps - steps[k];
            steps[k] = ProgressSteps;
            progress.Clear();
            if (!said.Err.empty()) {
                std::fwrite(said.Err.data(), 1, said.Err.size(), stderr);
                std::fflush(stderr);
            }
            if (!said.Out.empty() && !WriteOut(said.Out)) {
                SayError((jobDone.Wrote.empty() ? "" : "wrote " + jobDone.Wrote + ", but ") + WriteFailure());
                done = Worst(done, jobDone.Wrote.empty() ? ExitError : ExitReportLost);
            }
            status = Worst(status, done);
            progress.Show(stepsDone, allSteps);
        }
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    return status;
}

int EachJob(const TJobArgs& a, TRunJob run)
{
    if (!CheckJobFileNames(a))
        return ExitUsage;
    if (!a.JobFile.File.empty() && a.Files.size() > 1)
        return Fail(a, a.JobFile.File, "--job names the job file of one job, not of " + std::to_string(a.Files.size()),
                    ExitUsage);
    TJobArgs each = a;
    each.Summary = a.Files.size() > 1 && !a.Json;
    const std::size_t threads =
        std::min<std::size_t>(a.Files.size(), a.Parallel > 0 ? static_cast<std::size_t>(a.Parallel)
                                                             : std::max(1U, std::thread::hardware_concurrency()));
    // Held over the whole run: an interrupt stops the jobs in hand (each cleans up and says so) and starts
    // no other; the process then ends of it, when every line is said.
    const auto interrupts = RealFileSystem().CatchInterrupts();
    if (threads > 1)
        return RunInParallel(each, run, threads, *interrupts);
    int status = ExitDone;
    for (std::size_t k = 0; k < a.Files.size() && interrupts->Pending() == 0; ++k)
        status = Worst(status, RunOneOfSeveral(a.Files[k], each, run));
    return status;
}

} // namespace

int RunInfo(const TJobArgs& args) { return EachJob(args, InfoJob); }

int RunGenerate(const TJobArgs& args) { return EachJob(args, GenerateJob); }

int RunSample(const TSampleArgs& a)
{
    std::filesystem::path qx;
    try {
        TProgressLine progress(EscapeControls(a.Dir), !a.Quiet);
        qx = WriteSampleJob(a.Dir, static_cast<std::uint64_t>(a.SizeMiB * 1024 * 1024), a.Shape,
                            [&](std::uint64_t done, std::uint64_t total) {
                                progress.Show(static_cast<long long>(done), static_cast<long long>(total));
                            });
    } catch (const std::filesystem::filesystem_error& e) {
        SayError(EscapeControls(a.Dir) + ": cannot make the folder: " + e.code().message());
        return ExitError;
    } catch (const QxError& e) {
        SayError(e.Describe());
        return ExitError;
    }
    if (!a.Quiet && !WriteOut("Wrote " + EscapeControls(PathText(qx)) + "\n      " +
                              EscapeControls(FntFileNameFor(PathText(qx))) + "\n")) {
        SayError(WriteFailure());
        return ExitError;
    }
    return ExitDone;
}

} // namespace qx
