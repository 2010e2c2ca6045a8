// The window as a desktop program: its command line, menus, keyboard use and accessible names.
#include "CommandLine.h"
#include "FontSizesView.h"
#include "FormHarness.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QTableWidget>
#include <QTimer>
#include <functional>
#include <memory>

namespace qx::ui::test {

class TDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void commandLine_data()
    {
        // Rows with `run` false end the program at once: exit code 0 where the user asked for
        // information, 2 where the arguments are wrong.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("run");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("output"); // a part of what is printed
        QTest::newRow("no file") << QStringList{} << true << 0 << ""
                                 << "";
        QTest::newRow("a file") << QStringList{"jobs/demo.qx"} << true << 0 << "jobs/demo.qx"
                                << "";
        QTest::newRow("version") << QStringList{"--version"} << false << 0 << ""
                                 << "qxfont-editor 2.0\n";
        QTest::newRow("version, short") << QStringList{"-v"} << false << 0 << ""
                                        << "qxfont-editor 2.0\n";
        QTest::newRow("help") << QStringList{"--help"} << false << 0 << ""
                              << "[FILE.qx]";
        // Help wins over a file given with it, and the file is not reported.
        QTest::newRow("help, short") << QStringList{"-h", "a.qx"} << false << 0 << ""
                                     << "--version";
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false << 2 << ""
                                        << "qxfont-editor: Unknown option 'frobnicate'.";
        // A job file stands for the QX file of the same stem in the same folder.
        QTest::newRow("a job file") << QStringList{"/j/a.qxjob"} << true << 0 << "/j/a.qx"
                                    << "";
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
        // The help is read in a terminal (and by help2man): no line wider than 80 columns.
        for (const QString& line : command.Output.split('\n'))
            QVERIFY2(line.size() <= 80, qPrintable(line));
    }

    // What assistive technology reads of each control: its name and its role.
    void accessibleNames_data()
    {
        // Each row's tag is the object name of a control, which the test uses to look the control
        // up. Renaming a control in the form means renaming its row.
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        QTest::newRow("BigFontsList") << "Big size fonts" << int(QAccessible::List);
        QTest::newRow("BigFontSetsGroup") << "Big Font Settings" << int(QAccessible::Grouping);
        QTest::newRow("IncNrCheck") << "Include digits" << int(QAccessible::CheckBox);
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

    // Every control a user can act on or read a value from, in the window and in its views, has a name
    // for assistive technology: the controls themselves and those the widgets bring (a table's corner).
    void everyControlIsNamed()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.ClickGenerate(); // the message bar and its buttons show
        h.Form.ShowCharactersClick();
        h.Form.ShowFontSizesClick();
        QStringList unnamed;
        const std::function<void(QAccessibleInterface*)> visit = [&](QAccessibleInterface* node) {
            if (!node || node->state().invisible)
                return;
            switch (node->role()) {
            case QAccessible::Cell:
            case QAccessible::ColumnHeader:
            case QAccessible::RowHeader:
            case QAccessible::MenuItem: return; // named by their texts, checked where they are made
            default: break;
            }
            const QObject* object = node->object();
            if (!object)
                return; // the parts Qt adds to a table, which have no widget to name them
            const bool control = qobject_cast<const QAbstractButton*>(object) ||
                                 qobject_cast<const QAbstractItemView*>(object) ||
                                 qobject_cast<const QComboBox*>(object) || node->valueInterface();
            if (control && node->text(QAccessible::Name).trimmed().isEmpty())
                unnamed << QStringLiteral("%1 %2").arg(QString::fromLatin1(object->metaObject()->className()),
                                                       object->objectName());
            for (int k = 0; k < node->childCount(); ++k)
                visit(node->child(k));
        };
        for (QWidget* window : {static_cast<QWidget*>(&h.Form), static_cast<QWidget*>(h.Form.Characters()),
                                static_cast<QWidget*>(h.Form.FontSizes())})
            visit(QAccessible::queryAccessibleInterface(window));
        QVERIFY2(unnamed.isEmpty(), qPrintable(unnamed.join(QStringLiteral(", "))));
    }

