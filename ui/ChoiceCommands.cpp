#include "ChoiceCommands.h"

#include "editor/Import.h"
#include "formats/Text.h"

#include <QCoreApplication>
#include <QStringList>

#include <array>
#include <utility>

namespace qx::ui {

TChoices ChoicesOf(const TEditorState& state) { return TChoices{state.FontOptions, state.NamedCapacity}; }

void SetChoices(TEditorState& state, const TChoices& choices)
{
    state.FontOptions = choices.Options;
    state.NamedCapacity = choices.NamedCapacity;
}

TChoicesCommand::TChoicesCommand(TShow show, const QString& text, const TChoices& before, const TChoices& after,
                                 int mergeKey)
    : QUndoCommand(text), Show(std::move(show)), Before(before), After(after), MergeKey(mergeKey)
{
}

bool TChoicesCommand::mergeWith(const QUndoCommand* other)
{
    const auto* next = dynamic_cast<const TChoicesCommand*>(other);
    if (!next || next->MergeKey != MergeKey)
        return false;
    After = next->After;
    setObsolete(After == Before);
    return true;
}

namespace {

QString Tr(const char* text) { return QCoreApplication::translate("qx::ui::TChoices", text); }

// In the order of the groups table.
constexpr std::array<const char*, GroupCount> GroupWordsTexts{
    QT_TRANSLATE_NOOP("qx::ui::TChoices", "digits"), QT_TRANSLATE_NOOP("qx::ui::TChoices", "upper case"),
    QT_TRANSLATE_NOOP("qx::ui::TChoices", "lower case"), QT_TRANSLATE_NOOP("qx::ui::TChoices", "special characters")};

const TFontOptions& OptionsOf(const TChoices& choices, int font)
{
    return choices.Options[static_cast<std::size_t>(font)];
}

} // namespace

QString GroupWords(int group) { return Tr(GroupWordsTexts[static_cast<std::size_t>(group)]); }

QString FontLabel(const TEditorState& state, int font)
{
    const QString name = QString::fromStdString(EscapeControls(BigFontRowText(state.QxImage, font)));
    return name.isEmpty() ? Tr("font %1").arg(font) : name;
}

QString BoxStepText(const TEditorState& state, int font, int group, bool keep)
{
    return (keep ? Tr("Keep %1 in %2") : Tr("Drop %1 from %2")).arg(GroupWords(group), FontLabel(state, font));
}

QString GroupChangesText(const TEditorState& state, const TChoices& before, const TChoices& after)
{
    QStringList fonts;
    for (int font = 1; font <= FontCount; ++font) {
        QStringList kept, dropped;
        for (int k = 0; k < GroupCount; ++k) {
            const TCharGroup& g = CharGroups[static_cast<std::size_t>(k)];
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
        fonts << FontLabel(state, font) + QLatin1Char(' ') + parts.join(And);
    }
    return fonts.join(QStringLiteral(", "));
}

} // namespace qx::ui
