// Runs the window's test groups: all of them, or the one named by the first argument (the remaining
// arguments go to Qt Test).
#include "QXFontEditor.h"

#include <QApplication>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace qx::ui::test {
// Each factory is defined beside its test class, which stays private to its own source file; main
// sees a group just as a QObject. A new group needs a declaration here and an entry in the table
// in main.
std::unique_ptr<QObject> MakeLayoutTest();
std::unique_ptr<QObject> MakeImportTest();
std::unique_ptr<QObject> MakeOptionsTest();
std::unique_ptr<QObject> MakeGenerateTest();
std::unique_ptr<QObject> MakeDesktopTest();
std::unique_ptr<QObject> MakeProjectionTest();
std::unique_ptr<QObject> MakeSettingsTest();
std::unique_ptr<QObject> MakeJobFileTest();
std::unique_ptr<QObject> MakeUndoTest();
std::unique_ptr<QObject> MakeCharactersTest();
std::unique_ptr<QObject> MakeGlyphPaneTest();
} // namespace qx::ui::test

int main(int argc, char* argv[])
{
    using namespace qx::ui::test;
    QApplication app(argc, argv);
    qx::ui::SetUpApplication(app);
    // The window's settings go to a folder of the run's own, never to the user's.
    const QTemporaryDir settingsDir;
    // Both calls must come before a test makes a QSettings: one built without arguments takes the
    // default format, and setPath does not affect objects that already exist.
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());

    const std::vector<std::pair<const char*, std::function<std::unique_ptr<QObject>()>>> groups = {
        {"layout", MakeLayoutTest},         {"import", MakeImportTest},      {"options", MakeOptionsTest},
        {"generate", MakeGenerateTest},     {"desktop", MakeDesktopTest},    {"projection", MakeProjectionTest},
        {"settings", MakeSettingsTest},     {"jobfile", MakeJobFileTest},    {"undo", MakeUndoTest},
        {"characters", MakeCharactersTest}, {"glyphpane", MakeGlyphPaneTest}};

    const QStringList args = QApplication::arguments();
    QString only;
    // Qt Test takes the first entry as the program's name, so it stays in front: "prog settings
    // -v2 roundTrip" gives only = "settings" and qtestArgs = prog, -v2, roundTrip.
    QStringList qtestArgs{args.value(0)};
    // A leading '-' means an option for Qt Test, not a group, so every group runs with it.
    if (args.size() > 1 && !args[1].startsWith('-')) {
        only = args[1];
        qtestArgs << args.mid(2);
    } else {
        qtestArgs << args.mid(1);
    }

    int failures = 0;
    bool found = false;
    for (const auto& [name, make] : groups) {
        if (!only.isEmpty() && only != QLatin1String(name))
            continue;
        found = true;
        const std::unique_ptr<QObject> test = make();
        // qExec returns the number of failed tests, summed so that a failing group does not stop
        // the later ones.
        failures += QTest::qExec(test.get(), qtestArgs);
    }
    if (!found) {
        qWarning("unknown test group: %s", qPrintable(only));
        return 2;
    }
    // The count is not returned itself: where an exit status keeps 8 bits, 256 failures would read
    // as 0.
    return failures == 0 ? 0 : 1;
}
