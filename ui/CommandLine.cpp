/*
 * Turns the program's arguments into a plain result that says whether to open the window, on which
 * job, or what to print and with which status. Nothing is printed and the program is not ended
 * here; that is left to the caller. Bad options are reported first, then help, version and the
 * number of files are looked at in that order.
 */
#include "CommandLine.h"

#include "Version.h"
#include "job/JobFile.h"

#include <QFile>

#include <QCommandLineParser>
#include <QCoreApplication>

namespace qx::ui {

namespace {

// The help with the program's own name in its usage line, however the program was started.
QString HelpText(const QCommandLineParser& parser)
{
    QString text = parser.helpText();
    const QString usage = QStringLiteral("Usage: ");
    // The search starts behind "Usage: ", so it finds the space that ends the program's name. In
    // "Usage: ./build/qx [options]" that is position 17, and the 10 characters from 7 on are
    // replaced. A text that starts otherwise, such as a translated one, stays as it is.
    const qsizetype nameEnd = text.indexOf(QLatin1Char(' '), usage.size());
    if (text.startsWith(usage) && nameEnd > 0)
        text.replace(usage.size(), nameEnd - usage.size(), QStringLiteral("qxfont-editor"));
    return text;
}

} // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(QCoreApplication::translate(
        "qxfont-editor", "QX Font Editor: choose which character groups of each big font a QX job keeps,\n"
                         "see the memory its output takes on the target, and generate the output pair."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("FILE.qx"),
        QCoreApplication::translate("qxfont-editor", "A job to import at start (or its job file, FILE.qxjob)."),
        QStringLiteral("[FILE.qx]"));

    TCommandLine command;
    const auto usageError = [&](const QString& message) {
        command.Run = false;
        command.ExitCode = 2;
        command.Output = QStringLiteral("qxfont-editor: %1\n\n%2").arg(message, HelpText(parser));
        return command;
    };
    // parse() only reports an error, where process() would print it and end the program itself.
    if (!parser.parse(arguments))
        return usageError(parser.errorText());
    // addHelpOption() also defines help-all, which the returned option does not cover. The exit
    // code stays 0 here.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        command.Run = false;
        command.Output = HelpText(parser);
        return command;
    }
    if (parser.isSet(version)) {
        command.Run = false;
        command.Output = QStringLiteral("qxfont-editor %1\n").arg(QString::fromLatin1(QxVersion));
        return command;
    }
    const QStringList files = parser.positionalArguments();
    // The parser accepts any number of positional arguments, whatever the syntax text says, so the
    // limit is kept here.
    if (files.size() > 1)
        return usageError(
            QCoreApplication::translate("qxfont-editor", "one job at a time, not %1 files").arg(files.size()));
    if (!files.isEmpty()) // a job file stands for the job beside it
        command.File =
            QFile::decodeName(QxFileNameForJob(QFile::encodeName(files.constFirst()).toStdString()).string().c_str());
    return command;
}

} // namespace qx::ui
