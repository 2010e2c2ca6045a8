/*
 * Asks the user through Qt's file dialogs and message boxes, each call returning once its dialog
 * has closed. The question boxes live on the stack, and closing one without a choice gives the
 * answer that changes nothing. The quit question is the exception in that a member points to it
 * while it is open, so that another call can end it from within its event loop. Two free functions
 * supply the About text and the folder an open dialog starts in.
 */
#include "Dialogs.h"

#include "Version.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

namespace qx::ui {

namespace {

// The standard buttons of a question with their mnemonics, which the platform's texts may lack: the
// first letter not yet taken by another button of the box.
void GiveMnemonics(QMessageBox& box)
{
    // The letters already marked are gathered from all buttons first, so that a letter given to an
    // early button cannot clash with a later button's own.
    QString taken;
    for (const QAbstractButton* b : box.buttons())
        if (const qsizetype at = b->text().indexOf(QLatin1Char('&')); at >= 0 && at + 1 < b->text().size())
            taken += b->text().at(at + 1).toLower();
    for (QAbstractButton* b : box.buttons()) {
        QString text = b->text();
        if (text.contains(QLatin1Char('&')))
            continue;
        // If 'c' is taken, "Cancel" becomes "C&ancel". A button with no free letter stays without
        // a mnemonic.
        for (qsizetype k = 0; k < text.size(); ++k)
            if (text.at(k).isLetter() && !taken.contains(text.at(k).toLower())) {
                taken += text.at(k).toLower();
                text.insert(k, QLatin1Char('&'));
                b->setText(text);
                break;
            }
    }
}

} // namespace

QString TQtDialogs::OpenQxFile(QWidget* parent, const QString& startDir)
{
    QFileDialog dialog(parent, QObject::tr("Import"), startDir);
    dialog.setObjectName("OpenQXFile");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QObject::tr("QX files (*.qx)"), QObject::tr("All files (*)")});
    // The list is tested too, as constFirst() needs at least one entry.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

QString TQtDialogs::OpenTextFile(QWidget* parent, const QString& startDir)
{
    QFileDialog dialog(parent, QObject::tr("Keep Characters of Text"), startDir);
    dialog.setObjectName("OpenTextFile");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QObject::tr("Text files (*.txt)"), QObject::tr("All files (*)")});
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

void TQtDialogs::ShowError(QWidget* parent, const QString& message)
{
    QMessageBox::critical(parent, QCoreApplication::applicationName(), message);
}

void TQtDialogs::ShowProblems(QWidget* parent, const QString& text, const QString& details)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("JobProblems"));
    box.setInformativeText(QObject::tr("Generate stays disabled until the job is mended and imported again."));
    // Qt keeps the detailed text folded behind a button, so a long list of faults does not swell
    // the box.
    box.setDetailedText(details);
    box.exec();
}

void TQtDialogs::ShowAbout(QWidget* parent, const QString& text)
{
    QMessageBox::about(parent, QObject::tr("About QX Font Editor"), text);
}

TSaveAnswer TQtDialogs::AskSaveChoices(QWidget* parent, const QString& text)
{
    // The parent may be a widget inside the window, so the title is taken from its top-level
    // window. Without a parent the title is empty.
    const QString title = parent ? parent->window()->windowTitle() : QString();
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                    parent);
    box.setObjectName(QStringLiteral("SaveChoicesQuestion"));
    box.setDefaultButton(QMessageBox::Save);
    // Called once all buttons are in the box, since it sees only those already added.
    GiveMnemonics(box);
    switch (box.exec()) {
    case QMessageBox::Save: return TSaveAnswer::Save;
    case QMessageBox::Discard: return TSaveAnswer::Discard;
    // Esc and the box's close button end here as well, because Qt takes the Cancel button for
    // them.
    default: return TSaveAnswer::Cancel;
    }
}

bool TQtDialogs::AskReplaceJobFile(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ReplaceJobFile"));
    QAbstractButton* replace = box.addButton(QObject::tr("&Replace"), QMessageBox::DestructiveRole);
    // Enter pressed without reading must not replace the file.
    box.setDefaultButton(QMessageBox::Cancel);
    GiveMnemonics(box);
    box.exec();
    // For a button added with its own text, the value exec() returns is opaque, so the clicked
    // button itself is compared.
    return box.clickedButton() == replace;
}