    // The gauge gives its value as a progress bar does, and its figure in words as its description.
    void gaugeIsReadAsAProgressBar()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.ClickGenerate();
        QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(h.Gauge());
        QAccessibleValueInterface* value = gauge->valueInterface();
        // The interface is null for a control that offers no value, so this must come before the
        // reads below.
        QVERIFY(value);
        QCOMPARE(value->minimumValue().toInt(), 0);
        QCOMPARE(value->maximumValue().toInt(), 100);
        QCOMPARE(value->currentValue().toInt(), h.Gauge()->Progress());
        // Without this check, an empty description would match an empty tooltip.
        QVERIFY(!gauge->text(QAccessible::Description).isEmpty());
        QCOMPARE(gauge->text(QAccessible::Description), h.Gauge()->toolTip());
    }

    // With no row selected (an import selects the first, the user may clear it), the first key selects
    // the row it lands on and shows its options, and the next one moves on from there.
    void firstKeyInTheListSelects_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("row");
        // Down and Up both land on the first row when nothing is selected. End lands on row 3, so
        // the sample must list four fonts.
        QTest::newRow("Down") << int(Qt::Key_Down) << 0;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0;
        QTest::newRow("End") << int(Qt::Key_End) << 3;
    }

    void firstKeyInTheListSelects()
    {
        QFETCH(int, key);
        QFETCH(int, row);
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.List()->clearSelection();
        QVERIFY(h.List()->selectedItems().isEmpty());
        QVERIFY(h.BoxesEnabled(false));
        h.List()->setFocus();
        QTest::keyClick(h.List(), Qt::Key(key));
        QCOMPARE(h.List()->currentRow(), row);
        QCOMPARE(h.List()->selectedItems(), QList<QListWidgetItem*>{h.List()->item(row)});
        QVERIFY(h.BoxesEnabled(true));
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QTest::keyClick(h.List(), row == 0 ? Qt::Key_Down : Qt::Key_Up);
        QCOMPARE(h.List()->currentRow(), row == 0 ? 1 : 2);
        QVERIFY(h.List()->item(h.List()->currentRow())->isSelected());
    }

    // Generate disables itself while the run goes on in the background; a run started from the keyboard
    // gives the focus back to it when it is over, and the window never shows a busy cursor.
    void generateFromTheKeyboard()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.GenButt()->setFocus();
        QCOMPARE(QApplication::focusWidget(), h.GenButt());
        bool sawRun = false, busyCursor = false;
        QTimer sampler;
        connect(&sampler, &QTimer::timeout, [&] {
            sawRun = sawRun || (h.Form.Generating() && !h.GenButt()->isEnabled());
            busyCursor = busyCursor || QGuiApplication::overrideCursor();
        });
        sampler.start(0);
        QTest::keyClick(h.GenButt(), Qt::Key_Space);
        QVERIFY(h.WaitForRun());
        sampler.stop();
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QVERIFY(h.Form.MessageText().startsWith("Wrote "));
        QCOMPARE(QApplication::focusWidget(), h.GenButt());
        QVERIFY(sawRun);
        QVERIFY(!busyCursor);
    }

    // Up and Down among the boxes follow the screen (digits, upper, lower, special), as Tab does.
    void arrowsInTheGroupFollowTheScreen()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        // The boxes are disabled until a row is selected, and a disabled widget cannot take the
        // focus.
        h.ClickRow(0);
        h.Box("IncNrCheck")->setFocus();
        QStringList down{QApplication::focusWidget()->objectName()};
        // Each key goes to whichever widget has the focus, so a press starts where the last one
        // ended. Four presses from the first of four boxes give five names, the last one twice,
        // because Down stays put on the last box.
        for (int k = 0; k < 4; ++k) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            down << QApplication::focusWidget()->objectName();
        }
        QCOMPARE(down, QStringList({"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck", "IncSpecCCheck"}));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
        QCOMPARE(QApplication::focusWidget(), h.Box("IncLoCCheck"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), h.Box("IncSpecCCheck"));
        QCOMPARE(h.Boxes(), QStringLiteral("1100")); // moving does not toggle
    }

    // Generate is the default button: Enter runs it from the list or a box; it is in the Tools menu too.
    void enterRunsGenerate()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        h.Import(qx);
        QVERIFY(h.GenButt()->isDefault());
        auto* action = h.Form.findChild<QAction*>(QStringLiteral("GenerateAction"));
        // This also catches an action that was not found: the menu holds no null entry, so the
        // test stops before `action` is read.
        QVERIFY(h.Control<QMenu>("ToolsMenu")->actions().contains(action));
        QCOMPARE(action->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_G));
        h.ClickRow(0);
        h.Box("IncNrCheck")->setFocus();
        // The key goes to the box, not to the button, so the run can only start through the
        // window's handling of its default button.
        QTest::keyClick(h.Box("IncNrCheck"), Qt::Key_Return);
        QVERIFY(h.WaitForRun());
        // The output lands beside the input, with `_t` added to the stem: demo.qx gives demo_t.qx.
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Boxes(), QStringLiteral("1100")); // Enter does not toggle the box
    }

    // The Font sizes view: a window for assistive technology, closed with Esc or Ctrl+W, sorted from the
    // keyboard; the list rows' tooltips are their descriptions; the gauge is labelled by "Memory usage".
    void fontSizesAndDescriptions()
    {
        TFormHarness h;
        const qx::test::TTempDir dir;
        h.Import(WriteSmallSample(dir));
        h.Form.ShowFontSizesClick();
        TFontSizesView* view = h.Form.FontSizes();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        view->activateWindow();
        // The focus widget checked below belongs to the active window, so the view must be active
        // before keys are sent.
        QVERIFY(QTest::qWaitForWindowActive(view));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(int(window->role()), int(QAccessible::Window));
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Font sizes"));

        view->SortColumn()->setFocus();
        // End picks the last entry of the box, and the table's sort indicator must follow without
        // a further step.
        QTest::keyClick(view->SortColumn(), Qt::Key_End); // the last column: bytes after
        QCOMPARE(view->Table()->horizontalHeader()->sortIndicatorSection(), int(TFontSizesView::ColBytesAfter));
        QTest::keyClick(view->SortColumn(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), view->SortDescending());
        QTest::keyClick(view->SortDescending(), Qt::Key_Space);
        QVERIFY(view->SortDescending()->isChecked());
        QCOMPARE(view->Table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);

        QTest::keyClick(view, Qt::Key_Escape);
        // Closing may take a few turns of the event loop, so this polls instead of checking once.
        QTRY_VERIFY(!view->isVisible());
        h.Form.ShowFontSizesClick();
        // The same pointer is used after the view was closed, so closing must hide the view and
        // not delete it, and showing it again must reuse it.
        QVERIFY(QTest::qWaitForWindowActive(view));
        QTest::keyClick(view, Qt::Key_W, Qt::ControlModifier);
        QTRY_VERIFY(!view->isVisible());

        QListWidgetItem* row = h.List()->item(0);
        QVERIFY(!row->toolTip().isEmpty());
        QCOMPARE(row->data(Qt::AccessibleDescriptionRole).toString(), row->toolTip());

        QAccessibleInterface* gauge = QAccessible::queryAccessibleInterface(h.Gauge());
        const auto labels = gauge->relations(QAccessible::Label);
        // A failed QCOMPARE leaves the test, so labels[0] is read only when there is exactly one
        // label.
        QCOMPARE(labels.size(), 1);
        // Each relation is a pair whose first member is the interface of the related control, here
        // the label.
        QCOMPARE(labels[0].first->object(), h.Control("Label2"));
    }

    // The desktop's questions give every button a mnemonic, none taken twice in one question.
    void questionsHaveMnemonics_data()
    {
        QTest::addColumn<QString>("question");
        QTest::newRow("save choices") << "save";
        QTest::newRow("over capacity") << "capacity";
        QTest::newRow("changed on disk") << "reimport";
    }

    void questionsHaveMnemonics()
    {
        QFETCH(QString, question);
        TQtDialogs dialogs;
        QStringList texts;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            QVERIFY(box);
            for (QAbstractButton* b : box->buttons())
                texts << b->text();
            box->reject();
        });
        bool dontAsk = false;
        if (question == "save")
            dialogs.AskSaveChoices(nullptr, QStringLiteral("Save?"));
        else if (question == "capacity")
            dialogs.AskOverCapacity(nullptr, QStringLiteral("Too big"), dontAsk);
        else
            dialogs.AskReimport(nullptr, QStringLiteral("Changed"));
        QVERIFY(texts.size() >= 2);
        QStringList keys;
        for (const QString& text : texts) {
            const qsizetype at = text.indexOf('&');
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(texts.join(", ")));
            keys << text.mid(at + 1, 1).toLower();
        }
        keys.removeDuplicates();
        QCOMPARE(keys.size(), texts.size());
    }

    // The desktop's quit question goes away when the window takes it away (the run it asked about ended).
    void quitQuestionCanBeTakenAway()
    {
        TQtDialogs dialogs;
        bool shown = false;
        QTimer::singleShot(0, [&] {
            shown = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr;
            dialogs.DismissQuitQuestion();
        });
        QVERIFY(!dialogs.AskCancelRunToQuit(nullptr));
        QVERIFY(shown);
        QVERIFY(!QApplication::activeModalWidget());
        dialogs.DismissQuitQuestion(); // with none open: nothing
    }

    void fileExit()
    {
        TFormHarness h;
        auto* exit = h.Form.findChild<QAction*>(QStringLiteral("ExitApp"));
        QVERIFY(exit);
        QVERIFY(h.Control<QMenu>("FileMenu")->actions().contains(exit));
#ifdef Q_OS_WIN
        // Windows' keys: Alt+F4 closes, Ctrl+Q means nothing.
        QCOMPARE(exit->shortcut(), QKeySequence(Qt::ALT | Qt::Key_F4));
        QTest::keyClick(&h.Form, Qt::Key_Q, Qt::ControlModifier);
        QVERIFY(h.Form.isVisible());
        QTest::keyClick(&h.Form, Qt::Key_F4, Qt::AltModifier);
#else
        QCOMPARE(exit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
        QTest::keyClick(&h.Form, Qt::Key_Q, Qt::ControlModifier);
#endif
        QVERIFY(!h.Form.isVisible());
    }

    void helpAbout()
    {
        TFormHarness h;
        auto* about = h.Form.findChild<QAction*>(QStringLiteral("AboutApp"));
        QVERIFY(about);
        QVERIFY(h.Control<QMenu>("HelpMenu")->actions().contains(about));
        about->trigger();
        // The text is read from what the harness's dialogs recorded, and the count guards the
        // access to Abouts[0].
        QCOMPARE(h.Dialogs->Abouts.size(), 1);
        // The part doubles as the failure message, so a failure names the text that was not found.
        for (const char* part : {"QX Font Editor 2.0", "MIT License", "generates the output pair"})
            QVERIFY2(h.Dialogs->Abouts[0].contains(QLatin1String(part)), part);
    }

    void f10OpensTheMenu()
    {
        TFormHarness h;
        auto* fileMenu = h.Control<QMenu>("FileMenu");
        // Makes sure that it is F10 that opens the menu.
        QVERIFY(!fileMenu->isVisible());
        QTest::keyClick(&h.Form, Qt::Key_F10);
        QTRY_VERIFY(fileMenu->isVisible());
        // An open popup takes keyboard and mouse input, so it is closed before the form goes away.
        fileMenu->close();
    }
};

// The class exists only in this source file, so the caller gets it as a plain QObject and owns it.
// Because Q_OBJECT is used here and not in a header, the generated .moc file must be included
// below the class.
std::unique_ptr<QObject> MakeDesktopTest() { return std::make_unique<TDesktopTest>(); }

} // namespace qx::ui::test

#include "DesktopTest.moc"
