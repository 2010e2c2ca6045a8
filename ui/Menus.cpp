// The window's menus and their actions.
#include "QXFontEditor.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>

namespace qx::ui {

namespace {

template <typename T>
T* Named(T* object, const char* name)
{
    object->setObjectName(QString::fromLatin1(name));
    return object;
}

} // namespace

void TQXFontForm::CreateMenus()
{
    MainMenu = Named(menuBar(), "MainMenu");
    FileMenu = Named(MainMenu->addMenu(tr("&File")), "FileMenu");
    FileMenu->setFont(FormFont()); // a pop-up is a window of its own and does not inherit the font
    ImportFile = Named(FileMenu->addAction(tr("&Import")), "ImportFile");
    ImportFile->setShortcut(QKeySequence::Open);
    SaveChoices = Named(FileMenu->addAction(tr("&Save Choices")), "SaveChoices");
    SaveChoices->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    SaveChoices->setEnabled(false);
    FileMenu->addSeparator();
    ExitApp = Named(FileMenu->addAction(tr("E&xit")), "ExitApp");
    ExitApp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ViewMenu = Named(MainMenu->addMenu(tr("&View")), "ViewMenu");
    ViewMenu->setFont(FormFont());
    ShowFontSizes = Named(ViewMenu->addAction(tr("&Font sizes")), "ShowFontSizes");
    ShowFontSizes->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ToolsMenu = Named(MainMenu->addMenu(tr("&Tools")), "ToolsMenu");
    ToolsMenu->setFont(FormFont());
    FitToMemory = Named(ToolsMenu->addAction(tr("Fit to &memory")), "FitToMemory");
    FitToMemory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    HelpMenu = Named(MainMenu->addMenu(tr("&Help")), "HelpMenu");
    HelpMenu->setFont(FormFont());
    AboutApp = Named(HelpMenu->addAction(tr("&About")), "AboutApp");
    // F10 opens the first menu, as on other desktops.
    auto* menuKey = Named(new QShortcut(QKeySequence(Qt::Key_F10), this), "MenuKey");
    connect(menuKey, &QShortcut::activated, this, [this] { MainMenu->setActiveAction(FileMenu->menuAction()); });
}

} // namespace qx::ui
