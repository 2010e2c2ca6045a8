#include "JobFileArgs.h"

#include "Keep.h"
#include "formats/Text.h"
#include "job/JobFile.h"

#include <optional>

namespace qx {

namespace {

// The text of a job file that is no regular file: standard input for "-", or a pipe or device that
// --job names (`--job <(git show HEAD:demo.qxjob)`), read as a stream up to one byte more than a job
// file may have. None for anything else: a regular file, a folder or a missing name go the usual way.
std::optional<std::string> ReadStreamedJobFile(TFileSystem& fs, const std::filesystem::path& file)
{
    const bool stdinFile = file == StdinJobFile;
    const std::filesystem::path shown = stdinFile ? std::filesystem::path(StdinName) : file;
    std::optional<std::string> text;
    try {
        text = stdinFile ? fs.ReadStandardInput(JobFileMaxBytes, shown) : fs.ReadStream(file, JobFileMaxBytes);
    } catch (const QxError&) {
        throw QxError("cannot read the job file", shown);
    }
    if (text && text->size() > JobFileMaxBytes)
        throw QxError("not a job file: it has more than " + std::to_string(JobFileMaxBytes) +
                          " bytes, the most a job file has",
                      shown);
    return text;
}

} // namespace

TAppliedJobFile ReadJobFileArgs(const TEditorState& state, const std::string& qxFile, const TJobFileArgs& args,
                                TFileSystem& fs)
{
    TAppliedJobFile applied;
    std::filesystem::path file;
    if (!args.File.empty()) {
        file = args.File;
        const TFileKind kind = fs.Kind(file);
        if (args.Save && (kind == TFileKind::Missing || (kind == TFileKind::Link && !fs.Identity(file))))
            return applied; // a new job file (or a link to one), for --save-job to create
    } else if (args.Ignore || fs.Kind(file = JobFileNameFor(qxFile)) == TFileKind::Missing)
        return applied;
    const std::optional<std::string> streamed = args.File.empty() ? std::nullopt : ReadStreamedJobFile(fs, file);
    // Messages and reports call standard input by its name, not by the "-" that stands for it.
    const std::filesystem::path shown = file == StdinJobFile ? std::filesystem::path(StdinName) : file;
    const TJobFile job = streamed ? ParseJobFile(*streamed, shown) : ReadJobFile(fs, file);
    TJobMatch match = MatchJob(job, state);
    if (!match.Mismatches.empty()) {
        std::string message;
        for (const std::string& m : match.Mismatches)
            message += (message.empty() ? "" : "\n") + m; // one a line
        throw QxError(message, shown);
    }
    applied.File = shown;
    applied.Choices = std::move(match.Choices);
    for (const std::string& note : match.Notes)
        applied.Notes.push_back(EscapeControls(PathText(shown)) + ": " + note);
    return applied;
}

std::filesystem::path JobFileToSave(const std::string& qxFile, const TJobFileArgs& args)
{
    return args.File.empty() ? JobFileNameFor(qxFile) : std::filesystem::path(args.File);
}

TCompanionFile JobFileToWrite(const TEditorState& state, const std::string& qxFile, const TJobFileArgs& args)
{
    const std::filesystem::path file = JobFileToSave(qxFile, args);
    return {file, JobFileText(JobFromState(state), PathText(std::filesystem::path(qxFile).filename()),
                              file == StdinJobFile ? std::filesystem::path() : file.parent_path())};
}

std::string KeepOptionsText(const TEditorState& state, const std::vector<int>& fonts)
{
    std::string text;
    for (const int font : fonts)
        text += std::string(text.empty() ? "" : " ") + "--keep " + std::to_string(font) + "=" +
                KeepSpecText(state.Choice[font]);
    return text;
}

} // namespace qx
