/*
 * Loads a job's choices from its job file into the editor state, saves them back, and words what
 * the user should know about either. Load notes the file's path, its identity on disk and the job
 * as read; Modified compares the state with that job, and Save replaces it and the identity after
 * writing. LossOnSave, asked before Save, uses the same three to tell an outside change from the
 * editor's own. Load comes first, as it sets the path the others work on.
 */
#include "JobChoices.h"

#include "editor/ChoiceTexts.h"

#include "formats/QxError.h"
#include "formats/Text.h"

#include <algorithm>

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
    // Defaults ends here: plain defaults get no status line.
    return {};
}

std::string TJobLoadReport::ProblemsText() const
{
    // Returns alone, since a faulty Load stops before it fills Mismatches or Notes.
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
        // The line break goes in only behind a mismatch block, so the text never starts with an
        // empty line.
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
    // Cleared before anything can fail, so that a faulty load leaves no job of an earlier import
    // to compare with.
    saved_.reset();
    unread_.clear();
    // Taken before the read: a change while it reads counts as a change since.
    identity_ = fs.Identity(file_);
    // A job file, or a text it names, that cannot be read: the defaults, and the fault said.
    const auto faulty = [&](const QxError& e) {
        report.Source = TJobLoadReport::TSource::Faulty;
        report.Error = e.Describe();
        unread_ = e.Describe();
        ApplyJob(state, TJobMatch{});
        return report;
    };
    std::optional<TJobFile> job;
    try {
        job = ReadJobFileFor(fs, state.QxFileName);
    } catch (const QxError& e) {
        return faulty(e);
    }
    if (!job) {
        // With no file the state is left as it is; if it differs from what no job file gives, the
        // options came from the job before.
        report.Source = ChoicesDiffer(state, std::nullopt) ? TJobLoadReport::TSource::CarriedOver
                                                           : TJobLoadReport::TSource::Defaults;
        return report;
    }
    TJobMatch match = MatchJob(*job, state);
    // The texts it names, read again: a job whose texts cannot be read is a faulty one.
    TDecodedTexts texts;
    try {
        TChoiceSources sources;
        sources.JobFile = match.Choices;
        texts = ReadChoiceTexts(fs, sources, TextEncodingOf(sources, state.Choice.TextEncoding), file_);
    } catch (const QxError& e) {
        return faulty(e);
    }
    // Applied only once the texts are read: a fault in them gives the defaults, not choices
    // without their texts.
    ApplyJob(state, match, texts);
    report.Source = TJobLoadReport::TSource::JobFile;
    report.Mismatches = std::move(match.Mismatches);
    report.Notes = std::move(match.Notes);
    // Kept as the file holds it, not as it matched, since LossOnSave compares the file on disk
    // with it.
    saved_ = std::move(job);
    return report;
}

bool TJobChoices::Modified(const TEditorState& state) const { return state.Loaded() && ChoicesDiffer(state, saved_); }

void TJobChoices::Save(const TEditorState& state, TFileSystem& fs, bool sync)
{
    TJobFile job = JobFromState(state);
    WriteJobFile(fs, file_, job, PathText(std::filesystem::path(state.QxFileName).filename()), sync);
    // Reached only when the write did not throw; after a failed write the old job, fault and
    // identity still stand.
    saved_ = std::move(job);
    unread_.clear();
    // Taken after the write, or LossOnSave would see this save as a change from outside.
    identity_ = fs.Identity(file_);
}

namespace {

// What a job file holds now that `mine` does not and that was not there when it was read or saved last
// (`before`; none: there was no file): its capacity and the fonts whose choice changed there.
std::vector<std::string> ChangedThere(const TJobFile& there, const std::optional<TJobFile>& before,
                                      const TJobFile& mine)
{
    const auto font = [](const TJobFile& job, int index) -> const TJobFont* {
        const auto f =
            std::find_if(job.Fonts.begin(), job.Fonts.end(), [&](const TJobFont& j) { return j.Index == index; });
        return f == job.Fonts.end() ? nullptr : &*f;
    };
    // A font listed on one side only is a null pointer against a real one, and so counts as
    // different.
    const auto same = [](const TJobFont* a, const TJobFont* b) { return a == b || (a && b && *a == *b); };
    std::vector<std::string> lost;
    // With 8 MiB there and 4 MiB here, it is listed if the file had 4 MiB before, but not if it
    // had 8 MiB: then the change is the editor's own.
    if (there.Capacity && there.Capacity != mine.Capacity && (!before || there.Capacity != before->Capacity))
        lost.push_back("its capacity (" + std::to_string(*there.Capacity) + " bytes)");
    for (const TJobFont& f : there.Fonts)
        if (!same(&f, font(mine, f.Index)) && (!before || !same(&f, font(*before, f.Index))))
            lost.push_back("the choice of font " + std::to_string(f.Index) + " (" + EscapeControls(f.Name) + ")");
    return lost;
}

std::string Listed(const std::vector<std::string>& items)
{
    // Three items read "a, b and c", two "a and b".
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " and " : ", ") + items[i];
    return text;
}

} // namespace

std::string TJobChoices::LossOnSave(const TEditorState& state, TFileSystem& fs) const
{
    if (file_.empty())
        return {};
    const std::string name = EscapeControls(PathText(file_.filename()));
    // Asked before the identity: an unreadable file may be unchanged on disk, and saving would
    // still replace it.
    if (!unread_.empty())
        return name + " could not be read when the job was imported (" + unread_ +
               "). Saving replaces it: whatever it holds (its capacity, the choices of every font it lists) is "
               "lost.";
    const std::optional<TFileIdentity> now = fs.Identity(file_);
    // Also equal when there was no file then and there is none now.
    if (now == identity_)
        return {};
    const std::string changed = name + (identity_ ? " changed on disk since this window read it."
                                                  : " was made on disk after this window read the job.");
    std::optional<TJobFile> there;
    try {
        there = ReadJobFile(fs, file_);
    } catch (const QxError&) {
        return changed + " It cannot be read now. Saving replaces it: whatever it holds is lost.";
    }
    const std::vector<std::string> lost = ChangedThere(*there, saved_, JobFromState(state));
    if (lost.empty())
        return {}; // touched, or rewritten with what the editor holds or held
    return changed + " Saving replaces it: " + Listed(lost) + " as written there " + (lost.size() == 1 ? "is" : "are") +
           " lost.";
}

} // namespace qx
