#include "Fit.h"

#include <array>
#include <limits>
#include <vector>

namespace qx {

namespace {

constexpr int GroupCount = 4;
constexpr int ChoiceCount = 1 << GroupCount;
constexpr std::int64_t Unreachable = std::numeric_limits<std::int64_t>::max();

// Choice bits, from the most important group down.
constexpr int DigitsBit = 8, UpperBit = 4, LowerBit = 2, SpecialBit = 1;

TFontOptions OptionsOf(int choice)
{
    return TFontOptions{(choice & DigitsBit) != 0, (choice & UpperBit) != 0, (choice & LowerBit) != 0,
                        (choice & SpecialBit) != 0};
}

// The counts of fonts keeping each group, as one index into the table of reachable counts.
struct TCountSpace {
    int Side; // counts run 0..Side - 1
    int Size() const { return Side * Side * Side * Side; }
    int Index(int d, int u, int l, int s) const { return ((d * Side + u) * Side + l) * Side + s; }
    int Step(int choice) const
    {
        return Index((choice & DigitsBit) ? 1 : 0, (choice & UpperBit) ? 1 : 0, (choice & LowerBit) ? 1 : 0,
                     (choice & SpecialBit) ? 1 : 0);
    }
};

} // namespace

TFitResult FitToMemory(const TEditorState& editor, const TPerFont<bool>& fixed, std::uint64_t capacity)
{
    TFitResult result;
    result.Options = editor.FontOptions;

    // The fonts to choose for, each choice's words; the rest of the output stays as it is.
    std::vector<int> chosen;
    std::vector<std::array<std::int64_t, ChoiceCount>> words;
    std::int64_t rest = ProjectOutput(editor, capacity).BitmapWords;
    for (int i = 1; i <= FontCount; ++i) {
        if (editor.FontUsed[i] && editor.BigFont[i] && !fixed[i]) {
            chosen.push_back(i);
            std::array<std::int64_t, ChoiceCount>& w = words.emplace_back();
            for (int c = 0; c < ChoiceCount; ++c)
                w[static_cast<std::size_t>(c)] = ProjectFontWords(editor, i, OptionsOf(c));
        } else {
            rest += ProjectFontWords(editor, i, editor.FontOptions[i]);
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
    const auto budgetWords = static_cast<std::int64_t>(capacity / 4);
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

    TEditorState fitted = editor;
    fitted.FontOptions = result.Options;
    result.Projection = ProjectOutput(fitted, capacity);
    return result;
}

} // namespace qx
