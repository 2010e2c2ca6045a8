// The job file in the window: its choices applied at each import, File > Save Choices, the title's
// modified marker and the question before unsaved choices are lost. The decisions are the core's
// (TJobChoices); this file shows them.
#include "Dialogs.h"
#include "QXFontEditor.h"
#include "formats/QxError.h"

#include <QAction>
#include <QStatusBar>

namespace qx::ui {

namespace {

// How long the status bar says where the choices came from.
constexpr int JobStatusMilliseconds = 10000;

} // namespace

void TQXFontForm::ApplyJobFile()
{
    const TJobLoadReport report = JobChoices.Load(EditorState, RealFileSystem());
    SaveChoices->setEnabled(true);
    const QString status = QString::fromStdString(report.StatusText());
    if (status.isEmpty())
        statusBar()->clearMessage();
    else
        statusBar()->showMessage(status, JobStatusMilliseconds);
    UpdateProjection();
    const std::string problems = report.ProblemsText();
    if (!problems.empty())
        ShowError(QString::fromStdString(problems));
}

void TQXFontForm::UpdateModified() { setWindowModified(JobChoices.Modified(EditorState)); }

void TQXFontForm::SaveChoicesClick()
{
    if (!EditorState.Loaded())
        return;
    try {
        JobChoices.Save(EditorState, RealFileSystem());
    } catch (const QxError& e) {
        ShowError(QString::fromStdString(e.Describe()));
        return;
    }
    UpdateModified();
    statusBar()->showMessage(
        tr("Choices saved to %1").arg(QString::fromStdString(JobChoices.File().filename().string())),
        JobStatusMilliseconds);
}

// Before the choices in the editor are lost: true when they are saved, unchanged, or the user lets them
// go; false when the user cancels or saving failed.
bool TQXFontForm::MaybeSave()
{
    if (!JobChoices.Modified(EditorState))
        return true;
    const QString file = QString::fromStdString(JobChoices.File().filename().string());
    switch (Dialogs->AskSaveChoices(this, tr("The choices of this job have changed.\n"
                                             "Do you want to save them to %1?")
                                              .arg(file))) {
    case TSaveAnswer::Save: SaveChoicesClick(); return !JobChoices.Modified(EditorState);
    case TSaveAnswer::Discard: return true;
    case TSaveAnswer::Cancel: break;
    }
    return false;
}

} // namespace qx::ui
