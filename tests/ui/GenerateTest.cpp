// Generate: the output files, the status, the progress bar and the memory gauge, after success and
// after failure.
#include "FormHarness.h"
#include "GatedFileSystem.h"
#include "MessageBar.h"
#include "Settings.h"

#include "generate/Generate.h"
#include "generate/Glyphs.h"
#include "generate/OutputFiles.h"
#include "support/PassThroughFileSystem.h"

#include <QAccessible>
#include <QDir>
#include <QLocale>
#include <QMenu>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <thread>

namespace qx::ui::test {

using qx::test::ReadFile;
using qx::test::TImageBuilder;
using qx::test::TTempDir;

namespace {

// What the window shows while the pass runs, seen from the progress bar's changes.
struct TProgressWatch {
    QList<int> Values;
    QStringList Statuses;
    bool ButtonEverEnabled = false;

    void Attach(TFormHarness& h)
    {
        QObject::connect(h.Progress(), &QProgressBar::valueChanged, h.Progress(), [this, &h](int v) {
            Values << v;
            if (Statuses.isEmpty() || Statuses.last() != h.Form.StatusText())
                Statuses << h.Form.StatusText();
            ButtonEverEnabled = ButtonEverEnabled || h.GenButt()->isEnabled();
        });
    }
    bool Increasing() const
    {
        for (qsizetype k = 1; k < Values.size(); ++k)
            if (Values[k] <= Values[k - 1])
                return false;
        return true;
    }
};

// The item of Tools > When the output does not fit that shows checked when the menu opens.
QString CheckedOverCapacityItem(TFormHarness& h)
{
    auto* menu = h.Control<QMenu>("OverCapacityMenu");
    menu->popup(h.Form.geometry().center()); // as a user opens it: it reads the settings then
    QStringList checked;
    for (const QAction* action : menu->actions())
        if (action->isChecked())
            checked << action->objectName();
    menu->close();
    return checked.join(QLatin1Char(' '));
}

} // namespace

class TGenerateTest : public QObject {
    Q_OBJECT

private slots:
    // The window's output is the command line's, byte for byte, for the same options.
    void generateMatchesTheCommandLine()
    {
        TTempDir dir;
        const auto ui = WriteSmallSample(dir, "ui");
        const auto cli = WriteSmallSample(dir, "cli");

        TFormHarness h;
        TProgressWatch watch;
        watch.Attach(h);
        h.Import(ui);
        h.ClickRow(1); // Large (11): add lower case
        h.ClickBox("IncLoCCheck");
        h.ClickRow(3); // Title (15): no digits, add 127..255
        h.ClickBox("IncNrCheck");
        h.ClickBox("IncSpecCCheck");
        h.ClickGenerate();
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));

        QProcess qxfont;
        qxfont.start(QStringLiteral(QXFONT_PATH),
                     {"generate", QPath(cli), "--keep", "11=digits,upper,lower", "--keep", "Title=upper,special"});
        QVERIFY(qxfont.waitForFinished(60000));
        QCOMPARE(qxfont.exitCode(), 0);
        const QString out = QString::fromLocal8Bit(qxfont.readAllStandardOutput());

        for (const char* name : {"demo_t.fnt", "demo_t.qx"}) {
            const auto a = ReadFile(ui.parent_path() / name);
            QVERIFY(!a.empty());
            QVERIFY2(a == ReadFile(cli.parent_path() / name), name);
        }

