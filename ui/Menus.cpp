// The window's menus and their actions. Standard commands take the desktop's keys (QKeySequence's
// standard keys); none takes a key that desktops keep for themselves (Ctrl+M hides the menu bar in KDE
// programs, Alt+F4 and Super combinations belong to the window manager).
#include "QXFontEditor.h"

#include "Settings.h"

#include <QAction>
#include <QActionGroup>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

#include <QUndoStack>
#include <algorithm>

namespace qx::ui {

namespace {

template <typename T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

// The desktop's keys for a standard command, or `fallback` where the platform has none for it (the
// offscreen platform of the tests, Windows for Quit).
void SetStandardShortcut(QAction* action, QKeySequence::StandardKey key, const QKeySequence& fallback)
{
    action->setShortcuts(key);
    if (action->shortcut().isEmpty())
        action->setShortcut(fallback);
}

} // namespace

QStringList RecentFileLabels(const QStringList& files)
{
    // The folders of each file, innermost first.
    QList<QStringList> folders;
    for (const QString& file : files) {
        QStringList parts = QDir::fromNativeSeparators(QFileInfo(file).absolutePath()).split(QLatin1Char('/'));
        std::reverse(parts.begin(), parts.end());
        folders << parts;
    }
    QStringList labels;
    for (qsizetype k = 0; k < files.size(); ++k) {
        const QString name = QFileInfo(files[k]).fileName();
        // As many folders as it takes to tell this file from every other of the same name.
        qsizetype depth = 0;
        for (qsizetype j = 0; j < files.size(); ++j) {
            if (j == k || QFileInfo(files[j]).fileName() != name)
                continue;
            qsizetype d = 1;
            while (d < folders[k].size() && folders[k].mid(0, d) == folders[j].mid(0, d))
                ++d;
            depth = std::max(depth, d);
        }
        if (depth == 0) {
            labels << name;
            continue;
        }
        QStringList shown = folders[k].mid(0, depth);
        std::reverse(shown.begin(), shown.end());
        labels << QStringLiteral("%1 (%2)").arg(name, QDir::toNativeSeparators(shown.join(QLatin1Char('/'))));
    }
    return labels;
}

void TQXFontForm::CreateMenus()
{
    MainMenu = Named(menuBar(), "MainMenu");
    FileMenu = Named(MainMenu->addMenu(tr("&File")), "FileMenu");
    ImportFile = Named(FileMenu->addAction(tr("&Import")), "ImportFile");
    SetStandardShortcut(ImportFile, QKeySequence::Open, QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction* recent = FileMenu->addSeparator(); // Open Recent goes here
    SaveChoices = Named(FileMenu->addAction(tr("&Save Choices")), "SaveChoices");
    SetStandardShortcut(SaveChoices, QKeySequence::Save, QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveChoices->setEnabled(false);
    FileMenu->addSeparator();
    ExitApp = Named(FileMenu->addAction(tr("E&xit")), "ExitApp");
#ifdef Q_OS_WIN
    // Windows closes a window with Alt+F4 and gives Ctrl+Q no meaning.
    ExitApp->setShortcut(QKeySequence(Qt::ALT | Qt::Key_F4));
#else
    SetStandardShortcut(ExitApp, QKeySequence::Quit, QKeySequence(Qt::CTRL | Qt::Key_Q));
#endif
    // Edit > Undo and Redo, named for the step they undo or redo ("Undo Fit to memory").
    EditMenu = Named(MainMenu->addMenu(tr("&Edit")), "EditMenu");
    Undo = new QUndoStack(this);
    Undo->setObjectName(QStringLiteral("UndoStack"));
    UndoAction = Named(Undo->createUndoAction(this, tr("&Undo")), "UndoAction");
    SetStandardShortcut(UndoAction, QKeySequence::Undo, QKeySequence(Qt::CTRL | Qt::Key_Z));
    RedoAction = Named(Undo->createRedoAction(this, tr("&Redo")), "RedoAction");
    SetStandardShortcut(RedoAction, QKeySequence::Redo, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    EditMenu->addAction(UndoAction);
    EditMenu->addAction(RedoAction);
    ViewMenu = Named(MainMenu->addMenu(tr("&View")), "ViewMenu");
    ShowFontSizes = Named(ViewMenu->addAction(tr("&Font sizes")), "ShowFontSizes");
    ShowFontSizes->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ShowCharacters = Named(ViewMenu->addAction(tr("&Characters")), "ShowCharacters");
    ShowCharacters->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    ToolsMenu = Named(MainMenu->addMenu(tr("&Tools")), "ToolsMenu");
    FitToMemory = Named(ToolsMenu->addAction(tr("Fit to &memory")), "FitToMemory");
    FitToMemory->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
    KeepTextChars = Named(ToolsMenu->addAction(tr("Keep Characters of &Text...")), "KeepTextChars");
    KeepTextChars->setStatusTip(tr("Every used font keeps only the characters of a text file"));
    KeepTextCharsInFont =
        Named(ToolsMenu->addAction(tr("Keep Characters of Text in &Selected Font...")), "KeepTextCharsInFont");
    KeepTextCharsInFont->setStatusTip(tr("The selected big font keeps only the characters of a text file"));
    GenerateAction = Named(ToolsMenu->addAction(tr("&Generate")), "GenerateAction");
    GenerateAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_G));
    ToolsMenu->addSeparator();
    CreateOverCapacityMenu();
    ToolsMenu->addMenu(OverCapacityMenu);
    HelpMenu = Named(MainMenu->addMenu(tr("&Help")), "HelpMenu");
    AboutApp = Named(HelpMenu->addAction(tr("&About")), "AboutApp");
    // F10 opens the first menu, as on other desktops.
    auto* menuKey = Named(new QShortcut(QKeySequence(Qt::Key_F10), this), "MenuKey");
    connect(menuKey, &QShortcut::activated, this, [this] { MainMenu->setActiveAction(FileMenu->menuAction()); });
    CreateRecentFilesMenu();
    FileMenu->insertMenu(recent, RecentMenu);
    FileMenu->removeAction(recent);
}

// File > Open Recent: the last jobs imported, the latest first, then Clear.
void TQXFontForm::CreateRecentFilesMenu()
{
    RecentMenu = Named(new QMenu(tr("Open &Recent"), this), "RecentMenu");
    for (int k = 0; k < TSettings::MaxRecentFiles; ++k) {
        auto* action = new QAction(this);
        action->setObjectName(QStringLiteral("RecentFile%1").arg(k + 1));
        RecentMenu->addAction(action);
        RecentFileActions << action;
        connect(action, &QAction::triggered, this, [this, action] {
            if (!Busy && MaybeSave()) // as File > Import: unsaved choices are asked about first
                ImportFrom(action->data().toString());
        });
    }
    RecentMenu->addSeparator();
    ClearRecentFiles = Named(RecentMenu->addAction(tr("&Clear")), "ClearRecentFiles");
    connect(ClearRecentFiles, &QAction::triggered, this, [this] {
        TSettings().ClearRecentFiles();
        UpdateRecentFilesMenu();
    });
}

// Tools > When the output does not fit: ask each time, or take the answer kept, which the question's "Do
// not ask again" sets too; Ask each time brings the question back. It shows what the settings hold.
void TQXFontForm::CreateOverCapacityMenu()
{
    OverCapacityMenu = Named(new QMenu(tr("&When the output does not fit"), this), "OverCapacityMenu");
    auto* answers = new QActionGroup(OverCapacityMenu); // one at a time, shown as radio items
    const auto answer = [this, answers](QAction* action, const char* kept) {
        action->setCheckable(true);
        action->setData(QString::fromLatin1(kept));
        answers->addAction(action);
        connect(action, &QAction::triggered, this,
                [kept] { TSettings().SetOverCapacityAnswer(QString::fromLatin1(kept)); });
    };
    answer(Named(OverCapacityMenu->addAction(tr("&Ask each time")), "AskOverCapacity"), "");
    answer(Named(OverCapacityMenu->addAction(tr("&Write anyway")), "WriteOverCapacity"), TSettings::WriteAnswer);
    answer(Named(OverCapacityMenu->addAction(tr("&Fit to memory")), "FitOverCapacity"), TSettings::FitAnswer);
    connect(OverCapacityMenu, &QMenu::aboutToShow, this, &TQXFontForm::UpdateOverCapacityMenu);
    UpdateOverCapacityMenu();
}

void TQXFontForm::UpdateOverCapacityMenu()
{
    const QString kept = TSettings().OverCapacityAnswer();
    for (QAction* action : OverCapacityMenu->actions())
        action->setChecked(action->data().toString() == kept);
}

void TQXFontForm::UpdateRecentFilesMenu()
{
    const QStringList files = TSettings().RecentFiles();
    const QStringList labels = RecentFileLabels(files);
    for (int k = 0; k < RecentFileActions.size(); ++k) {
        QAction* action = RecentFileActions[k];
        action->setVisible(k < files.size());
        if (k >= files.size())
            continue;
        // "&1 demo.qx", the folder in the tooltip; a name's own & stays a character.
        const QString name = QString(labels[k]).replace(QLatin1Char('&'), QStringLiteral("&&"));
        action->setText(QStringLiteral("&%1 %2").arg(k + 1).arg(name));
        action->setData(files[k]);
        action->setToolTip(QDir::toNativeSeparators(files[k]));
        action->setStatusTip(QDir::toNativeSeparators(files[k]));
    }
    RecentMenu->setEnabled(!files.isEmpty());
}

} // namespace qx::ui
