#pragma once

#include "CharactersView.h"
#include "editor/EditorState.h"
#include "generate/Projection.h"
#include "job/JobChoices.h"

#include <QFont>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

class QAction;
class QApplication;
class QCheckBox;
class QGroupBox;
class QLabel;
class QListWidget;
class QMenu;
class QMenuBar;
class QMimeData;
class QProgressBar;
class QPushButton;
class QShortcut;
class QStatusBar;
class QUndoStack;

namespace qx::ui {

class TDialogs;
class TGenerateRun;
class TGlyphRead;
class TLostRowsRead;
class TFontSizesView;
class TGauge;
class TMessageBar;

// The caption of the window before any job is imported: the program and its version.
QString FormCaption();

// The application-wide look the window's fixed pixel layout is made for: the Fusion style everywhere.
void SetUpApplication(QApplication& app);

// The client area's size in the described layout, at 96 dpi with the described 8-point sans serif; the
// window is larger where its font needs more room, and may be made larger.
QSize DescribedClientSize();

// The recent files as File > Open Recent names them: each by its name, and where two share a name, with as
// many of its folders as tell them apart ("demo.qx (a/job)").
QStringList RecentFileLabels(const QStringList& files);

// The local QX file that a drag carries, or an empty string when it carries anything else.
QString DroppedQxFile(const QMimeData* data);

// The main window. It owns the editor state and its controls; each handler translates one user action
// into a call into the core and shows the result. Controls carry their names as object names.
class TQXFontForm : public QMainWindow {
    Q_OBJECT

public:
    // Without `dialogs` the window uses the desktop's dialogs.
    explicit TQXFontForm(std::shared_ptr<TDialogs> dialogs = {}, QWidget* parent = nullptr);
    ~TQXFontForm() override;

    const TEditorState& State() const { return EditorState; }
    QString StatusText() const;
    // The output as the core projects it for the current job and options (empty before an import), and
    // how the status bar shows it.
    const TProjection& Projection() const { return Projected; }
    QString ProjectionStatus() const;
    TFontSizesView* FontSizes() const { return FontSizesView; }
    TCharactersView* Characters() const { return CharactersView; }
    bool Generating() const { return Busy; }
    // How far the job's glyphs are read for the set bits the conversion drops (off the GUI thread, once
    // the Characters view shows the job).
    TLostRowsState LostRowsState() const { return LostState; }
    // The file system the runs work on (the machine's own unless a test gives another).
    void SetFileSystem(TFileSystem& fs) { Fs = &fs; }

    // Imports a QX file chosen without the dialog (dropped on the window, named on the command line, a
    // recent file); true when it was imported.
    bool ImportFrom(const QString& qxFile);
    // The QX file of the job shown; empty before the first import.
    QString CurrentFile() const { return CurrentQxFile; }
    // The faults the import found that stop Generate (every one, as `qxfont info` lists them).
    const QStringList& JobProblems() const { return Problems; }
    // Every change of the job's choices, as undo steps; clean while the choices are the saved ones.
    QUndoStack* UndoStack() const { return Undo; }
    // The message bar above the controls (a run's result, errors that need no answer, notes) and its text,
    // empty while it is closed.
    TMessageBar* MessageBar() const { return Messages; }
    QString MessageText() const;

signals:
    // A Generate run has ended, whatever its outcome, and the window shows it.
    void RunFinished();

public slots:
    void CancelRunClick();
    void OpenFolderClick();
    void FormCreate();
    void ImportFileClick();
    void BigFontsListClick();
    // A user toggled the option box of group `group` (an index into CharGroups).
    void BigFontSetsGroupClick(int group);
    void GenButtClick();
    void AboutClick();
    void ShowFontSizesClick();
    void ShowCharactersClick();
    // The Characters view's requests: toggle codes of a font, and clear its codes.
    void ToggleCodesClick(int font, const QList<int>& codes);
    void ResetToGroupsClick(int font);
    // The glyph of a code for the Characters view's pane, and every glyph of a font for its grid, read
    // from the font data file.
    void ReadGlyphClick(int font, int code);
    void ReadGridGlyphsClick(int font);
    void FitToMemoryClick();
    // Tools > Keep Characters of Text: every used font (or the selected big font) keeps only the
    // characters of a text file the user picks, as one undo step.
    void KeepTextClick(bool selectedFont);
    void SaveChoicesClick();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // The controls, in the order of the outline (FormLayout.cpp, Menus.cpp).
    void CreateControls();
    void CreateMenus();
    void CreateRecentFilesMenu();
    void CreateOverCapacityMenu();
    void CreateClientArea();
    void CreateStatusBar();
    void NameControls();
    void SetTabOrder();
    void SetDefaultButton();
    void FitStatusBar();
    void ConnectEvents();
    int SelectedRow() const;
    int SelectedBigFont() const;
    void SetOptionBoxesEnabled(bool enabled);
    // Every control that shows something of a job back as before any job: no figure, colour, progress
    // or ticks of the previous one.
    void ResetJobControls();
    // The title names the job (Qt's [*] placeholder shows the modified marker).
    void SetCurrentFile(const QString& qxFile);
    void CheckJobProblems();
    void ShowJobProblems();
    void UpdateGenerateEnabled();
    // The run (FormRun.cpp).
    void CreateRunControls();
    bool ConfirmOverCapacity();
    // A job's file changed under the work in hand, which came to `outcome` ("nothing written").
    void OfferReimport(const QString& file, const QString& outcome);
    void StartRun();
    void SetRunning(bool running);
    void CloseWaitNote();
    void RunDone();
    bool MayCloseDuringRun();
    void UpdateRecentFilesMenu();
    void UpdateOverCapacityMenu();
    void ReadSettings();
    void WriteSettings();
    void SetStatus(const QString& text);
    void SetMemoryFigure(const QString& text);
    void UpdateProjection();
    void UpdateCharacters();
    // The read of the glyphs for the bits the conversion drops: started while the Characters view shows
    // a job whose glyphs are not read, stopped by an import, a run and the window's end.
    void StartLostRowsRead();
    void StopLostRowsRead();
    void LostRowsReadDone(TLostRowsRead* read);
    void ShowError(const QString& message);
    // Changes the job's choices to `after` as one undo step named `text` (nothing when they are the same).
    void ChangeChoices(const QString& text, const TJobChoice& after, int mergeKey = -1);
    // Puts `choices` into the editor and shows them: the boxes, the projection and the marker follow.
    void ShowChoices(const TJobChoice& choices);
    // The job file (JobFileActions.cpp): applied at each import, saved on request, asked about before
    // unsaved choices are lost.
    void ApplyJobFile();
    bool MaybeSave();

