// Generate: the output files, the status, the progress bar and the memory gauge, after success and
// after failure.
#include "FormHarness.h"

#include "generate/Generate.h"
#include "generate/Glyphs.h"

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
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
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
            QRegularExpression(QStringLiteral("Memory usage: (\\d+) bytes of 32505856 \\((\\d+)%\\)")).match(out);
        QVERIFY2(m.hasMatch(), qPrintable(out));
        QCOMPARE(h.Gauge()->Progress(), m.captured(2).toInt());
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QVERIFY(h.Gauge()->toolTip().contains(m.captured(1) + " bytes"));

        // While the pass ran: "Working...", the button disabled, the bar advancing to its end.
        QCOMPARE(watch.Statuses, QStringList({"Working..."}));
        QVERIFY(!watch.ButtonEverEnabled);
        QVERIFY(watch.Increasing());
        QCOMPARE(watch.Values.size(), qsizetype{ProgressSteps - 1}); // 0 was already the bar's value
        QCOMPARE(h.Progress()->maximum(), 4096);
        QCOMPARE(h.Progress()->value(), 4095);
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(h.GenButt()->isEnabled());
    }

    // While the pass runs, the window keeps repainting but takes no input: clicks and keys change
    // nothing, nothing else starts, and the window does not close.
    void nothingStartsDuringAPass()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        h.ClickRow(1);
        TProgressWatch watch;
        watch.Attach(h);
        bool closed = true, asked = false, reached = false;
        QObject::connect(h.Progress(), &QProgressBar::valueChanged, h.Progress(), [&](int v) {
            if (v != 1000)
                return;
            reached = true;
            QVERIFY(h.Form.Generating());
            h.ClickBox("IncLoCCheck");
            QTest::keyClick(h.List(), Qt::Key_Down);
            QTest::keyClick(&h.Form, Qt::Key_O, Qt::ControlModifier);
            h.Form.GenButtClick();
            h.Dialogs->Answers << QPath(qx);
            h.Form.ImportFileClick();
            asked = h.Dialogs->Answers.isEmpty();
            h.Dialogs->Answers.clear();
            closed = h.Form.close();
        });
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QVERIFY(reached);
        QVERIFY(watch.Increasing());
        QCOMPARE(watch.Values.last(), 4095);
        QVERIFY(!asked);
        QVERIFY(!closed);
        QVERIFY(h.Form.isVisible());
        QVERIFY(!h.Form.Generating());
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QCOMPARE(h.List()->currentRow(), 1);
        QVERIFY(!h.Form.State().FontOptions[11].IncLower);
        QCOMPARE(h.Dialogs->StartDirs.size(), 1);

        // Once the pass has finished, input works again and the window closes.
        h.ClickBox("IncLoCCheck");
        QVERIFY(h.Form.State().FontOptions[11].IncLower);
        QVERIFY(h.Form.close());
    }

    // A failed pass shows why, writes nothing, and leaves the job ready to be run again.
    void failedGenerateCanBeRetried()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto fnt = qx.parent_path() / "demo.fnt";
        const auto bytes = ReadFile(fnt);
        TFormHarness h;
        h.Import(qx);
        const int gauge = h.Gauge()->Progress();

        std::filesystem::resize_file(fnt, bytes.size() / 2);
        h.Form.GenButtClick();
        QCOMPARE(h.Dialogs->Messages.size(), 1);
        QVERIFY2(h.Dialogs->Messages[0].contains("demo.fnt") &&
                     h.Dialogs->Messages[0].contains("Read beyond end of file"),
                 qPrintable(h.Dialogs->Messages[0]));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(h.GenButt()->isEnabled());
        QCOMPARE(h.Gauge()->Progress(), gauge);
        std::vector<std::string> files;
        for (const auto& e : std::filesystem::directory_iterator(qx.parent_path()))
            files.push_back(e.path().filename().string());
        std::sort(files.begin(), files.end());
        QVERIFY(files == (std::vector<std::string>{"demo.fnt", "demo.qx"}));

        // The font data file written back is another version of it: the job is refused until imported again.
        qx::test::WriteFile(fnt, bytes);
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QCOMPARE(h.Dialogs->Messages.size(), 2);
        QVERIFY2(h.Dialogs->Messages[1].contains("demo.fnt") &&
                     h.Dialogs->Messages[1].contains("changed on disk since it was imported"),
                 qPrintable(h.Dialogs->Messages[1]));
        QVERIFY(!std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
        h.Import(qx);
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QCOMPARE(h.Dialogs->Messages.size(), 2);
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.fnt"));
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
        QTimer watch;
        watch.setInterval(0);
        QObject::connect(&watch, &QTimer::timeout, &watch, [&] {
            if (statuses.isEmpty() || statuses.last() != h.Form.StatusText())
                statuses << h.Form.StatusText();
        });
        watch.start();
        h.Form.GenButtClick();
        watch.stop();
        other.join();
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        const qsizetype waiting = statuses.indexOf(QStringLiteral("Waiting for another run on this job to finish..."));
        QVERIFY2(waiting >= 0, qPrintable(statuses.join(" | ")));
        QVERIFY2(statuses.indexOf(QStringLiteral("Working..."), waiting) > waiting, qPrintable(statuses.join(" | ")));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(std::filesystem::exists(qx.parent_path() / "demo_t.qx"));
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
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        QCOMPARE(h.Gauge()->Progress(), 100);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::red));
        QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") > MemoryCapacity);

        h.ClickBox("IncSpecCCheck");
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Gauge()->Progress(), 0);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QVERIFY(std::filesystem::file_size(dir / "huge_t.fnt") < 64 * 1024);
    }
};

std::unique_ptr<QObject> MakeGenerateTest() { return std::make_unique<TGenerateTest>(); }

} // namespace qx::ui::test

#include "GenerateTest.moc"
