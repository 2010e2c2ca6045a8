// File > Import: the dialog's start, a successful import, a cancel, failures, and a dropped file.
#include "FormHarness.h"

#include "formats/QxImage.h"

#include <QAccessible>
#include <QAction>
#include <QDir>
#include <QMimeData>
#include <QUndoStack>
#include <QUrl>

#include <memory>

namespace qx::ui::test {

using qx::test::TImageBuilder;
using qx::test::TTempDir;

namespace {

// Returns the rows' texts from top to bottom, so one comparison checks content, count and order.
// An empty list gives an empty result.
QStringList ListRows(QListWidget* list)
{
    QStringList rows;
    for (int r = 0; r < list->count(); ++r)
        rows << list->item(r)->text();
    return rows;
}

// What a user can see of the window and what the editor state holds, to compare before and after.
struct TSnapshot {
    // The choice of row and the boxes' states are not part of the snapshot; a test that cares
    // about them checks them separately.
    QStringList Rows;
    QString Status;
    bool GenEnabled;
    std::string QxFileName;
    std::string FntFileName;
    bool Loaded;
    TQxImage::Bytes Image;
    int Gauge;
    QColor GaugeColor;

    // The initializers are matched to the fields by position, so they must stay in the order of
    // the declarations above. A field added in the middle needs its value at the same place here.
    static TSnapshot Of(TFormHarness& h)
    {
        const TEditorState& s = h.Form.State();
        return {ListRows(h.List()), h.Form.StatusText(), h.GenButt()->isEnabled(), s.QxFileName,          s.FntFileName,
                s.Loaded(),         s.QxImage.Raw(),     h.Gauge()->Progress(),    h.Gauge()->ForeColor()};
    }
    // The defaulted comparison covers each field, so a field added to the struct counts at once,
    // provided that Of fills it.
    bool operator==(const TSnapshot&) const = default;
};

// A job whose font 1 has rows `rowWords` wide, so that it is big from 10 on.
std::filesystem::path WriteOneFontJob(const TTempDir& dir, const std::string& stem, int rowWords)
{
    // The data file gets 256 * rowWords words: a width of 12 gives 3072. The stem names both
    // files, so tests can refer to "wide.qx" or "bad.fnt" in the folder.
    TImageBuilder b;
    b.UniformFont(1, "One", rowWords, 0);
    return qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(256 * static_cast<std::size_t>(rowWords)), stem);
}

} // namespace

