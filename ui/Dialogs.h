#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QString>

class QWidget;

namespace qx::ui {

// What the user answers when unsaved choices would be lost.
enum class TSaveAnswer { Save, Discard, Cancel };

// What the user answers before an output that does not fit the target's memory is written.
enum class TOverCapacityAnswer { WriteAnyway, FitToMemory, Cancel };

// The modal dialogs the window opens. The window asks for them through this interface, so that tests
// can answer in place of a user.
class TDialogs {
public:
    virtual ~TDialogs() = default;
    // Asks for a QX file to import, starting in `startDir`; an empty result means the user cancelled.
    virtual QString OpenQxFile(QWidget* parent, const QString& startDir) = 0;
    // Asks for a text file whose characters to keep, starting in `startDir`; empty when the user cancelled.
    virtual QString OpenTextFile(QWidget* parent, const QString& startDir) = 0;
    // Shows an error message and returns when the user has closed it.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // Shows that a job has faults: `text` says so in a sentence, `details` lists every fault, one a line.
    virtual void ShowProblems(QWidget* parent, const QString& text, const QString& details) = 0;
    // Shows the program's About box (a rich text) and returns when the user has closed it.
    virtual void ShowAbout(QWidget* parent, const QString& text) = 0;
    // Asks whether to save the choices (`text` says which) before they are lost.
    virtual TSaveAnswer AskSaveChoices(QWidget* parent, const QString& text) = 0;
    // Asks whether to replace a job file that holds what the window does not (`text` says what is lost).
    virtual bool AskReplaceJobFile(QWidget* parent, const QString& text) = 0;
    // Asks what to do with an output that does not fit (`text` says by how much); `dontAskAgain` receives
    // the user's "Do not ask again".
    virtual TOverCapacityAnswer AskOverCapacity(QWidget* parent, const QString& text, bool& dontAskAgain) = 0;
    // Says that a file of the job changed on disk (`text`) and asks whether to import the job again.
    virtual bool AskReimport(QWidget* parent, const QString& text) = 0;
    // Asks whether to cancel the run going on so that the window can close.
    virtual bool AskCancelRunToQuit(QWidget* parent) = 0;
    // Takes that question away while it is asked (the run ended by itself); it then answers false.
    virtual void DismissQuitQuestion() = 0;
    // Opens the folder holding `file` in the desktop's file manager, with the file selected where the file
    // manager can do that (Explorer); false where no program opens it.
    virtual bool OpenFolder(const QString& file) = 0;
};

// The desktop's own open-file dialog and message box.
class TQtDialogs final : public TDialogs {
public:
    QString OpenQxFile(QWidget* parent, const QString& startDir) override;
    QString OpenTextFile(QWidget* parent, const QString& startDir) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowProblems(QWidget* parent, const QString& text, const QString& details) override;
    void ShowAbout(QWidget* parent, const QString& text) override;
    TSaveAnswer AskSaveChoices(QWidget* parent, const QString& text) override;
    bool AskReplaceJobFile(QWidget* parent, const QString& text) override;
    TOverCapacityAnswer AskOverCapacity(QWidget* parent, const QString& text, bool& dontAskAgain) override;
    bool AskReimport(QWidget* parent, const QString& text) override;
    bool AskCancelRunToQuit(QWidget* parent) override;
    void DismissQuitQuestion() override;
    bool OpenFolder(const QString& file) override;

private:
    QPointer<QMessageBox> QuitQuestion;
};

// The About box's text: what the program is for, its version and its licence.
QString AboutText();

// Where the open dialog starts: the folder of the last successful import while it still exists; else
// the current folder when it holds a QX file (the program was started from a job's folder); else home.
QString StartDirectory(const QString& lastImportDir, const QString& currentDir, const QString& homeDir);

} // namespace qx::ui
