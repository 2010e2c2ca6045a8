#include "ChoiceChange.h"

#include "editor/Choice.h"
#include "editor/CodeText.h"
#include "generate/Projection.h"

namespace qx {

namespace {

// The codes of `from` that `to` lacks, as --keep items with `sign`: a group all of whose codes are
// among them by its name, the rest as ranges.
std::vector<std::string> ChangeItems(const TCodeSet& from, const TCodeSet& to, const char* sign)
{
    TCodeSet rest = from & ~to;
    std::vector<std::string> items;
    for (const TCharGroup& g : CharGroups) {
        TCodeSet codes = CodesOf(g);
        for (int c = 0; c < FirstPrintableCode; ++c)
            codes.reset(static_cast<std::size_t>(c));
        if (codes.any() && (rest & codes) == codes) {
            items.push_back(std::string(sign) + g.Name);
            rest &= ~codes;
        }
    }
    if (rest.any())
        items.push_back(CodeRangesText(rest, sign));
    return items;
}

// A choice as a --keep list: a font that is not big keeps every code but those dropped, whatever its
// groups say, unless its choice comes from a text; "all" says so.
std::string SpecText(bool big, const TFontChoice& choice)
{
    TFontChoice shown = choice;
    if (!big && !choice.FromText)
        shown.Groups = TFontOptions::All();
    std::string spec = KeepSpecText(shown);
    // Every group is said in one word, as --keep takes it.
    const std::string every = GroupsText(TFontOptions::All());
    if (spec.compare(0, every.size(), every) == 0 && (spec.size() == every.size() || spec[every.size()] == ','))
        spec.replace(0, every.size(), "all");
    return spec;
}

} // namespace

TChoiceChange CompareChoices(const TEditorState& editor, const TJobChoice& before, const TJobChoice& after)
{
    // One copy of the job, projected with each choice in turn.
    TEditorState job = editor;
    job.Choice = before;
    const TProjection p0 = ProjectOutput(job, TProjectionDetail::Fonts);
    job.Choice = after;
    const TProjection p1 = ProjectOutput(job, TProjectionDetail::Fonts);

    TChoiceChange change;
    for (int i = 1; i <= FontCount; ++i) {
        if (!editor.FontUsed[i])
            continue;
        const bool big = editor.BigFont[i];
        const TFontProjection& f0 = p0.Fonts[static_cast<std::size_t>(i - 1)];
        const TFontProjection& f1 = p1.Fonts[static_cast<std::size_t>(i - 1)];
        TFontChange font;
        font.Font = i;
        font.Name = f1.Name;
        font.Big = big;
        font.Before = SpecText(big, before[i]);
        font.After = SpecText(big, after[i]);
        const TCodeSet kept0 = KeptCodes(big, before[i]);
        const TCodeSet kept1 = KeptCodes(big, after[i]);
        font.Added = ChangeItems(kept1, kept0, "+");
        font.Dropped = ChangeItems(kept0, kept1, "-");
        font.WordsBefore = f0.WordsAfter;
        font.WordsAfter = f1.WordsAfter;
        font.Changed = kept0 != kept1 || font.Before != font.After || font.WordsBefore != font.WordsAfter;
        change.Fonts.push_back(std::move(font));
    }
    change.Before = p0.Memory;
    change.After = p1.Memory;
    change.BytesDifference = static_cast<std::int64_t>(p1.Memory.Bytes) - static_cast<std::int64_t>(p0.Memory.Bytes);
    change.StopsFitting = p0.Memory.Fits && !p1.Memory.Fits;
    change.StartsFitting = !p0.Memory.Fits && p1.Memory.Fits;
    return change;
}

} // namespace qx