class TImportTest : public QObject {
    Q_OBJECT

private slots:
    void importListsTheBigFonts()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;
        h.Import(qx);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(ListRows(h.List()), QStringList({"Clock", "Large", "Ticker", "Title"}));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        QVERIFY(h.GenButt()->isEnabled());
        // The first big font is selected, its boxes ready for use.
        QCOMPARE(h.List()->selectedItems(), QList<QListWidgetItem*>{h.List()->item(0)});
        QVERIFY(h.BoxesEnabled(true));
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QVERIFY(h.Form.State().Loaded());
        QCOMPARE(QPath(h.Form.State().QxFileName), QPath(qx));
        QCOMPARE(h.Form.State().RowFont[2], 13);
    }

    // A second import shows only its own big fonts and sets the gauge's colour back to black.
    void reimportReplacesTheList()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        // Setting the colour by hand stands in for a result that did not fit, without running
        // Generate.
        h.Gauge()->SetForeColor(Qt::red);
        h.Import(WriteOneFontJob(dir, "wide", 12));
        QCOMPARE(ListRows(h.List()), QStringList({"One"}));
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QCOMPARE(h.Form.State().RowFont[0], 1);
        // The sample filled four rows, with font 11 in row 1. The new job has one row, so the
        // entries after it must be back at 0, or a stale font number would remain.
        QCOMPARE(h.Form.State().RowFont[1], 0);
    }

    // Big fonts of one name are told apart by their indexes, in the list and in the undo steps; a font
    // without a name is named by its index.
    void fontsOfOneNameToldApart()
    {
        const qx::test::TTempDir dir;
        TImageBuilder b;
        b.UniformFont(1, "Twin", 12, 0).UniformFont(2, "Twin", 12, 3072).UniformFont(3, "", 12, 6144);
        b.Entry(2, 1, 2, 0).Entry(2, 2, 3, 0);
        TFormHarness h;
        h.Import(qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(3 * 3072), "twins"));
        QCOMPARE(ListRows(h.List()), QStringList({"Twin (font 1)", "Twin (font 2)", "font 3"}));
        h.ClickRow(1);
        h.ClickBox("IncLoCCheck");
        QCOMPARE(h.Form.UndoStack()->text(0), QStringLiteral("Keep lower case in Twin (font 2)"));
    }

    // A new job starts from a clean slate: nothing of the previous one (figure, colour, progress,
    // ticks, rows) stays, and the title names the new job.
    void importResetsEveryControl()
    {
        TTempDir dir;
        TFormHarness h;
        QCOMPARE(h.Form.windowTitle(), FormCaption());
        h.Import(WriteHugeSpecialJob(dir));
        h.ClickRow(0);
        h.ClickBox("IncSpecCCheck");
        h.ClickBox("IncLoCCheck");
        h.ClickGenerate();
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::red));
        QVERIFY(h.Gauge()->Progress() > 0 && !h.Gauge()->toolTip().isEmpty());
        QVERIFY(h.Progress()->value() > 0);
        QCOMPARE(h.Boxes(), QStringLiteral("1111"));

        h.Import(WriteOneFontJob(dir, "wide", 12));
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Gauge()->Progress(), 0);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QVERIFY2(h.Gauge()->toolTip().startsWith(QStringLiteral("No output written yet")),
                 qPrintable(h.Gauge()->toolTip()));
        QCOMPARE(h.Gauge()->accessibleDescription(), h.Gauge()->toolTip());
        QCOMPARE(h.Progress()->value(), 0);
        // The ticks are the new job's first font's: font 1's options, carried over by font index.
        QCOMPARE(h.Form.State().Choice[1].Groups, TFontOptions::All());
        QCOMPARE(h.Boxes(), QStringLiteral("1111"));
        QVERIFY(h.BoxesEnabled(true));
        QCOMPARE(ListRows(h.List()), QStringList({"One"}));
        QCOMPARE(h.Form.windowTitle(), QStringLiteral("wide.qx[*] \u2014 QX Font Editor"));
        QCOMPARE(h.Form.CurrentFile(), QPath(dir / "wide.qx"));

        // A failed import leaves the job shown, and the title that names it.
        h.Import(QPath(dir / "missing.qx"));
        QCOMPARE(h.Form.windowTitle(), QStringLiteral("wide.qx[*] \u2014 QX Font Editor"));
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));

#ifndef _WIN32 // Windows allows no * in a file name
        // A file name holding the modified marker's placeholder is shown as it is, modified or not.
        h.Import(WriteOneFontJob(dir, "odd[*]", 12));
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&h.Form);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("odd[*].qx \u2014 QX Font Editor"));
        h.Form.setWindowModified(true);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("odd[*].qx* \u2014 QX Font Editor"));
