#include "Dialogs.h"

#include "Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QMessageBox>

namespace qx::ui {

QString TQtDialogs::OpenQxFile(QWidget* parent, const QString& startDir)
{
    QFileDialog dialog(parent, QObject::tr("Import"), startDir);
    dialog.setObjectName("OpenQXFile");
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters({QObject::tr("QX files (*.qx)"), QObject::tr("All files (*)")});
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
    box.setDetailedText(details);
    box.exec();
}

void TQtDialogs::ShowAbout(QWidget* parent, const QString& text)
{
    QMessageBox::about(parent, QObject::tr("About QX Font Editor"), text);
}

TSaveAnswer TQtDialogs::AskSaveChoices(QWidget* parent, const QString& text)
{
    const QString title = parent ? parent->window()->windowTitle() : QString();
    switch (QMessageBox::warning(parent, title, text, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel,
                                 QMessageBox::Save)) {
    case QMessageBox::Save: return TSaveAnswer::Save;
    case QMessageBox::Discard: return TSaveAnswer::Discard;
    default: return TSaveAnswer::Cancel;
    }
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
    if (!lastImportDir.isEmpty() && QDir(lastImportDir).exists())
        return lastImportDir;
    if (!currentDir.isEmpty() && !QDir(currentDir).entryList({"*.qx"}, QDir::Files).isEmpty())
        return currentDir;
    return homeDir;
}

} // namespace qx::ui
