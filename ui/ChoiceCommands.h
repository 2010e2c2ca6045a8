#pragma once

#include "editor/EditorState.h"
#include "generate/Projection.h"

#include <QList>
#include <QString>
#include <QUndoCommand>

#include <cstdint>
#include <functional>
#include <optional>

namespace qx::ui {

// One change of the choices as an undo step: `show` puts a set of choices into the editor and shows it.
// Steps with the same merge key (the ticks of one box of one font) that follow each other become one;
// one that ends where it began goes away.
class TChoicesCommand final : public QUndoCommand {
public:
    using TShow = std::function<void(const TJobChoice&)>;
    static constexpr int NoMerge = -1;

    TChoicesCommand(TShow show, const QString& text, const TJobChoice& before, const TJobChoice& after,
                    int mergeKey = NoMerge);

    void undo() override { Show(Before); }
    void redo() override { Show(After); }
    int id() const override { return MergeKey == NoMerge ? -1 : 1; }
    bool mergeWith(const QUndoCommand* other) override;

    const TJobChoice& ChoicesBefore() const { return Before; }
    const TJobChoice& ChoicesAfter() const { return After; }

private:
    TShow Show;
    TJobChoice Before, After;
    int MergeKey;
};

// A character group in words, as the window's messages and undo steps say it ("upper case").
QString GroupWords(int group);
// A font as the window names it: its name, control codes escaped, or "font N" for an empty name.
QString FontLabel(const TEditorState& state, int font);
// The same with the font's index where another big font of the job has the same label ("Spare (font
// 12)"), so that the list's rows, the undo steps and the messages tell them apart.
QString DistinctFontLabel(const TEditorState& state, int font);
// The undo step of one box's tick: "Keep digits in Ticker", "Drop upper case from Ticker".
QString BoxStepText(const TEditorState& state, int font, int group, bool keep);
// The choice of font `font` with `codes` toggled: each code to the opposite of whether `figures` (the
// font's character model) keeps the first, marked by itself only where its group says otherwise; control
// codes stay as they are.
TCodeChoice ToggledCodes(const TEditorState& state, const TFontProjection& figures, int font, const QList<int>& codes);
// The undo step of toggling codes: "Drop 0x41 'A' from Large", "Keep 0x41 'A' to 0x5A 'Z' in Large" (a
// range names its first and last code), "Keep 3 codes in Large".
QString CodesStepText(const TEditorState& state, int font, const QList<int>& codes, bool keep);
// Whether a box shows group `group` of a font kept, dropped or partly kept (codes added or dropped by
// themselves), from the font's character model.
Qt::CheckState GroupCheckState(const TFontProjection& figures, int group);

// What a change of choices did to the groups of each font, for a message:
// "Ticker without upper case, Large with lower case"; empty when no group changed.
QString GroupChangesText(const TEditorState& state, const TJobChoice& before, const TJobChoice& after);

} // namespace qx::ui