        // The gauge shows the figure that the command line prints.
        const auto m =
            QRegularExpression(QStringLiteral("Memory usage: ([\\d,]+) bytes of 32,505,856 \\((\\d+)%\\)")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QCOMPARE(h.Gauge()->Progress(), m.captured(2).toInt());
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QVERIFY(h.Gauge()->toolTip().startsWith(QStringLiteral("Last output: ") + m.captured(1) + " bytes"));

        // While the pass ran: "Working...", the button disabled, the bar advancing to its end.
        QCOMPARE(watch.Statuses, QStringList({"Working..."}));
        QVERIFY(!watch.ButtonEverEnabled);
        QVERIFY(watch.Increasing());
        QVERIFY(!watch.Values.isEmpty());
        QCOMPARE(watch.Values.last(), 4096);
        QCOMPARE(h.Progress()->maximum(), 4096);
        QCOMPARE(h.Progress()->value(), 4096);
        QVERIFY(h.GenButt()->isEnabled());

        // The message names the files written, with their sizes and the memory figure, and the folder opens.
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        const QString status = h.Form.MessageText();
        const QString fntSize = QLocale::c().formattedDataSize(
            static_cast<qint64>(std::filesystem::file_size(ui.parent_path() / "demo_t.fnt")), 1);
        const QString nbsp(QChar(0x00A0)); // a size and its unit stay on one line
        QVERIFY2(status.startsWith("Wrote demo_t.fnt (" + QString(fntSize).replace(' ', nbsp) +
                                   ") and demo_t.qx (21.1" + nbsp + "KiB); memory ") &&
                     status.endsWith("(" + m.captured(2) + "%)"),
                 qPrintable(status));
        auto* open = h.Control<QAbstractButton>("OpenFolderButt");
        QVERIFY(open->isVisible());
        open->click();
        QCOMPARE(h.Dialogs->OpenedFolders, QStringList{QPath(ui.parent_path() / "demo_t.qx")});
        // Where no program opens folders, the message says so and where the files are.
        h.Dialogs->FolderOpens = false;
        open->click();
        QVERIFY2(h.Form.MessageText().startsWith(status + "\nNo program is set up to open folders; the files are in " +
                                                 QDir::toNativeSeparators(QPath(ui.parent_path()))),
                 qPrintable(h.Form.MessageText()));
    }

    // While a run is held inside its pass, the window answers: its menus open, the job's controls are
    // disabled and Cancel shows. Esc stops the run: the earlier pair stays, and no file of the run is left.
    void cancelDuringARunLeavesTheEarlierPair()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        h.ClickGenerate();
        const auto fnt = ReadFile(qx.parent_path() / "demo_t.fnt");
        const auto out = ReadFile(qx.parent_path() / "demo_t.qx");
        h.ClickRow(1);
        h.ClickBox("IncLoCCheck");

        TGatedFileSystem gated;
        h.Form.SetFileSystem(gated);
        gated.Shut();
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QVERIFY(h.Form.Generating());
        QTRY_VERIFY(gated.Held());
        auto* cancel = h.Control<QPushButton>("CancelButt");
        QVERIFY(cancel->isVisible() && cancel->isEnabled());
        QVERIFY(!h.GenButt()->isEnabled());
        QVERIFY(!h.List()->isEnabled());
        QVERIFY(!h.Box("IncLoCCheck")->isEnabled());
        auto* menu = h.Form.findChild<QMenu*>(QStringLiteral("HelpMenu"));
        QVERIFY(menu);
        menu->popup(h.Form.mapToGlobal(QPoint(0, 0)));
        QTRY_VERIFY(menu->isVisible());
        menu->close();
        QVERIFY(h.Form.Generating());

