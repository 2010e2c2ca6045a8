#pragma once

#include "editor/EditorState.h"

#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <optional>

namespace qx::ui {

// What a user chooses in a job: every font's choice. The undo steps keep it whole before and after.
struct TChoices {
    TPerFont<TFontOptions> Options{};
    std::optional<std::uint64_t> NamedCapacity; // a job file's capacity comes with its choices

    bool operator==(const TChoices&) const = default;
};

TChoices ChoicesOf(const TEditorState& state);
void SetChoices(TEditorState& state, const TChoices& choices);

// One change of the choices as an undo step: `show` puts a set of choices into the editor and shows it.
// Steps with the same merge key (the ticks of one box of one font) that follow each other become one;
// one that ends where it began goes away.
class TChoicesCommand final : public QUndoCommand {
public:
    using TShow = std::function<void(const TChoices&)>;
    static constexpr int NoMerge = -1;

    TChoicesCommand(TShow show, const QString& text, const TChoices& before, const TChoices& after,
                    int mergeKey = NoMerge);

    void undo() override { Show(Before); }
    void redo() override { Show(After); }
    int id() const override { return MergeKey == NoMerge ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override;

    const TChoices& ChoicesBefore() const { return Before; }
    const TChoices& ChoicesAfter() const { return After; }

private:
    TShow Show;
    TChoices Before, After;
    int MergeKey;
};

// A character group in words, as the window's messages and undo steps say it ("upper case").
QString GroupWords(int group);
// A font as the window names it: its name, control codes escaped, or "font N" for an empty name.
QString FontLabel(const TEditorState& state, int font);
// The undo step of one box's tick: "Keep digits in Ticker", "Drop upper case from Ticker".
QString BoxStepText(const TEditorState& state, int font, int group, bool keep);
// What a change of choices did to the groups of each font, for a message:
// "Ticker without upper case, Large with lower case"; empty when no group changed.
QString GroupChangesText(const TEditorState& state, const TChoices& before, const TChoices& after);

} // namespace qx::ui
