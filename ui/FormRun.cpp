// The window's part in a Generate run: the checks before it starts, the run itself off the GUI thread
// (GenerateRun.h), Cancel and Esc, and what the window says when it is over.
#include "QXFontEditor.h"

#include "CharactersView.h"
#include "Dialogs.h"
#include "FontSizesView.h"
#include "Gauge.h"
#include "GenerateRun.h"
#include "MessageBar.h"
#include "Settings.h"
#include "editor/JobOnDisk.h"
#include "formats/QxError.h"
#include "generate/Fit.h"
#include "generate/Generate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QUndoStack>

#include <exception>

namespace qx::ui {

namespace {

// A status bar button takes part in the Tab chain only while it shows.
void ShowButton(QPushButton* button, bool show)
{
    button->setFocusPolicy(show ? Qt::StrongFocus : Qt::NoFocus);
    button->setVisible(show);
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

} // namespace

void TQXFontForm::CreateRunControls()
{
    CancelButt = new QPushButton(tr("Cancel"), StatBar);
    CancelButt->setObjectName(QStringLiteral("CancelButt"));
    CancelButt->setAccessibleName(tr("Cancel the run"));
    ShowButton(CancelButt, false);
    StatBar->addPermanentWidget(CancelButt);
    CancelKey = new QShortcut(QKeySequence::Cancel, this);
    CancelKey->setEnabled(false);
    connect(CancelButt, &QPushButton::clicked, this, &TQXFontForm::CancelRunClick);
    connect(CancelKey, &QShortcut::activated, this, &TQXFontForm::CancelRunClick);
    connect(Messages, &TMessageBar::OpenFolderClicked, this, &TQXFontForm::OpenFolderClick);
}

void TQXFontForm::GenButtClick()
{
    if (Busy || !EditorState.Loaded())
        return;
    // The job must still be the one on disk, and an output that does not fit is written only when asked.
    try {
        CheckJobOnDisk(EditorState, *Fs);
    } catch (const QxChangedOnDisk& e) {
        OfferReimport(QString::fromStdString(e.File().string()), tr("nothing written"));
        return;
    } catch (const QxError& e) {
        ShowError(QString::fromStdString(e.Describe()));
        return;
    }
    if (!ConfirmOverCapacity())
        return;
    StartRun();
}

// Asks before an output that does not fit the target's memory is written; false: nothing is to be written.
// An answer kept from before decides without asking, and the message says so.
bool TQXFontForm::ConfirmOverCapacity()
{
    RunNote.clear();
    if (Projected.Memory.Fits)
        return true;
    TSettings settings;
    TOverCapacityAnswer answer = TOverCapacityAnswer::Cancel;
    const QString kept = settings.OverCapacityAnswer();
    if (kept == QLatin1String(TSettings::WriteAnswer)) {
        answer = TOverCapacityAnswer::WriteAnyway;
    } else if (kept == QLatin1String(TSettings::FitAnswer)) {
        answer = TOverCapacityAnswer::FitToMemory;
    } else {
        bool dontAsk = false;
        answer = Dialogs->AskOverCapacity(
            this,
            tr("The output does not fit the target's memory: it would take %1 bytes of %2 (%3).")
                .arg(Grouped(Projected.Memory.Bytes), Grouped(Projected.Memory.Capacity),
                     QString::fromStdString(MemoryFigureText(Projected.Memory))),
            dontAsk);
        if (dontAsk && answer != TOverCapacityAnswer::Cancel)
            settings.SetOverCapacityAnswer(QString::fromLatin1(
                answer == TOverCapacityAnswer::WriteAnyway ? TSettings::WriteAnswer : TSettings::FitAnswer));
    }
    // Why no question came, where an answer kept from before decided: the menu item that says it.
    QString setting;
    for (const QAction* action : OverCapacityMenu->actions())
        if (action->data().toString() == kept)
            setting = QString(action->text()).remove(QLatin1Char('&'));
    const QString notAsked = tr("Not asked, as Tools > When the output does not fit is set to %1.").arg(setting);
    switch (answer) {
    case TOverCapacityAnswer::WriteAnyway:
        if (!kept.isEmpty())
            RunNote = notAsked;
        return true;
    case TOverCapacityAnswer::FitToMemory: {
        FitToMemoryClick();
        // What the fit changed goes with the run's result, which takes the message bar's place.
        const QString fitNote = Messages->Text();
        if (Projected.Memory.Fits) {
            RunNote = kept.isEmpty() ? fitNote : fitNote + QLatin1Char('\n') + notAsked;
            return true;
        }
        if (!kept.isEmpty())
            Messages->ShowMessage(TMessageBar::TKind::Error,
                                  fitNote + QLatin1Char('\n') + tr("Nothing written. %1").arg(notAsked));
        return false;
    }
    case TOverCapacityAnswer::Cancel:
        // What the bar said of an earlier run (an answer kept then decided it) is not this one's outcome.
        Messages->ShowMessage(TMessageBar::TKind::Note,
                              tr("Generate cancelled: nothing written. The output does not fit the target's "
                                 "memory (%1).")
                                  .arg(QString::fromStdString(MemoryFigureText(Projected.Memory))));
        break;
    }
    return false;
}

void TQXFontForm::OfferReimport(const QString& file, const QString& outcome)
{
    // The status is short, beside the projection; what came of the work goes in the message bar.
    SetStatus(tr("%1 changed on disk").arg(FileNameOf(file)));
    Messages->ShowMessage(TMessageBar::TKind::Error, tr("%1 changed on disk: %2").arg(FileNameOf(file), outcome));
    if (Dialogs->AskReimport(this, tr("%1 changed on disk since it was imported.").arg(FileNameOf(file))))
        ImportFrom(QString::fromStdString(EditorState.QxFileName));
}

void TQXFontForm::StartRun()
{
    Busy = true;
    Messages->CloseMessage(); // the result of the run before is no longer the one on disk
    StopLostRowsRead();       // read again once the run is over
    UpdateCharacters();
    SetRunning(true);
    SetStatus(QStringLiteral("Working..."));
    GenProgrBar->setMaximum(ProgressSteps);
    GenProgrBar->setValue(0);
    Run = new TGenerateRun(EditorState, Projected, *Fs, this);
    // The status beside the projection is short; the message bar says what the run waits for.
    connect(Run, &TGenerateRun::Waiting, this, [this] {
        SetStatus(tr("Waiting for another run"));
        WaitNote = tr("Waiting for another run on this job (qxfont or another window) to finish; Generate goes on "
                      "then. Cancel stops waiting, and nothing is written.");
        Messages->ShowMessage(TMessageBar::TKind::Note, WaitNote);
    });
    connect(Run, &TGenerateRun::Progress, this, [this](int position) {
        if (position == 0 && !Run->CancelRequested()) {
            SetStatus(QStringLiteral("Working...")); // after a wait for another run on the job
            CloseWaitNote();
        }
        GenProgrBar->setValue(position);
    });
    connect(Run, &TGenerateRun::Finished, this, &TQXFontForm::RunDone);
    Run->Start();
}

// While a run goes on, the job and its options stay as they are: what changes them is disabled, and the
// Cancel button and Esc take the place of Generate. Menus, views and the window itself still answer.
void TQXFontForm::SetRunning(bool running)
{
    if (running)
        FocusBeforeRun = QApplication::focusWidget();
    UpdateGenerateEnabled();
    ImportFile->setEnabled(!running);
    FitToMemory->setEnabled(!running && EditorState.Loaded());
    KeepTextChars->setEnabled(!running && EditorState.Loaded());
    KeepTextCharsInFont->setEnabled(!running && EditorState.Loaded());
    BigFontsList->setEnabled(!running);
    BigFontSetsGroup->setEnabled(!running);
    CharactersView->setEnabled(!running);
    // The stack tells when there is a step to undo or redo; a run holds the choices it was started with.
    UndoAction->setEnabled(!running && Undo->canUndo());
    RedoAction->setEnabled(!running && Undo->canRedo());
    ShowButton(CancelButt, running);
    CancelButt->setEnabled(running);
    CancelKey->setEnabled(running);
    // Disabling Generate moves the keyboard focus on; it comes back where it was once the run is over.
    if (running) {
        CancelButt->setFocus(Qt::OtherFocusReason);
    } else if (FocusBeforeRun) {
        FocusBeforeRun->setFocus(Qt::OtherFocusReason);
    }
}

void TQXFontForm::CloseWaitNote()
{
    if (!WaitNote.isEmpty() && Messages->Text() == WaitNote)
        Messages->CloseMessage();
    WaitNote.clear();
}

void TQXFontForm::CancelRunClick()
{
    if (!Run || Run->CancelRequested())
        return;
    Run->Cancel();
    CancelButt->setEnabled(false);
    SetStatus(tr("Cancelling..."));
}

void TQXFontForm::RunDone()
{
    const TRunOutcome outcome = Run->Outcome();
    CloseWaitNote(); // a run cancelled while it waited
    Run->deleteLater();
    Run = nullptr;
    if (outcome.End == TRunEnd::Written)
        GenProgrBar->setValue(GenProgrBar->maximum()); // before Generate is enabled again
    Busy = false;
    SetRunning(false);
    if (CharactersView->isVisible())
        StartLostRowsRead();
    switch (outcome.End) {
    case TRunEnd::Written: {
        const TMemoryUsage& memory = outcome.Result.Projection.Memory;
        // The gauge tells the output written, which the projection beside it may have left behind since:
        // each figure says which it is.
        MemUsedBar->SetProgress(memory.Percent, memory.TruePercent);
        MemUsedBar->SetCaption(tr("Last output: %1%"));
        MemUsedBar->SetForeColor(memory.Fits ? Qt::black : Qt::red);
        // The figures of qxfont's memory line, then the true percentage and the bytes over or free.
        SetMemoryFigure(tr("Last output: %1 bytes of %2\n%3")
                            .arg(Grouped(memory.Bytes), Grouped(memory.Capacity),
                                 QString::fromStdString(MemoryFigureText(memory))));
        SetStatus(QStringLiteral("Ready"));
        LastOutputFile = QFileInfo(QString::fromStdString(outcome.Result.QxOutName)).absoluteFilePath();
        // An output written although the target cannot hold it is no plain success.
        Messages->ShowMessage(memory.Fits ? TMessageBar::TKind::Result : TMessageBar::TKind::Warning,
                              RunNote.isEmpty() ? WrittenText(outcome.Result)
                                                : WrittenText(outcome.Result) + QLatin1Char('\n') + RunNote,
                              true);
        break;
    }
    case TRunEnd::Cancelled:
        GenProgrBar->setValue(0);
        SetStatus(tr("Cancelled: nothing written"));
        break;
    case TRunEnd::Changed:
        GenProgrBar->setValue(0);
        if (!QuitAfterRun)
            OfferReimport(outcome.ChangedFile, tr("nothing written"));
        break;
    case TRunEnd::Failed:
        GenProgrBar->setValue(0);
        // Generate can be run again at once, but the status does not say "Ready" over a failure.
        SetStatus(tr("Nothing written"));
        if (!QuitAfterRun)
            ShowError(outcome.Error);
        break;
    }
    if (AskingToQuit)
        Dialogs->DismissQuitQuestion(); // no run is left to cancel
    emit RunFinished();
    if (QuitAfterRun)
        close();
}

void TQXFontForm::OpenFolderClick()
{
    if (LastOutputFile.isEmpty() || Dialogs->OpenFolder(LastOutputFile))
        return;
    // Where no file manager is set up for folders, the message says where the files are instead.
    Messages->ShowMessage(TMessageBar::TKind::Error,
                          Messages->Text() + QLatin1Char('\n') +
                              tr("No program is set up to open folders; the files are in %1.")
                                  .arg(QDir::toNativeSeparators(QFileInfo(LastOutputFile).absolutePath())));
}

// Quitting during a run asks first; if the user agrees, the run is cancelled and the window closes once
// it has stopped.
bool TQXFontForm::MayCloseDuringRun()
{
    if (!Busy)
        return true;
    if (QuitAfterRun)
        return false;
    AskingToQuit = true;
    const bool cancel = Dialogs->AskCancelRunToQuit(this);
    AskingToQuit = false;
    // A run that ended while the question was open took the question with it: the quit goes ahead.
    if (!Busy)
        return true;
    if (cancel) {
        QuitAfterRun = true;
        CancelRunClick();
    }
    return false;
}

} // namespace qx::ui