        QTest::keyClick(&h.Form, Qt::Key_Escape);
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Cancelling..."));
        gated.Open();
        QVERIFY(h.WaitForRun());
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Cancelled: nothing written"));
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QVERIFY(!cancel->isVisible());
        QVERIFY(h.GenButt()->isEnabled());
        QCOMPARE(ReadFile(qx.parent_path() / "demo_t.fnt"), fnt);
        QCOMPARE(ReadFile(qx.parent_path() / "demo_t.qx"), out);
        for (const auto& e : std::filesystem::directory_iterator(qx.parent_path()))
            QVERIFY2(!ParseRunFileName(e.path().filename().string()), qPrintable(QPath(e.path())));
    }

    // Closing the window during a run asks; the run is cancelled and the window closes once it stops.
    void quittingDuringARunCancelsIt()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        TGatedFileSystem gated;
        h.Form.SetFileSystem(gated);
        gated.Shut();
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QTRY_VERIFY(gated.Held());
        QVERIFY(!h.Form.close());
        QCOMPARE(h.Dialogs->QuitQuestions, 1);
        QVERIFY(h.Form.isVisible());
        gated.Open();
        QVERIFY(h.WaitForRun());
        QTRY_VERIFY(!h.Form.isVisible());
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
    }

    // A run that ends by itself while the user is asked whether to cancel it and quit takes the question
    // away, and the quit goes ahead; the run's outputs are written.
    void aRunEndingWhileAskedToQuit()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        TGatedFileSystem gated;
        h.Form.SetFileSystem(gated);
        gated.Shut();
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QTRY_VERIFY(gated.Held());
        h.Dialogs->WhileAskingToQuit = [&] {
            gated.Open();
            QVERIFY(h.WaitForRun());
        };
        QVERIFY(h.Form.close());
        QCOMPARE(h.Dialogs->QuitQuestions, 1);
        QVERIFY(h.Dialogs->QuitQuestionDismissed);
        QVERIFY(!h.Form.isVisible());
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
    }

    // A QX file that no longer holds the imported image is refused with nothing written; Re-import reads
    // it again.
    void aJobChangedOnDiskIsRefused()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto other = WriteHugeSpecialJob(dir);
        TFormHarness h;
        h.Import(qx);
        const int rows = h.List()->count();
        qx::test::WriteFile(qx, ReadFile(other));
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->ReimportQuestions, QStringList{"demo.qx changed on disk since it was imported."});
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
        QCOMPARE(h.List()->count(), rows);

        h.Dialogs->ReimportAnswers << true;
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->ReimportQuestions.size(), 2);
        QCOMPARE(h.List()->count(), 1); // the job as it is now
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
    }

    // A folder the user may not write to: the message names the folder, not the lock file a run makes
    // first in it, and the status does not say "Ready".
    void readOnlyFolderIsNamed()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        struct TReadOnlyFolder final : qx::test::TPassThroughFileSystem {
            std::unique_ptr<TFileLock> Lock(const std::filesystem::path& f, bool, const std::function<void()>&) override
            {
                ThrowIoError(std::make_error_code(std::errc::read_only_file_system), f, "cannot create");
            }
        } fs;
        TFormHarness h;
        h.Form.SetFileSystem(fs);
        h.Import(qx);
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->Messages.size(), 1);
        const QString folder = QDir::toNativeSeparators(QString::fromStdString(qx.parent_path().string()));
        QVERIFY2(h.Dialogs->Messages[0].startsWith(folder + QStringLiteral(": the folder cannot be written")) &&
                     !h.Dialogs->Messages[0].contains(QStringLiteral("_t.lock")),
                 qPrintable(h.Dialogs->Messages[0]));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Nothing written"));
        QVERIFY(h.GenButt()->isEnabled());
    }

    // A run that fails shows why, writes nothing, and leaves the job ready to be run again.
    void failedGenerateCanBeRetried()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        const int gauge = h.Gauge()->Progress();
        const auto fntOut = qx.parent_path() / "demo_t.fnt";
        std::filesystem::create_directory(fntOut); // an output name held by a folder
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->Messages.size(), 1);
        QVERIFY2(h.Dialogs->Messages[0].contains("demo_t.fnt") && h.Dialogs->Messages[0].contains("is a directory"),
                 qPrintable(h.Dialogs->Messages[0]));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Nothing written"));
        QVERIFY(h.GenButt()->isEnabled());
        QCOMPARE(h.Gauge()->Progress(), gauge);
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));

        std::filesystem::remove(fntOut);
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->Messages.size(), 1);
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
        QVERIFY(std::filesystem::is_regular_file(fntOut));
    }

    // While another run on the job holds its lock, the window says so, then runs when the lock is free.
    void waitsForAnotherRunOnTheJob()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        auto held = RealFileSystem().Lock(qx.parent_path() / "demo_t.lock", false, {});
        std::thread other([&held] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            held.reset();
        });
        // The window processes events while it waits and while it works: note each status it shows.
        QStringList statuses;
        QStringList messages;
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (statuses.isEmpty() || statuses.last() != h.Form.StatusText())
                statuses << h.Form.StatusText();
            if (messages.isEmpty() || messages.last() != h.Form.MessageText())
                messages << h.Form.MessageText();
        });
        watch.start();
        h.Form.GenButtClick();
        QVERIFY(h.WaitForRun());
        watch.stop();
        other.join();
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        const qsizetype waiting = statuses.indexOf(QStringLiteral("Waiting for another run"));
        QVERIFY2(waiting >= 0, qPrintable(statuses.join(" | ")));
        // The status is cut beside the projection in a small window: the message bar has the whole of it.
        QVERIFY2(messages.filter("Waiting for another run on this job").size() == 1, qPrintable(messages.join(" | ")));
        QVERIFY(h.Form.MessageText().startsWith("Wrote demo_t.fnt"));
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));

        // Cancelled while it waits: the note goes with the wait, and nothing is written.
        std::filesystem::remove(qx.parent_path() / "demo_t.qx");
        auto again = RealFileSystem().Lock(qx.parent_path() / "demo_t.lock", false, {});
        h.Form.GenButtClick();
        QTRY_COMPARE(h.Form.StatusText(), QStringLiteral("Waiting for another run"));
        QVERIFY(h.Form.MessageText().startsWith("Waiting for another run on this job"));
        h.Form.CancelRunClick();
        QVERIFY(h.WaitForRun());
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Cancelled: nothing written"));
        QCOMPARE(h.Form.MessageText(), QString());
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
    }

    // The gauge turns red at 100 when the output does not fit, and black again when a later one fits.
    void gaugeColourFollowsEachResult()
    {
        TTempDir dir;
        const auto qx = WriteHugeSpecialJob(dir);
        TFormHarness h;
        h.Import(qx);
        QCOMPARE(h.List()->count(), 1);
        h.ClickRow(0);
        h.ClickBox("IncSpecCCheck");
        // Asked first: Cancel writes nothing, Write Anyway writes.
        h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::Cancel << TOverCapacityAnswer::WriteAnyway;
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 1);
        QVERIFY(!std::filesystem::exists(dir / "huge_t.fnt"));
        // The question's figures: the bytes, the true percentage and the bytes over, never "1.0 MiB of
        // 1.0 MiB" alone.
        {
            const TMemoryUsage& m = h.Form.Projection().Memory;
            QCOMPARE(h.Dialogs->OverCapacityQuestions[0],
                     QStringLiteral("The output does not fit the target's memory: it would take %1 bytes of %2 "
                                    "(101%, %3 bytes over).")
                         .arg(QString::fromStdString(GroupedNumber(m.Bytes)),
                              QString::fromStdString(GroupedNumber(m.Capacity)),
                              QString::fromStdString(GroupedNumber(m.BytesOver))));
            QCOMPARE(h.Gauge()->Text(), QStringLiteral("0%"));
        }
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 2);
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        QCOMPARE(h.Gauge()->Progress(), 100);
        // The bar stops at its end; the text gives the true figure.
        const auto& memory = h.Form.Projection().Memory;
        QVERIFY(!memory.Fits);
        QCOMPARE(h.Gauge()->Text(), QStringLiteral("Last output: %1%").arg(memory.TruePercent));
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::red));
        QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") > MemoryCapacity);
        QVERIFY2(h.Form.MessageText().endsWith(QStringLiteral("%), %1 bytes more than the target holds")
                                                   .arg(QString::fromStdString(GroupedNumber(memory.BytesOver)))),
                 qPrintable(h.Form.MessageText()));
        QCOMPARE(h.Form.MessageBar()->Kind(), TMessageBar::TKind::Warning);

        h.ClickBox("IncSpecCCheck");
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 2); // it fits: no question
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Gauge()->Progress(), 0);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") < 64 * 1024);
        QVERIFY2(h.Form.MessageText().endsWith("%)"), qPrintable(h.Form.MessageText()));
        QCOMPARE(h.Form.MessageBar()->Kind(), TMessageBar::TKind::Result);
    }

    // "Do not ask again" keeps the answer, for this window and the next session; a Cancel is never kept.
    void rememberedOverCapacityAnswer()
    {
        TTempDir dir;
        const auto qx = WriteHugeSpecialJob(dir);
        const auto overCapacity = [&](TFormHarness& h) {
            h.Import(qx);
            h.ClickRow(0);
            h.ClickBox("IncSpecCCheck");
            QVERIFY(!h.Form.Projection().Memory.Fits);
        };
        {
            TFormHarness h;
            overCapacity(h);
            h.Dialogs->DontAskAgain = true;
            h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::Cancel << TOverCapacityAnswer::WriteAnyway;
            h.ClickGenerate();
            QVERIFY(!std::filesystem::exists(dir / "huge_t.fnt"));
            h.ClickGenerate();
            QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 2);
            QVERIFY(std::filesystem::exists(dir / "huge_t.fnt"));
            std::filesystem::remove(dir / "huge_t.fnt");
            h.ClickGenerate();
            QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 2); // not asked: written
            QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") > MemoryCapacity);
            QVERIFY2(h.Form.MessageText().contains(QStringLiteral("Not asked")), qPrintable(h.Form.MessageText()));
            // Asked again, and cancelled: the bar no longer tells what the kept answer decided before.
            TSettings().SetOverCapacityAnswer({});
            h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::Cancel;
            h.ClickGenerate();
            QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 3);
            QVERIFY2(h.Form.MessageText().startsWith(QStringLiteral("Generate cancelled: nothing written")) &&
                         !h.Form.MessageText().contains(QStringLiteral("Not asked")),
                     qPrintable(h.Form.MessageText()));
            h.Dialogs->DontAskAgain = true;
            h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::WriteAnyway;
            h.ClickGenerate(); // kept again for the next window
        }
        {
            TFormHarness next(TFormHarness::KeepSettings);
            overCapacity(next);
            std::filesystem::remove(dir / "huge_t.fnt");
            next.ClickGenerate();
            QCOMPARE(next.Dialogs->OverCapacityQuestions.size(), 0);
            QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") > MemoryCapacity);
        }
        // Fit to memory, kept: the next over-capacity Generate fits first, and writes what fits.
        TFormHarness fitted;
        overCapacity(fitted);
        fitted.Dialogs->DontAskAgain = true;
        fitted.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::FitToMemory;
        fitted.ClickGenerate();
        fitted.ClickBox("IncSpecCCheck");
        QVERIFY(!fitted.Form.Projection().Memory.Fits);
        fitted.ClickGenerate();
        QCOMPARE(fitted.Dialogs->OverCapacityQuestions.size(), 1);
        QVERIFY(fitted.Form.Projection().Memory.Fits);
        QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") <= MemoryCapacity);
    }

    // Tools > When the output does not fit, chosen from the menu or left in the settings: the item in force
    // shows checked, a kept answer decides without asking, and the message says that it did.
    void overCapacityMenu_data()
    {
        QTest::addColumn<QString>("stored"); // in the settings beforehand
        QTest::addColumn<QString>("item");   // chosen from the menu after, if any
        QTest::addColumn<int>("code");       // the glyph that makes the output too big; 33 is always kept
        QTest::addColumn<QString>("checked");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<QString>("written"); // "over", "fits" or "nothing"
        QTest::addColumn<QStringList>("says");
        const QString notAsked = QStringLiteral("Not asked, as Tools > When the output does not fit is set to %1.");
        QTest::newRow("first start") << ""
                                     << "" << 255 << "AskOverCapacity" << true << "over" << QStringList();
        QTest::newRow("value not known") << "sometimes"
                                         << "" << 255 << "AskOverCapacity" << true << "over" << QStringList();
        QTest::newRow("kept, then Ask each time")
            << "write"
            << "AskOverCapacity" << 255 << "AskOverCapacity" << true << "over" << QStringList();
        QTest::newRow("Write anyway") << ""
                                      << "WriteOverCapacity" << 255 << "WriteOverCapacity" << false << "over"
                                      << QStringList{"more than the target holds\n" + notAsked.arg("Write anyway")};
        QTest::newRow("Fit to memory") << ""
                                       << "FitOverCapacity" << 255 << "FitOverCapacity" << false << "fits"
                                       << QStringList{
                                              "\nFit to memory: Huge with lower case and without special characters: ",
                                              "\n" + notAsked.arg("Fit to memory")};
        QTest::newRow("Fit to memory, nothing fits")
            << "fit"
            << "" << 33 << "FitOverCapacity" << false << "nothing"
            << QStringList{"Fit to memory: nothing changed", "\nNothing written. " + notAsked.arg("Fit to memory")};
    }
    void overCapacityMenu()
    {
        QFETCH(QString, stored);
        QFETCH(QString, item);
        QFETCH(int, code);
        TTempDir dir;
        const auto qx = WriteHugeSpecialJob(dir, code);
        TFormHarness h;
        QVERIFY(h.Control<QMenu>("ToolsMenu")->actions().contains(h.Control<QMenu>("OverCapacityMenu")->menuAction()));
        if (!stored.isEmpty())
            QSettings().setValue("doNotAsk/over-capacity", stored);
        if (!item.isEmpty())
            h.Form.findChild<QAction*>(item)->trigger();
        QTEST(CheckedOverCapacityItem(h), "checked");
        h.Import(qx);
        h.ClickRow(0);
        if (code == 255)
            h.ClickBox("IncSpecCCheck");
        QVERIFY(!h.Form.Projection().Memory.Fits);
        h.ClickGenerate();
        QFETCH(bool, asked);
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), asked ? 1 : 0);
        QFETCH(QString, written);
        if (written == "nothing")
            QVERIFY(!std::filesystem::exists(dir / "huge_t.fnt"));
        else
            QCOMPARE(std::filesystem::file_size(dir / "huge_t.fnt") > MemoryCapacity, written == "over");
        QFETCH(QStringList, says);
        for (const QString& part : says)
            QVERIFY2(h.Form.MessageText().contains(part), qPrintable(h.Form.MessageText()));
        if (asked)
            QVERIFY2(!h.Form.MessageText().contains("Not asked"), qPrintable(h.Form.MessageText()));
    }

    // "Do not ask again" shows in the menu at once, which reads it to a screen reader by its items' texts;
    // a fit the question asked for is told beside the result, and Ask each time asks again.
    void doNotAskAgainShowsInTheMenu()
    {
        TTempDir dir;
        const auto qx = WriteHugeSpecialJob(dir);
        TFormHarness h;
        h.Import(qx);
        h.ClickRow(0);
        h.ClickBox("IncSpecCCheck");
        h.Dialogs->DontAskAgain = true;
        h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::FitToMemory;
        h.ClickGenerate();
        QVERIFY2(
            h.Form.MessageText().contains("\nFit to memory: Huge with lower case and without special characters: "),
            qPrintable(h.Form.MessageText()));
        QCOMPARE(CheckedOverCapacityItem(h), QStringLiteral("FitOverCapacity"));
        QStringList names;
        QAccessibleInterface* menu = QAccessible::queryAccessibleInterface(h.Control<QMenu>("OverCapacityMenu"));
        for (int k = 0; k < menu->childCount(); ++k)
            names << menu->child(k)->text(QAccessible::Name);
        QCOMPARE(names, QStringList({"Ask each time", "Write anyway", "Fit to memory"}));

        h.Form.findChild<QAction*>("AskOverCapacity")->trigger();
        h.ClickBox("IncSpecCCheck");
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 2);
    }
};

std::unique_ptr<QObject> MakeGenerateTest() { return std::make_unique<TGenerateTest>(); }

} // namespace qx::ui::test

#include "GenerateTest.moc"
