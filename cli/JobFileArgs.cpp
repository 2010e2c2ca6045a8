#include "JobFileArgs.h"

#include "Keep.h"
#include "formats/Text.h"
#include "job/JobFile.h"

#include <cstdio>
#include <fstream>
#include <optional>
#include <system_error>

namespace qx {

namespace {

// The text of a job file that is no regular file: standard input for "-", or a pipe or device that
// --job names (`--job <(git show HEAD:demo.qxjob)`), read as a stream up to one byte more than a job
// file may have. None for anything else: a regular file, a folder or a missing name go the usual way.
std::optional<std::string> ReadStreamedJobFile(const std::filesystem::path& file)
{
    const bool stdinFile = file == StdinJobFile;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    if (!stdinFile && (error || status.type() == std::filesystem::file_type::regular ||
                       status.type() == std::filesystem::file_type::directory ||
                       status.type() == std::filesystem::file_type::not_found))
        return std::nullopt;
    std::string text(static_cast<std::size_t>(JobFileMaxBytes) + 1, '\0');
    std::size_t got = 0;
    bool failed = false;
    if (stdinFile) {
        for (std::size_t n = 1; n > 0 && got < text.size(); got += n)
            n = std::fread(text.data() + got, 1, text.size() - got, stdin);
        failed = std::ferror(stdin) != 0;
    } else {
        std::ifstream in(file, std::ios::binary);
        failed = !in;
        if (in) {
            in.read(text.data(), static_cast<std::streamsize>(text.size()));
            got = static_cast<std::size_t>(in.gcount());
            failed = in.bad();
        }
    }
    if (failed)
        throw QxError("cannot read the job file", stdinFile ? std::filesystem::path(StdinName) : file);
    if (got > JobFileMaxBytes)
        throw QxError("not a job file: it has more than " + std::to_string(JobFileMaxBytes) +
                          " bytes, the most a job file has",
                      stdinFile ? std::filesystem::path(StdinName) : file);
    text.resize(got);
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
    const std::optional<std::string> streamed = args.File.empty() ? std::nullopt : ReadStreamedJobFile(file);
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
    return {JobFileToSave(qxFile, args),
            JobFileText(JobFromState(state), PathText(std::filesystem::path(qxFile).filename()))};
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
