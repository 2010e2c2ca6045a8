// The job file in the window: its choices applied at each import, File > Save Choices, the title's
// modified marker and the question before unsaved choices are lost. The decisions are the core's
// (TJobChoices); this file shows them.
#include "ChoiceCommands.h"
#include "Dialogs.h"
#include "MessageBar.h"
#include "QXFontEditor.h"
#include "formats/QxError.h"

#include <QAction>
#include <QStringList>
#include <QUndoStack>

namespace qx::ui {

// Right after an import (the undo stack empty): the job file's choices as one undo step, and the saved
// choices as the stack's clean state. Choices carried over from the previous job are saved nowhere, so the
// job starts modified.
void TQXFontForm::ApplyJobFile()
{
    const TJobChoice before = EditorState.Choice;
    const TJobLoadReport report = JobChoices.Load(EditorState, *Fs);
    const TJobChoice after = EditorState.Choice;
    EditorState.Choice = before;
    ChangeChoices(tr("Apply %1").arg(QString::fromStdString(report.File.filename().string())), after);
    if (JobChoices.Modified(EditorState))
        Undo->resetClean();
    else
        Undo->setClean();
    SaveChoices->setEnabled(true);
    // Where the choices came from, and what of the job file could not be applied, in one message that
    // needs no answer.
    QStringList message;
    if (const std::string status = report.StatusText(); !status.empty()) {
        QString line = QString::fromStdString(status);
        if (report.Source == TJobLoadReport::TSource::CarriedOver) {
            // What was carried: each big font's groups that differ from the defaults.
            TJobChoice defaults = after;
            for (int font = 1; font <= FontCount; ++font)
                if (EditorState.BigFont[static_cast<std::size_t>(font)])
                    defaults[font].Groups = TFontOptions{};
            if (const QString carried = GroupChangesText(EditorState, defaults, after); !carried.isEmpty())
                line += QStringLiteral(": ") + carried;
        }
        message << line;
    }
    const std::string problems = report.ProblemsText();
    if (!problems.empty())
        message << QString::fromStdString(problems);
    if (!message.isEmpty())
        Messages->ShowMessage(problems.empty() ? TMessageBar::TKind::Note : TMessageBar::TKind::Error,
                              message.join(QLatin1Char('\n')));
    UpdateProjection();
}

void TQXFontForm::SaveChoicesClick()
{
    if (!EditorState.Loaded())
        return;
    // A job file that holds what the window does not is replaced only when the user says so.
    if (const std::string loss = JobChoices.LossOnSave(EditorState, *Fs); !loss.empty()) {
        const QString text = QString::fromStdString(loss);
        if (!Dialogs->AskReplaceJobFile(this, text)) {
            Messages->ShowMessage(TMessageBar::TKind::Note, tr("Choices not saved: %1").arg(text));
            return;
        }
    }
    try {
        JobChoices.Save(EditorState, *Fs);
    } catch (const QxError& e) {
        ShowError(QString::fromStdString(e.Describe()));
        return;
    }
    Undo->setClean();
    Messages->ShowMessage(TMessageBar::TKind::Note,
                          tr("Choices saved to %1").arg(QString::fromStdString(JobChoices.File().filename().string())));
}

// Before the choices in the editor are lost: true when they are saved, unchanged, or the user lets them
// go; false when the user cancels or saving failed.
bool TQXFontForm::MaybeSave()
{
    if (Undo->isClean())
        return true;
    const QString file = QString::fromStdString(JobChoices.File().filename().string());
    switch (Dialogs->AskSaveChoices(this, tr("The choices of this job have changed.\n"
                                             "Do you want to save them to %1?")
                                              .arg(file))) {
    case TSaveAnswer::Save: SaveChoicesClick(); return Undo->isClean();
    case TSaveAnswer::Discard: return true;
    case TSaveAnswer::Cancel: break;
    }
    return false;
}

} // namespace qx::ui