    std::shared_ptr<TDialogs> Dialogs;
    TEditorState EditorState;
    QString LastImportDir;
    QString CurrentQxFile;
    QStringList Problems; // faults of the job that stop Generate
    // The faults the message bar told last; none while an import is under way (it tells them at its end).
    std::optional<QStringList> ProblemsShown;
    bool Busy = false; // a Generate pass is running
    TFileSystem* Fs = &RealFileSystem();
    TGenerateRun* Run = nullptr;
    bool QuitAfterRun = false; // the window closes once the run has stopped
    bool AskingToQuit = false; // the question whether to cancel the run and quit is open
    QString LastOutputFile;    // the job's file the last run wrote
    QString RunNote;           // what the run's result adds: the fit made before it, an answer kept from before
    QString WaitNote;          // the message bar's note while the run waits for another run on the job
    QPushButton* CancelButt = nullptr;
    QShortcut* CancelKey = nullptr;
    QPointer<QWidget> FocusBeforeRun;
    TProjection Projected;
    TJobChoices JobChoices;

    QMenuBar* MainMenu = nullptr;
    QMenu* FileMenu = nullptr;
    QAction* ImportFile = nullptr;
    QMenu* RecentMenu = nullptr;
    QList<QAction*> RecentFileActions;
    QAction* ClearRecentFiles = nullptr;
    QAction* GenerateAction = nullptr;
    QAction* SaveChoices = nullptr;
    QAction* ExitApp = nullptr;
    QMenu* HelpMenu = nullptr;
    QAction* AboutApp = nullptr;
    QMenu* EditMenu = nullptr;
    QUndoStack* Undo = nullptr;
    QAction* UndoAction = nullptr;
    QAction* RedoAction = nullptr;
    TMessageBar* Messages = nullptr;
    QMenu* ViewMenu = nullptr;
    QAction* ShowFontSizes = nullptr;
    QAction* ShowCharacters = nullptr;
    TCharactersView* CharactersView = nullptr;
    TLostRowsState LostState = TLostRowsState::NotRead;
    QString LostFault;                 // what ended the last read of the glyphs before its end
    TLostRowsRead* LostRead = nullptr; // the read going on
    TGlyphRead* PaneRead = nullptr;    // the glyph read for the Characters view's pane, going on
    TGlyphRead* GridRead = nullptr;    // the glyphs read for its grid, going on
    std::uint64_t JobNumber = 0;       // counts the imports: the job a read is of
    QMenu* ToolsMenu = nullptr;
    QAction* FitToMemory = nullptr;
    QAction* KeepTextChars = nullptr;
    QAction* KeepTextCharsInFont = nullptr;
    QMenu* OverCapacityMenu = nullptr;
    TFontSizesView* FontSizesView = nullptr;
    QLabel* Label1 = nullptr;
    QListWidget* BigFontsList = nullptr;
    QGroupBox* BigFontSetsGroup = nullptr;
    std::array<QCheckBox*, GroupCount> OptionBoxes{}; // one per character group, in the groups' order
    bool ShowingBoxes = false; // the window sets the boxes' states to show a choice: no user's change
    QLabel* Label2 = nullptr;
    TGauge* MemUsedBar = nullptr;
    QPushButton* GenButt = nullptr;
    QProgressBar* GenProgrBar = nullptr;
    QStatusBar* StatBar = nullptr;
    QLabel* StatText = nullptr;
    QLabel* ProjText = nullptr;
};

} // namespace qx::ui
