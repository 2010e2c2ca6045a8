// The window as a desktop program: its command line, menus, keyboard use and accessible names.
#include "FormHarness.h"

#include "CommandLine.h"

#include <memory>

namespace qx::ui::test {

class TDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("output"); // a part of what is printed
        QTest::newRow("no file") << QStringList{} << true << 0 << "" << "";
        QTest::newRow("a file") << QStringList{"jobs/demo.qx"} << true << 0 << "jobs/demo.qx" << "";
        QTest::newRow("version") << QStringList{"--version"} << false << 0 << "" << "qxfont-editor 2.0\n";
        QTest::newRow("version, short") << QStringList{"-v"} << false << 0 << "" << "qxfont-editor 2.0\n";
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << "" << "[FILE.qx]";
        QTest::newRow("help, short") << QStringList{"-h", "a.qx"} << false << 0 << "" << "--version";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << 2 << ""
                                        << "qxfont-editor: Unknown option 'frobnicate'.";
        QTest::newRow("two files") << QStringList{"a.qx", "b.qx"} << false << 2 << ""
                                   << "qxfont-editor: one job at a time, not 2 files";
    }

    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, run);
        QFETCH(int, exitCode);
        QFETCH(QString, file);
        QFETCH(QString, output);
        const TCommandLine command = ParseCommandLine(QStringList{"qxfont-editor"} + arguments);
        QCOMPARE(command.Run, run);
        QCOMPARE(command.ExitCode, exitCode);
        QCOMPARE(command.File, file);
        if (output.endsWith('\n'))
            QCOMPARE(command.Output, output);
        else
            QVERIFY2(command.Output.contains(output), qPrintable(command.Output));
        if (exitCode != 0)
            QVERIFY(command.Output.contains("Usage:"));
    }
};

std::unique_ptr<QObject> MakeDesktopTest() { return std::make_unique<TDesktopTest>(); }

} // namespace qx::ui::test

#include "DesktopTest.moc"
