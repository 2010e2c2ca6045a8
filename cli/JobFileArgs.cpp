#include "JobFileArgs.h"

#include "Keep.h"
#include "formats/Text.h"
#include "job/JobFile.h"

namespace qx {

TAppliedJobFile ApplyJobFileArgs(TEditorState& state, const std::string& qxFile, const TJobFileArgs& args,
                                 TFileSystem& fs)
{
    TAppliedJobFile applied;
    std::filesystem::path file;
    if (!args.File.empty()) {
        file = args.File;
        if (args.Save && fs.Kind(fs.FileBehindLinks(file)) == TFileKind::Missing)
            return applied; // a new job file, for --save-job to create
    } else if (args.Ignore || fs.Kind(file = JobFileNameFor(qxFile)) == TFileKind::Missing)
        return applied;
    const TJobFile job = ReadJobFile(fs, file);
    const TJobMatch match = ApplyJobStrictly(state, job, file);
    applied.File = file;
    for (const std::string& note : match.Notes)
        applied.Notes.push_back(EscapeControls(PathText(file)) + ": " + note);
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
                GroupsText(state.FontOptions[static_cast<std::size_t>(font)]);
    return text;
}

} // namespace qx