#endif
    }

    // The import runs every check Generate would, as `qxfont info` does: every fault in one message,
    // Generate disabled, the reason in the status bar. A mended file imported again clears them.
    void faultsListedOnImport()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto fnt = qx.parent_path() / "demo.fnt";
        const auto whole = qx::test::ReadFile(fnt);
        auto truncated = whole;
        truncated.resize(whole.size() / 3);
        qx::test::WriteFile(fnt, truncated);

        TFormHarness h;
        h.Import(qx);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Dialogs->Problems.size(), 1);
        const QStringList faults = h.Dialogs->ProblemDetails[0].split('\n');
        QVERIFY2(faults.size() > 1, qPrintable(h.Dialogs->ProblemDetails[0]));
        QCOMPARE(faults, h.Form.JobProblems());
        for (const QString& fault : faults)
            QVERIFY2(fault.contains("demo.fnt"), qPrintable(fault));
        QVERIFY2(h.Dialogs->Problems[0].contains(QStringLiteral("%1 fault").arg(faults.size())),
                 qPrintable(h.Dialogs->Problems[0]));
        QVERIFY(!h.GenButt()->isEnabled());
        QVERIFY(!h.Form.findChild<QAction*>(QStringLiteral("GenerateAction"))->isEnabled());
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Generate is not possible: %1 faults").arg(faults.size()));
        QCOMPARE(h.Form.MessageText(),
                 QStringLiteral("Generate is not possible: %1 (and %2 more)").arg(faults[0]).arg(faults.size() - 1));
        QVERIFY(h.List()->count() > 0); // the job is in: its fonts and projection can be looked at

        qx::test::WriteFile(fnt, whole);
        h.Import(qx);
        QCOMPARE(h.Dialogs->Problems.size(), 1);
        QVERIFY(h.Form.JobProblems().isEmpty());
        QVERIFY(h.GenButt()->isEnabled());
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        QCOMPARE(h.Form.MessageText(), QString());
    }

    void dialogStartsInTheLastImportFolder()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir, "first");
        // The current folder belongs to the whole process. It is put back before the comparison,
        // because a failing QCOMPARE returns from the test at once and would leave it changed for
        // later tests.
        const QString previous = QDir::currentPath();
        QDir::setCurrent(QPath(dir.Path())); // a folder without QX files
        TFormHarness h;
        h.Import(qx);
        h.Import(QString());                 // cancelled
        // This path lies in the parent of the job's folder. If a failed import were remembered,
        // the fourth start folder would differ from the third.
        h.Import(QPath(dir / "missing.qx")); // fails
        h.Import(QString());
        QDir::setCurrent(previous);
        // One entry for each of the four imports. The first is the home folder, as nothing has
        // been imported yet and the current folder has no QX file; the others are the folder of
        // the one import that succeeded.
        QCOMPARE(h.Dialogs->StartDirs, QStringList({QDir::homePath(), QPath(qx.parent_path()), QPath(qx.parent_path()),
                                                    QPath(qx.parent_path())}));
    }

    // The columns hold names of subfolders of the temporary folder, and an empty name means that
    // no folder is given. "gone" is never created, so it tests a remembered folder that no longer
    // exists.
    void startDirectoryChoice_data()
    {
        QTest::addColumn<QString>("last");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last import") << "job"
                                     << "job"
                                     << "job";
        QTest::newRow("last import over current") << "job"
                                                  << "other"
                                                  << "job";
        QTest::newRow("last import gone") << "gone"
                                          << "other"
                                          << "home";
        QTest::newRow("current holds a QX file") << ""
                                                 << "job"
                                                 << "job";
        QTest::newRow("current holds none") << ""
                                            << "other"
                                            << "home";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "home";
    }

    void startDirectoryChoice()
    {
        QFETCH(QString, last);
        QFETCH(QString, current);
        QFETCH(QString, expected);
        TTempDir dir;
        WriteSmallSample(dir, "job");
        std::filesystem::create_directories(dir / "other");
        std::filesystem::create_directories(dir / "home");
        // An empty name stays empty; joined to the path, it would name the temporary folder
        // itself, which exists, and the rows without a folder would test something else.
        const auto at = [&](const QString& sub) { return sub.isEmpty() ? sub : QPath(dir.Path()) + "/" + sub; };
        QCOMPARE(StartDirectory(at(last), at(current), at("home")), at(expected));
    }

    // A cancel after a successful import changes nothing and shows nothing.
    void cancelChangesNothing()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.ClickRow(1);
        const TSnapshot before = TSnapshot::Of(h);
        h.Import(QString());
        QVERIFY(TSnapshot::Of(h) == before);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        // The snapshot does not hold these two, so they are checked here: the chosen row stays
        // chosen and its boxes stay enabled.
        QCOMPARE(h.List()->currentRow(), 1);
        QVERIFY(h.BoxesEnabled(true));
    }

    void cancelFirstChangesNothing()
    {
        TFormHarness h;
        h.Import(QString());
        QCOMPARE(h.Dialogs->StartDirs.size(), 1);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        // The status of a window into which nothing has been imported; a cancel must not replace
        // it with "Ready".
        QCOMPARE(h.Form.StatusText(), QStringLiteral("..."));
        QVERIFY(!h.GenButt()->isEnabled());
        QVERIFY(h.Form.State().QxFileName.empty());
    }

    // A failed import shows why, naming the file, and leaves the window and the state as they were.
    void failedImportChangesNothing_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("no font data file") << "nofnt"
                                           << "bad.fnt: Font data file not found";
        QTest::newRow("short QX file") << "short"
                                       << "bad.qx is not a QX file";
        QTest::newRow("font number 16") << "font16"
                                        << "names font number 16";
        QTest::newRow("folder named bad.qx") << "folder"
                                             << "bad.qx is a directory";
    }

    void failedImportChangesNothing()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        TTempDir dir;
        const auto bad = WriteOneFontJob(dir, "bad", 12);
        if (fault == "nofnt") {
            std::filesystem::remove(dir / "bad.fnt");
        } else if (fault == "folder") { // and no bad.fnt beside it
            std::filesystem::remove(bad);
            std::filesystem::remove(dir / "bad.fnt");
            std::filesystem::create_directory(bad);
        } else if (fault == "short") {
            auto bytes = qx::test::ReadFile(bad);
            bytes.pop_back();
            qx::test::WriteFile(bad, bytes);
        } else {
            TImageBuilder b;
            b.UniformFont(1, "One", 12, 0).Entry(2, 3, 17, 0);
            qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(256 * 12), "bad");
        }

        for (const bool afterImport : {false, true}) {
            TFormHarness h;
            if (afterImport)
                h.Import(WriteSmallSample(dir));
            const TSnapshot before = TSnapshot::Of(h);
            h.Import(bad);
            // Told once: over a job in a message box, in an empty window by the message bar alone.
            QCOMPARE(h.Dialogs->Messages.size(), afterImport ? 1 : 0);
            if (afterImport)
                QVERIFY2(h.Dialogs->Messages[0].contains(message), qPrintable(h.Dialogs->Messages[0]));
            // Nothing changes, but for the status of an empty window, which says what failed.
            TSnapshot after = TSnapshot::Of(h);
            if (!afterImport) {
                QCOMPARE(after.Status, QStringLiteral("Not imported"));
                QVERIFY2(h.Form.MessageText().startsWith("Not imported: ") && h.Form.MessageText().contains(message),
                         qPrintable(h.Form.MessageText()));
                after.Status = before.Status;
            }
            QVERIFY(after == before);
            // The dialog opens where it did for the failed import.
            h.Import(QString());
            const QStringList& dirs = h.Dialogs->StartDirs;
            QCOMPARE(dirs.last(), dirs[dirs.size() - 2]);
        }
    }

    void droppedQxFileIsImported()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TFormHarness h;

        // The events only point to this data, so it must outlive both of them.
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QPath(qx))});
        const QPoint at = h.Form.rect().center();
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent delivers the event before it returns, so the outcome can be checked on the
        // next line. The drag is sent first, as in a real drop, where a window that refuses it
        // gets no drop.
        QApplication::sendEvent(&h.Form, &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&h.Form, &drop);
        QCOMPARE(h.List()->count(), 4);
        QCOMPARE(h.Form.StatusText(), QStringLiteral("Ready"));
        // A start folder is recorded whenever the open dialog is asked, so an empty list shows
        // that the drop imported the file without it.
        QVERIFY(h.Dialogs->StartDirs.isEmpty());
    }

    // An empty expected path means that the drag is refused. None of these files is created, so
    // the answers follow from the URLs alone.
    void whatADragCarries_data()
    {
        QTest::addColumn<QStringList>("urls");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a QX file") << QStringList({"file:///j/a.qx"}) << "/j/a.qx";
        QTest::newRow("upper-case extension") << QStringList({"file:///j/A.QX"}) << "/j/A.QX";
        // A job file stands for the QX file of the same name beside it: a.qxjob gives a.qx.
        QTest::newRow("a job file") << QStringList({"file:///j/a.qxjob"}) << "/j/a.qx";
        QTest::newRow("font data file") << QStringList({"file:///j/a.fnt"}) << "";
        QTest::newRow("two files") << QStringList({"file:///j/a.qx", "file:///j/b.qx"}) << "";
        // The extension fits, but the URL is not a local file.
        QTest::newRow("remote") << QStringList({"https://example.org/a.qx"}) << "";
        QTest::newRow("nothing") << QStringList() << "";
    }

    void whatADragCarries()
    {
        QFETCH(QStringList, urls);
        QFETCH(QString, expected);
        QMimeData data;
        QList<QUrl> list;
        for (const QString& u : urls)
            list << QUrl(u);
        // For the "nothing" row the data is left without any URLs, as in a drag that carries no
        // files.
        if (!list.isEmpty())
            data.setUrls(list);
        QCOMPARE(DroppedQxFile(&data), expected);
    }
};

// The class is visible only in this source file, so the test is handed out as a QObject, owned by
// the caller.
std::unique_ptr<QObject> MakeImportTest() { return std::make_unique<TImportTest>(); }

} // namespace qx::ui::test

#include "ImportTest.moc"