TOverCapacityAnswer TQtDialogs::AskOverCapacity(QWidget* parent, const QString& text, bool& dontAskAgain)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("OverCapacity"));
    QAbstractButton* write = box.addButton(QObject::tr("&Write Anyway"), QMessageBox::AcceptRole);
    QAbstractButton* fit = box.addButton(QObject::tr("&Fit to memory"), QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(QMessageBox::Cancel);
    GiveMnemonics(box);
    // The box owns the check box, so its state has to be read before the box goes out of scope.
    auto* dontAsk = new QCheckBox(QObject::tr("&Do not ask again"), &box);
    box.setCheckBox(dontAsk);
    box.exec();
    // Set whatever the answer, Cancel included; the caller decides whether the tick counts then.
    dontAskAgain = dontAsk->isChecked();
    if (box.clickedButton() == write)
        return TOverCapacityAnswer::WriteAnyway;
    if (box.clickedButton() == fit)
        return TOverCapacityAnswer::FitToMemory;
    return TOverCapacityAnswer::Cancel;
}

bool TQtDialogs::AskReimport(QWidget* parent, const QString& text)
{
    QMessageBox box(QMessageBox::Warning, QCoreApplication::applicationName(), text, QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("ChangedOnDisk"));
    // The question follows a run (which then wrote nothing) and the Characters view's read of the glyphs
    // alike; what came of the work is in the message bar.
    box.setInformativeText(QObject::tr("Re-import reads the job as it is now; Cancel keeps the one shown."));
    QAbstractButton* reimport = box.addButton(QObject::tr("&Re-import"), QMessageBox::AcceptRole);
    GiveMnemonics(box);
    box.exec();
    return box.clickedButton() == reimport;
}

bool TQtDialogs::AskCancelRunToQuit(QWidget* parent)
{
    QMessageBox box(QMessageBox::Question, QCoreApplication::applicationName(),
                    QObject::tr("Generate is still running. Cancel it and quit?"), QMessageBox::NoButton, parent);
    QAbstractButton* quit = box.addButton(QObject::tr("Cancel Run and &Quit"), QMessageBox::DestructiveRole);
    // As the only button with the reject role, this one also answers Esc, which leaves the run
    // going.
    box.addButton(QObject::tr("&Keep Running"), QMessageBox::RejectRole);
    // Set before exec(), whose event loop is where DismissQuitQuestion can be called. The QPointer
    // clears itself when the box is destroyed on return.
    QuitQuestion = &box;
    box.exec();
    return box.clickedButton() == quit;
}

void TQtDialogs::DismissQuitQuestion()
{
    // done() ends the exec() above without a click on the quit button, so the question answers
    // false. With no question open, nothing happens.
    if (QuitQuestion)
        QuitQuestion->done(QMessageBox::Cancel);
}

bool TQtDialogs::OpenFolder(const QString& file)
{
#ifdef Q_OS_WIN
    // Explorer takes its own command line: /select,"C:\folder\file" opens the folder with the file selected.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    // Passed as native arguments because QProcess's usual quoting would not keep the quotes around
    // the path alone. C:/jobs/a.qx becomes /select,"C:\jobs\a.qx".
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(file)));
    // Started detached, so Explorer outlives the QProcess object. The result tells only whether it
    // started, not whether it found the file.
    return explorer.startDetached();
#else
    // The address is that of the folder, as opening the file's own would start the program for its
    // type.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file).absolutePath()));
#endif
}

QString AboutText()
{
    return QObject::tr("<h3>QX Font Editor %1</h3>"
                       "<p>Chooses which characters of each big font a QX job keeps, shows the memory its output "
                       "takes on the target, and generates the output pair.</p>"
                       "<p>Free software under the MIT License.</p>")
        .arg(QString::fromLatin1(QxVersion));
}

QString StartDirectory(const QString& lastImportDir, const QString& currentDir, const QString& homeDir)
{
    // The test for an empty name is needed because QDir takes it as the current folder, which
    // would pass exists().
    if (!lastImportDir.isEmpty() && QDir(lastImportDir).exists())
        return lastImportDir;
    // Name filters ignore case by default, so a folder holding only A.QX counts too.
    if (!currentDir.isEmpty() && !QDir(currentDir).entryList({"*.qx"}, QDir::Files).isEmpty())
        return currentDir;
    return homeDir;
}

} // namespace qx::ui
