#include "JobChoices.h"

#include "formats/QxError.h"
#include "formats/Text.h"

namespace qx {

std::string TJobLoadReport::StatusText() const
{
    const std::string name = EscapeControls(PathText(File.filename()));
    switch (Source) {
    case TSource::JobFile: return "Choices from " + name;
    case TSource::CarriedOver: return "Options carried over from the previous job by font index";
    case TSource::Faulty: return "Choices not read from " + name;
    case TSource::Defaults: break;
    }
    return {};
}

std::string TJobLoadReport::ProblemsText() const
{
    if (Source == TSource::Faulty)
        return Error + "\nEvery big font has its default groups, and the job the default capacity (" +
               std::to_string(MemoryCapacity / (1024 * 1024)) + " MiB).";
    std::string text;
    const std::string name = EscapeControls(PathText(File));
    if (!Mismatches.empty()) {
        text += name + ": these choices were not applied; the fonts have their default groups:";
        for (const std::string& m : Mismatches)
            text += "\n" + m;
    }
    if (!Notes.empty()) {
        text += std::string(text.empty() ? "" : "\n") + name + ":";
        for (const std::string& n : Notes)
            text += "\n" + n;
    }
    return text;
}

TJobLoadReport TJobChoices::Load(TEditorState& state, TFileSystem& fs)
{
    TJobLoadReport report;
    file_ = report.File = JobFileNameFor(state.QxFileName);
    saved_.reset();
    std::optional<TJobFile> job;
    try {
        job = ReadJobFileFor(fs, state.QxFileName);
    } catch (const QxError& e) {
        report.Source = TJobLoadReport::TSource::Faulty;
        report.Error = e.Describe();
        ApplyJob(state, TJobMatch{});
        return report;
    }
    if (!job) {
        report.Source = ChoicesDiffer(state, std::nullopt) ? TJobLoadReport::TSource::CarriedOver
                                                           : TJobLoadReport::TSource::Defaults;
        return report;
    }
    TJobMatch match = MatchJob(*job, state);
    ApplyJob(state, match);
    report.Source = TJobLoadReport::TSource::JobFile;
    report.Mismatches = std::move(match.Mismatches);
    report.Notes = std::move(match.Notes);
    saved_ = std::move(job);
    return report;
}

bool TJobChoices::Modified(const TEditorState& state) const { return state.Loaded() && ChoicesDiffer(state, saved_); }

void TJobChoices::Save(const TEditorState& state, TFileSystem& fs, bool sync)
{
    TJobFile job = JobFromState(state);
    WriteJobFile(fs, file_, job, PathText(std::filesystem::path(state.QxFileName).filename()), sync);
    saved_ = std::move(job);
}

} // namespace qx
