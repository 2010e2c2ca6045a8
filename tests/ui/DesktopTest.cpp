// The window as a desktop program: its command line, menus, keyboard use and accessible names.
#include "FormHarness.h"

#include "CommandLine.h"

#include <QAccessible>
#include <QAccessibleValueInterface>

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

    // What assistive technology reads of each control: its name and its role.
    void accessibleNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("BigFontsList") << "Big size fonts" << int(QAccessible::List);
        QTest::newRow("BigFontSetsGroup") << "Big Font Settings" << int(QAccessible::Grouping);
        QTest::newRow("IncNrCheck") << "Include numbers" << int(QAccessible::CheckBox);
        QTest::newRow("IncUpCCheck") << "Include upper characters" << int(QAccessible::CheckBox);
        QTest::newRow("IncLoCCheck") << "Include lower characters" << int(QAccessible::CheckBox);
        QTest::newRow("IncSpecCCheck") << "Include special characters" << int(QAccessible::CheckBox);
        QTest::newRow("GenButt") << "Generate" << int(QAccessible::Button);
        QTest::newRow("GenProgrBar") << "Generate progress" << int(QAccessible::ProgressBar);
        QTest::newRow("MemUsedBar") << "Memory usage" << int(QAccessible::ProgressBar);
    }

    void accessibleNames()
    {
        QFETCH(QString, name);
        QFETCH(int, role);
        TFormHarness h;
        QAccessibleInterface* control = QAccessible::queryAccessibleInterface(h.Control(QTest::currentDataTag()));
        QVERIFY(control);
        QCOMPARE(control->text(QAccessible::Name), name);
        QCOMPARE(int(control->role()), role);
    }

    // The gauge gives its value as a progress bar does, and its figure in words as its description.
    void gaugeIsReadAsAProgressBar()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.GenButt()->click();
        QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(h.Gauge());
        QAccessibleValueInterface* value = gauge->valueInterface();
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(value->currentValue().toInt(), h.Gauge()->Progress());
        QVERIFY(!gauge->text(QAccessible::Description).isEmpty());
        QCOMPARE(gauge->text(QAccessible::Description), h.Gauge()->toolTip());
    }
};

std::unique_ptr<QObject> MakeDesktopTest() { return std::make_unique<TDesktopTest>(); }

} // namespace qx::ui::test

#include "DesktopTest.moc"
