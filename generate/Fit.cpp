#include "Fit.h"

#include <array>
#include <limits>
#include <vector>

namespace qx {

namespace {

constexpr int ChoiceCount = 1 << GroupCount;
constexpr std::int64_t Unreachable = std::numeric_limits<std::int64_t>::max();

// A choice holds one bit per group, the group of fit rank 0 in the highest bit, so that the bits run from
// the most important group down.
constexpr int ChoiceBit(const TCharGroup& g) { return 1 << (GroupCount - 1 - g.FitRank); }

TFontOptions OptionsOf(int choice)
{
    TFontOptions options = TFontOptions::None();
    for (const TCharGroup& g : CharGroups)
        SetKeeps(options, g, (choice & ChoiceBit(g)) != 0);
    return options;
}

// The counts of fonts keeping each group, as one index into the table of reachable counts: the count of
// the group of rank 0 is the most significant digit, so that a higher index is a better choice.
struct TCountSpace {
    int Side; // counts run 0..Side - 1
    int Size() const
    {
        int size = 1;
        for (int k = 0; k < GroupCount; ++k)
            size *= Side;
        return size;
    }
    // The index of one font keeping the groups of `choice`.
    int Step(int choice) const
    {
        int index = 0;
        for (int bit = 1 << (GroupCount - 1); bit != 0; bit >>= 1)
            index = index * Side + ((choice & bit) != 0 ? 1 : 0);
        return index;
    }
};

} // namespace

TFitResult FitToMemory(const TEditorState& editor, const TPerFont<bool>& fixed)
{
    TFitResult result;
    result.Options = GroupsOf(editor.Choice);

    // The fonts to choose for, each choice's words; the rest of the output stays as it is.
    std::vector<int> chosen;
    std::vector<std::array<std::int64_t, ChoiceCount>> words;
    std::int64_t rest = 0;
    for (int k = 0; k < BitmapCount; ++k)
        if (editor.QxImage.BitmapPresent(k))
            rest += BitmapWords(editor.QxImage, k);
    for (int i = 1; i <= FontCount; ++i) {
        if (editor.FontUsed[i] && editor.BigFont[i] && !fixed[i]) {
            chosen.push_back(i);
            std::array<std::int64_t, ChoiceCount>& w = words.emplace_back();
            for (int c = 0; c < ChoiceCount; ++c)
                w[static_cast<std::size_t>(c)] = ProjectFontWords(editor, i, OptionsOf(c));
        } else {
            rest += ProjectFontWords(editor, i, editor.Choice[i].Groups);
        }
    }

    // best[f][k]: the smallest words of the first f chosen fonts reaching counts k; how[f][k] the choice
    // of font f - 1 that got there.
    const TCountSpace space{static_cast<int>(chosen.size()) + 1};
    const auto size = static_cast<std::size_t>(space.Size());
    std::vector<std::int64_t> best(size, Unreachable);
    std::vector<std::vector<std::uint8_t>> how(chosen.size(), std::vector<std::uint8_t>(size, 0));
    best[0] = 0;
    for (std::size_t f = 0; f < chosen.size(); ++f) {
        std::vector<std::int64_t> next(size, Unreachable);
        for (std::size_t k = 0; k < size; ++k) {
            if (best[k] == Unreachable)
                continue;
            for (int c = 0; c < ChoiceCount; ++c) {
                const std::size_t to = k + static_cast<std::size_t>(space.Step(c));
                const std::int64_t total = best[k] + words[f][static_cast<std::size_t>(c)];
                if (to < size && total < next[to]) {
                    next[to] = total;
                    how[f][to] = static_cast<std::uint8_t>(c);
                }
            }
        }
        best = std::move(next);
    }

    // The index order is the order of importance: the highest index that fits is the best. Nothing fits:
    // the counts of zero, every chosen font keeping no optional group, give the smallest output.
    const auto budgetWords = static_cast<std::int64_t>(editor.Capacity() / WordBytes);
    std::size_t pick = 0;
    result.Fits = false;
    for (std::size_t k = size; k-- > 0;) {
        if (best[k] != Unreachable && rest + best[k] <= budgetWords) {
            pick = k;
            result.Fits = true;
            break;
        }
    }
    for (std::size_t f = chosen.size(); f-- > 0;) {
        const int c = how[f][pick];
        result.Options[static_cast<std::size_t>(chosen[f])] = OptionsOf(c);
        pick -= static_cast<std::size_t>(space.Step(c));
    }

    result.Chosen = chosen;
    TEditorState fitted = editor;
    SetGroups(fitted.Choice, result.Options);
    result.Projection = ProjectOutput(fitted);
    return result;
}

} // namespace qx
