#pragma once

#include <QString>
#include <QStringList>

namespace qx::ui {

// What qxfont-editor's command line asks for: open the window (on a job, or empty), or print a text and
// end with an exit status (help, version, a usage error).
struct TCommandLine {
    bool Run = true;
    QString File; // the job to import once the window is open; empty for none
    int ExitCode = 0;
    QString Output; // printed when the window does not open: to stdout for status 0, else to stderr
};

// Reads `arguments` (the program's name first). Unknown options and more than one file are usage
// errors (status 2, the message and the help).
TCommandLine ParseCommandLine(const QStringList& arguments);

} // namespace qx::ui
