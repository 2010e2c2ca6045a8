#pragma once

#include <QString>

class QWidget;

namespace qx::ui {

// What the user answers when unsaved choices would be lost.
enum class TSaveAnswer { Save, Discard, Cancel };

// The modal dialogs the window opens. The window asks for them through this interface, so that tests
// can answer in place of a user.
class TDialogs {
public:
    virtual ~TDialogs() = default;
    // Asks for a QX file to import, starting in `startDir`; an empty result means the user cancelled.
    virtual QString OpenQxFile(QWidget* parent, const QString& startDir) = 0;
    // Shows an error message and returns when the user has closed it.
    virtual void ShowError(QWidget* parent, const QString& message) = 0;
    // Shows that a job has faults: `text` says so in a sentence, `details` lists every fault, one a line.
    virtual void ShowProblems(QWidget* parent, const QString& text, const QString& details) = 0;
    // Shows the program's About box (a rich text) and returns when the user has closed it.
    virtual void ShowAbout(QWidget* parent, const QString& text) = 0;
    // Asks whether to save the choices (`text` says which) before they are lost.
    virtual TSaveAnswer AskSaveChoices(QWidget* parent, const QString& text) = 0;
};

// The desktop's own open-file dialog and message box.
class TQtDialogs final : public TDialogs {
public:
    QString OpenQxFile(QWidget* parent, const QString& startDir) override;
    void ShowError(QWidget* parent, const QString& message) override;
    void ShowProblems(QWidget* parent, const QString& text, const QString& details) override;
    void ShowAbout(QWidget* parent, const QString& text) override;
    TSaveAnswer AskSaveChoices(QWidget* parent, const QString& text) override;
};

// The About box's text: what the program is for, its version and its licence.
QString AboutText();

// Where the open dialog starts: the folder of the last successful import while it still exists; else
// the current folder when it holds a QX file (the program was started from a job's folder); else home.
QString StartDirectory(const QString& lastImportDir, const QString& currentDir, const QString& homeDir);

} // namespace qx::ui
