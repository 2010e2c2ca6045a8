/*
 * Turns changes of the kept groups and codes into undo steps and puts those steps into words. A
 * step holds two whole sets of choices, and undo and redo pass one of them to its callback, so no
 * differences are ever applied. New code marks are worked out from the present choice and the
 * font's character model. The step texts and the change message name a font by one shared label
 * function, so the same font reads alike in both.
 */
#include "ChoiceCommands.h"

#include "editor/Import.h"
#include "formats/Text.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <utility>

namespace qx::ui {

// Qt takes what follows a newline in a command's text as its action text, for the menus. "Keep
// 0x26 '&' in Large" is thus followed by a second line with '&&'.
TChoicesCommand::TChoicesCommand(TShow show, const QString& text, const TJobChoice& before, const TJobChoice& after,
                                 int mergeKey)
    : Show(std::move(show)), Before(before), After(after), MergeKey(mergeKey)
{
    // Edit > Undo and Redo show the step in a menu, where an '&' (a font's name, the code 0x26) would mark
    // the next letter as the item's key: the menu's text has it doubled, the step's own text not.
    setText(text.contains(QLatin1Char('&'))
                ? text + QLatin1Char('\n') + QString(text).replace(QLatin1Char('&'), QStringLiteral("&&"))
                : text);
}

// The undo stack has already run the new step's redo() when it calls this on the step before it.
// All steps that can merge share the id 1, so the merge key is what keeps the ticks of different
// boxes apart.
bool TChoicesCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const TChoicesCommand*>(other);
    if (!next || next->MergeKey != MergeKey)
        return false;
    // Before stays that of the first step, so one undo goes back over the whole run.
    After = next->After;
    // A box ticked and then unticked ends with After equal to Before, and the stack then removes
    // the step.
    setObsolete(After == Before);
    return true;
}

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("qx::ui::TChoices", text); }

const TFontOptions& OptionsOf(const TJobChoice& choices, int font) { return choices[font].Groups; }

} // namespace

QString GroupWords(int group) { return Tr(CharGroups[static_cast<std::size_t>(group)].Words); }

QString FontLabel(const TEditorState& state, int font)
{
    const QString name = QString::fromStdString(EscapeControls(BigFontRowText(state.QxImage, font)));
    return name.isEmpty() ? Tr("font %1").arg(font) : name;
}

QString DistinctFontLabel(const TEditorState& state, int font)
{
    // Labels are compared as shown, after escaping and the fallback for an empty name. An entry of
    // 0 is no font, as fonts count from 1.
    QString label = FontLabel(state, font);
    for (const std::uint8_t other : state.RowFont)
        if (other != 0 && other != font && FontLabel(state, other) == label)
            return Tr("%1 (font %2)").arg(label).arg(font);
    return label;
}

QString BoxStepText(const TEditorState& state, int font, int group, bool keep)
{
    // Both texts go in with one arg() call, so a "%2" inside a font's name stays as it is.
    return (keep ? Tr("Keep %1 in %2") : Tr("Drop %1 from %2")).arg(GroupWords(group), DistinctFontLabel(state, font));
}

TCodeChoice ToggledCodes(const TEditorState& state, const TFontProjection& figures, int font, const QList<int>& codes)
{
    const auto f = static_cast<std::size_t>(font);
    TCodeChoice choice = state.Choice[font].Codes;
    // An empty list has no first code to decide the direction, so the choice comes back unchanged.
    if (codes.isEmpty())
        return choice;
    const bool keep = !figures.Chars[static_cast<std::size_t>(codes.first())].Kept;
    for (const int code : codes) {
        // What the font's groups alone say of the code: a mark only where the wish differs.
        TFontChoice groups = state.Choice[font];
        // With the code marks cleared, KeepsCode answers from the groups alone.
        groups.Codes = {};
        const bool byGroups = KeepsCode(state.BigFont[f], groups, code);
        // If the groups drop a code, toggling it on gives Add. Toggling it off again agrees with
        // the groups and gives None, so no needless mark is left behind.
        choice.Set(code, keep == byGroups ? TCodeMark::None : keep ? TCodeMark::Add : TCodeMark::Drop);
    }
    return choice;
}

// The codes must be ascending, without duplicates and not empty, as the range test looks only at
// both ends and the count: 0x41 to 0x5A is 90 - 65 + 1 = 26 codes, while 0x41, 0x43 and 0x45 span
// 5 and read "3 codes".
QString CodesStepText(const TEditorState& state, int font, const QList<int>& codes, bool keep)
{
    const auto name = [](int code) {
        // Only the digits are put in upper case, so the "0x" keeps its small x.
        const QString hex =
            QStringLiteral("0x%1").arg(QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper());
        // Codes with nothing visible to put between quotes are named by number alone.
        return IsControlCode(code) || code == 0x20 || (code >= 0x7F && code <= 0xA0)
                   ? hex
                   : QStringLiteral("%1 '%2'").arg(hex, QChar(static_cast<char16_t>(code)));
    };
    QString what;
    if (codes.size() == 1)
        what = name(codes.first());
    else if (codes.last() - codes.first() + 1 == codes.size())
        what = Tr("%1 to %2").arg(name(codes.first()), name(codes.last()));
    else
        what = Tr("%1 codes").arg(codes.size());
    return (keep ? Tr("Keep %1 in %2") : Tr("Drop %1 from %2")).arg(what, DistinctFontLabel(state, font));
}

Qt::CheckState GroupCheckState(const TFontProjection& figures, int group)
{
    const TCharGroup& g = CharGroups[static_cast<std::size_t>(group)];
    int kept = 0;
    for (int code = 0; code < CodeCount; ++code)
        kept += g.Holds(code) && figures.Chars[static_cast<std::size_t>(code)].Kept ? 1 : 0;
    // Tested before the full count, so a group without codes would show as unchecked. With 9 of 10
    // codes kept, the box is partly checked.
    if (kept == 0)
        return Qt::Unchecked;
    return kept == g.Size() ? Qt::Checked : Qt::PartiallyChecked;
}

QString GroupChangesText(const TEditorState& state, const TJobChoice& before, const TJobChoice& after)
{
    QStringList fonts;
    for (int font = 1; font <= FontCount; ++font) {
        QStringList kept, dropped;
        for (int k = 0; k < GroupCount; ++k) {
            const TCharGroup& g = CharGroups[static_cast<std::size_t>(k)];
            // Only the groups are compared, so a change of single code marks adds nothing to the
            // message.
            const bool was = Keeps(OptionsOf(before, font), g);
            const bool is = Keeps(OptionsOf(after, font), g);
            if (was != is)
                (is ? kept : dropped) << GroupWords(k);
        }
        if (kept.isEmpty() && dropped.isEmpty())
            continue;
        QStringList parts;
        const QString And = Tr(" and ");
        if (!kept.isEmpty())
            parts << Tr("with %1").arg(kept.join(And));
        if (!dropped.isEmpty())
            parts << Tr("without %1").arg(dropped.join(And));
        // A font that gains one group and loses another reads "Ticker with lower case and without
        // upper case".
        fonts << DistinctFontLabel(state, font) + QLatin1Char(' ') + parts.join(And);
    }
    return fonts.join(QStringLiteral(", "));
}

} // namespace qx::ui
