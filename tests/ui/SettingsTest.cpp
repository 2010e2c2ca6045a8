// What the window remembers between sessions, in the run's own settings file.
#include "Settings.h"
#include "FormHarness.h"

#include "FontSizesView.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>

#include <memory>

namespace qx::ui::test {

namespace {
// Paths as the settings keep them: absolute (on Windows with the current drive's letter).
QStringList Absolute(const QStringList& files)
{
    QStringList absolute;
    for (const QString& f : files)
        absolute << QFileInfo(f).absoluteFilePath();
    return absolute;
}
} // namespace

class TSettingsTest : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before each test slot. It wipes the whole default store, not just the
    // keys used here.
    void init() { QSettings().clear(); }

    // Every value comes back from a fresh instance (a new session reads the file again).
    void roundTrip()
    {
        {
            TSettings s;
            s.SetLastFolder(QStringLiteral("/jobs/a"));
            s.SetGeometry(QStringLiteral("main"), QByteArray("geometry"));
            s.SetViewState(QStringLiteral("sizes"), QByteArray("header"));
            s.RememberAnswer(QStringLiteral("over-capacity"), QStringLiteral("write"));
            s.AddRecentFile(QStringLiteral("/jobs/a/one.qx"));
        }
        QSettings().sync();
        const TSettings s;
        QCOMPARE(s.LastFolder(), QStringLiteral("/jobs/a"));
        QCOMPARE(s.Geometry(QStringLiteral("main")), QByteArray("geometry"));
        QCOMPARE(s.Geometry(QStringLiteral("other")), QByteArray());
        QCOMPARE(s.ViewState(QStringLiteral("sizes")), QByteArray("header"));
        QCOMPARE(s.RememberedAnswer(QStringLiteral("over-capacity")), QStringLiteral("write"));
        QCOMPARE(s.RememberedAnswer(QStringLiteral("other")), QString());
        QCOMPARE(s.RecentFiles(), Absolute({QStringLiteral("/jobs/a/one.qx")}));
    }

    // The latest first, no repeats, eight at most, paths made absolute; Clear empties the list.
    void recentFiles()
    {
        TSettings s;
        for (int k = 1; k <= 10; ++k)
            s.AddRecentFile(QStringLiteral("/jobs/%1.qx").arg(k));
        s.AddRecentFile(QStringLiteral("/jobs/5.qx"));
        QCOMPARE(s.RecentFiles(), Absolute({"/jobs/5.qx", "/jobs/10.qx", "/jobs/9.qx", "/jobs/8.qx", "/jobs/7.qx",
                                            "/jobs/6.qx", "/jobs/4.qx", "/jobs/3.qx"}));
        s.RemoveRecentFile(QStringLiteral("/jobs/10.qx"));
        QCOMPARE(s.RecentFiles().size(), 7);
        QVERIFY(!s.RecentFiles().contains(QStringLiteral("/jobs/10.qx")));
        s.AddRecentFile(QStringLiteral("relative.qx"));
        QCOMPARE(s.RecentFiles().constFirst(), QFileInfo(QStringLiteral("relative.qx")).absoluteFilePath());
        s.ClearRecentFiles();
        QVERIFY(s.RecentFiles().isEmpty());
    }

    // A second session starts where the first left off: the open dialog in the last job's folder, the
    // window at its size, the Font sizes view where it was and sorted as it was.
    void windowRoundTrip()
    {
        const qx::test::TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        QSize kept;
        {
            TFormHarness h;
            h.Import(qx);
            h.Form.resize(h.Form.size() + QSize(120, 80));
            kept = h.Form.size();
            // Holds only if the window opened at its size hint and took the whole resize; the size
            // expected later therefore differs from the default one.
            QCOMPARE(kept, h.Form.sizeHint() + QSize(120, 80));
            h.Form.ShowFontSizesClick();
            TFontSizesView* view = h.Form.FontSizes();
            view->resize(500, 300);
            view->Table()->sortItems(TFontSizesView::ColWordsAfter, Qt::DescendingOrder);
            h.Form.close();
        }
        // The second session must find what the first one stored, hence KeepSettings.
        TFormHarness h(TFormHarness::KeepSettings);
        h.Import(QString());
        QCOMPARE(h.Dialogs->StartDirs, QStringList{QPath(qx.parent_path())});
        QCOMPARE(h.Form.size(), kept);
        h.Form.ShowFontSizesClick();
        TFontSizesView* view = h.Form.FontSizes();
        QCOMPARE(view->size(), QSize(500, 300));
        QCOMPARE(view->Table()->horizontalHeader()->sortIndicatorSection(), int(TFontSizesView::ColWordsAfter));
        QCOMPARE(view->Table()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // The sort order shows in two places, the table's header and the view's own controls, and
        // both must be restored. The box's index equals the column number.
        QCOMPARE(view->SortColumn()->currentIndex(), int(TFontSizesView::ColWordsAfter));
        QVERIFY(view->SortDescending()->isChecked());
    }

    // Files of one name are told apart by as many of their folders as it takes; others by their names.
    void recentFileLabels_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("distinct names") << QStringList{"/j/a.qx", "/j/b.qx"} << QStringList{"a.qx", "b.qx"};
        QTest::newRow("one name") << QStringList{"/j/a/demo.qx", "/j/b/demo.qx", "/j/c.qx"}
                                  << QStringList{"demo.qx (a)", "demo.qx (b)", "c.qx"};
        QTest::newRow("one folder name") << QStringList{"/x/job/demo.qx", "/y/job/demo.qx", "/y/z/demo.qx"}
                                         << QStringList{"demo.qx (" + QDir::toNativeSeparators("x/job") + ")",
                                                        "demo.qx (" + QDir::toNativeSeparators("y/job") + ")",
                                                        "demo.qx (z)"};
    }

    void recentFileLabels()
    {
        QFETCH(QStringList, files);
        QFETCH(QStringList, labels);
        QCOMPARE(RecentFileLabels(files), labels);
    }

    // File > Open Recent: the latest first, each opens its job, one gone leaves the list, Clear empties it.
    void openRecent()
    {
        const qx::test::TTempDir dir;
        const auto first = WriteSmallSample(dir, "first");
        const auto second = WriteSmallSample(dir, "second");
        TFormHarness h;
        auto* menu = h.Control<QMenu>("RecentMenu");
        QVERIFY(menu);
        QVERIFY(h.Control<QMenu>("FileMenu")->actions().contains(menu->menuAction()));
        QVERIFY(!menu->isEnabled());
        h.Import(first);
        h.Import(second);
        const auto shown = [&] {
            QStringList texts;
            for (QAction* a : menu->actions())
                if (a->isVisible() && !a->isSeparator())
                    texts << a->text();
            return texts;
        };
        QCOMPARE(shown(), QStringList({"&1 demo.qx (second)", "&2 demo.qx (first)", "&Clear"}));
        QCOMPARE(menu->actions()[1]->toolTip(), QDir::toNativeSeparators(QPath(first))); // as Windows users see it
        menu->actions()[1]->trigger();
        QCOMPARE(h.Form.CurrentFile(), QPath(first));
        QCOMPARE(TSettings().RecentFiles(), QStringList({QPath(first), QPath(second)}));

        std::filesystem::remove(second);
        menu->actions()[1]->trigger(); // second, now gone
        QCOMPARE(h.Dialogs->Messages.size(), 1);
        QCOMPARE(TSettings().RecentFiles(), QStringList{QPath(first)});
        QCOMPARE(h.Form.CurrentFile(), QPath(first));

        // Changed choices are asked about before a recent job replaces them; Cancel keeps them.
        h.ClickRow(0);
        h.ClickBox("IncSpecCCheck");
        h.Dialogs->SaveAnswers << TSaveAnswer::Cancel;
        h.Import(WriteSmallSample(dir, "third"));
        QCOMPARE(h.Form.CurrentFile(), QPath(first));
        QCOMPARE(h.Dialogs->SaveQuestions.size(), 1);
        h.Dialogs->SaveAnswers << TSaveAnswer::Cancel;
        menu->actions()[0]->trigger();
        QCOMPARE(h.Dialogs->SaveQuestions.size(), 2);

        h.Form.findChild<QAction*>(QStringLiteral("ClearRecentFiles"))->trigger();
        QVERIFY(TSettings().RecentFiles().isEmpty());
        QVERIFY(!menu->isEnabled());
    }
};

std::unique_ptr<QObject> MakeSettingsTest() { return std::make_unique<TSettingsTest>(); }

} // namespace qx::ui::test

#include "SettingsTest.moc"
