// The cost before writing: the projection in the status bar, the list rows' tooltips, the Font sizes
// view, Fit to memory, and the gauge's figure in words.
#include "generate/Projection.h"
#include "generate/Fit.h"

#include "FontSizesView.h"
#include "FormHarness.h"

#include <QAccessible>
#include <QAction>
#include <QComboBox>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QUndoStack>
#include <algorithm>
#include <memory>
#include <numeric>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

QString Grouped(std::uint64_t value) { return QString::fromStdString(GroupedNumber(value)); }

std::uint64_t FileSize(const std::filesystem::path& file) { return std::filesystem::file_size(file); }

// The column's numbers, top to bottom, as the table holds them.
QList<qulonglong> Column(QTableWidget* table, int column)
{
    QList<qulonglong> values;
    for (int row = 0; row < table->rowCount(); ++row)
        values << table->item(row, column)->data(Qt::UserRole).toULongLong();
    return values;
}

QAction* Action(TFormHarness& h, const char* name) { return h.Form.findChild<QAction*>(QString::fromLatin1(name)); }

// Each column's width against what its cells and heading need, as Qt measures them (up to the header's
// maximum): -1 narrower, 0 as wide, 1 wider.
QList<int> ColumnFit(QTableWidget* table)
{
    const QHeaderView* header = table->horizontalHeader();
    QList<int> fit;
    for (int c = 0; c < table->columnCount(); ++c) {
        const int needed = std::min(
            std::max(static_cast<const QAbstractItemView*>(table)->sizeHintForColumn(c), header->sectionSizeHint(c)),
            header->maximumSectionSize());
        const int width = table->columnWidth(c);
        fit << (width < needed ? -1 : width > needed ? 1 : 0);
    }
    return fit;
}

} // namespace

class TProjectionTest : public QObject {
    Q_OBJECT

private slots:
    // The projection follows every toggle and every import, and is what Generate then writes.
    void projectionFollowsTogglesAndImports()
    {
        TTempDir dir;
        TFormHarness h;
        QCOMPARE(h.Form.ProjectionStatus(), QString());

        h.Import(WriteSmallSample(dir, "small"));
        const std::uint64_t defaults = h.Form.Projection().Memory.Bytes;
        QVERIFY(defaults > 0);
        QVERIFY2(h.Form.ProjectionStatus().startsWith("Projected "), qPrintable(h.Form.ProjectionStatus()));
        QVERIFY(h.Form.ProjectionStatus().endsWith(" of 31.0 MiB (0%)"));

        h.ClickRow(2);
        h.ClickBox("IncLoCCheck");
        const std::uint64_t withLower = h.Form.Projection().Memory.Bytes;
        QVERIFY(withLower > defaults);
        h.ClickBox("IncSpecCCheck");
        QVERIFY(h.Form.Projection().Memory.Bytes > withLower);
        h.ClickBox("IncSpecCCheck");
        QCOMPARE(h.Form.Projection().Memory.Bytes, withLower);

        // Another job: the projection is that job's at once.
        const auto larger = qx::WriteSampleJob(dir.Path() / "larger", 8u << 20);
        h.Import(larger);
        const TMemoryUsage projected = h.Form.Projection().Memory;
        QVERIFY(projected.Bytes > withLower);
        QVERIFY(h.Form.ProjectionStatus().endsWith(QStringLiteral("(%1%)").arg(projected.TruePercent)));

        h.ClickGenerate();
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        QCOMPARE(FileSize(larger.parent_path() / "demo_t.fnt"), projected.Bytes);
        QCOMPARE(h.Gauge()->Progress(), projected.Percent);
        QCOMPARE(h.Form.Projection().Memory.Bytes, projected.Bytes); // Generate does not move it
    }

    // Each row's tooltip gives its font's size before and after; it follows the options.
    void rowTooltips()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        for (int row = 0; row < h.List()->count(); ++row) {
            const int font = h.Form.State().RowFont[static_cast<std::size_t>(row)];
            const TFontProjection& f = h.Form.Projection().Fonts[static_cast<std::size_t>(font - 1)];
            QCOMPARE(f.Font, font);
            QCOMPARE(h.List()->item(row)->toolTip(),
                     QStringLiteral("Before: %1 words (%2 bytes)\nAfter: %3 words (%4 bytes)")
                         .arg(Grouped(f.WordsBefore), Grouped(f.WordsBefore * 4), Grouped(f.WordsAfter),
                              Grouped(f.WordsAfter * 4)));
        }
        const QString before = h.List()->item(1)->toolTip();
        h.ClickRow(1);
        h.ClickBox("IncUpCCheck");
        QVERIFY(h.List()->item(1)->toolTip() != before);
        QVERIFY(h.List()->item(1)->toolTip().startsWith(before.section('\n', 0, 0)));
    }

    // The Font sizes view: a window of its own beside the main one, a row for every font, the bitmaps and
    // the total, following the options; its total is what Generate writes.
    void fontSizesView()
    {
        TTempDir dir;
        TFormHarness h;
        const auto qx = WriteSmallSample(dir);
        h.Import(qx);
        QAction* show = Action(h, "ShowFontSizes");
        QVERIFY(show);
        QVERIFY(h.Control<QMenu>("ViewMenu")->actions().contains(show));
        QCOMPARE(show->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
        QTest::keyClick(&h.Form, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        TFontSizesView* view = h.Form.FontSizes();
        QVERIFY(view->isVisible());
        QVERIFY(view->isWindow());
        QVERIFY(!view->isModal());

        QTableWidget* table = view->Table();
        QCOMPARE(table->rowCount(), FontCount);
        // It opens in index order, font 1 at the top.
        const auto opened = Column(table, TFontSizesView::ColFont);
        QCOMPARE(opened.first(), 1u);
        QVERIFY(std::is_sorted(opened.begin(), opened.end()));
        table->sortItems(TFontSizesView::ColFont);
        QCOMPARE(Column(table, TFontSizesView::ColFont).first(), 1u);
        QCOMPARE(table->item(7, TFontSizesView::ColName)->text(), QStringLiteral("Clock"));
        QCOMPARE(table->item(7, TFontSizesView::ColBig)->text(), QStringLiteral("yes"));
        QCOMPARE(table->item(7, TFontSizesView::ColKept)->text(), QStringLiteral("digits, upper"));
        QCOMPARE(table->item(3, TFontSizesView::ColUsed)->text(), QStringLiteral("no"));
        QCOMPARE(table->item(0, TFontSizesView::ColBig)->text(), QStringLiteral("no"));
        QCOMPARE(table->item(0, TFontSizesView::ColKept)->text(), QStringLiteral("all"));
        QCOMPARE(table->item(3, TFontSizesView::ColWordsAfter)->data(Qt::UserRole).toULongLong(), 0u);
        for (int row = 0; row < FontCount; ++row)
            QCOMPARE(table->item(row, TFontSizesView::ColBytesAfter)->data(Qt::UserRole).toULongLong(),
                     4 * table->item(row, TFontSizesView::ColWordsAfter)->data(Qt::UserRole).toULongLong());

        // The fonts and the bitmaps add up to the total shown.
        const auto after = Column(table, TFontSizesView::ColWordsAfter);
        const qulonglong fonts = std::accumulate(after.begin(), after.end(), qulonglong{0});
        const TProjection& p = h.Form.Projection();
        QCOMPARE(fonts + static_cast<qulonglong>(p.BitmapWords), static_cast<qulonglong>(p.TotalWords));
        QCOMPARE(view->TotalText(),
                 QStringLiteral("Total: %1 words (%2 bytes) of 32,505,856: 0%, %3 bytes free")
                     .arg(Grouped(p.TotalWords), Grouped(p.TotalWords * 4), Grouped(32505856 - p.TotalWords * 4)));

        // Live: a toggle in the main window changes the font's row.
        const qulonglong clockBefore = table->item(7, TFontSizesView::ColWordsAfter)->data(Qt::UserRole).toULongLong();
        h.ClickRow(0); // Clock
        h.ClickBox("IncLoCCheck");
        QCOMPARE(table->item(7, TFontSizesView::ColKept)->text(), QStringLiteral("digits, upper, lower"));
        QVERIFY(table->item(7, TFontSizesView::ColWordsAfter)->data(Qt::UserRole).toULongLong() > clockBefore);

        // Sorted by any column, here by the size after, largest first.
        table->sortItems(TFontSizesView::ColWordsAfter, Qt::DescendingOrder);
        const auto sorted = Column(table, TFontSizesView::ColWordsAfter);
        QVERIFY(std::is_sorted(sorted.rbegin(), sorted.rend()));

        h.ClickGenerate();
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(FileSize(qx.parent_path() / "demo_t.fnt"),
                 static_cast<std::uint64_t>(h.Form.Projection().TotalWords * 4));
    }

    // A hidden view is not refreshed at each tick; shown, it has the latest figures. Closed and opened
    // again within a session, it keeps the geometry the user gave it.
    void fontSizesViewWhileHidden()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TFontSizesView* view = h.Form.FontSizes();
        QVERIFY(!view->isVisible());
        const QString atImport = view->TotalText();
        h.ClickRow(0);
        h.ClickBox("IncLoCCheck");
        QCOMPARE(view->TotalText(), atImport);
        h.Form.ShowFontSizesClick();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QVERIFY(view->TotalText() != atImport);
        QVERIFY2(view->TotalText().startsWith("Total: " + WordsAndBytes(h.Form.Projection().TotalWords)),
                 qPrintable(view->TotalText()));

        view->resize(view->size() + QSize(60, 40));
        const QSize size = view->size();
        view->close();
        h.ClickBox("IncLoCCheck");
        h.Form.ShowFontSizesClick();
        QVERIFY(QTest::qWaitForWindowExposed(view));
        QCOMPARE(view->size(), size);
        QVERIFY(view->TotalText().startsWith("Total: " + WordsAndBytes(h.Form.Projection().TotalWords)));
        QCOMPARE(QAccessible::queryAccessibleInterface(view->SortColumn())->text(QAccessible::Name),
                 QStringLiteral("Sort by"));
    }

    // The columns fit their contents when the view opens and for each job; a tick widens a column whose
    // new text needs it, and a narrower text leaves the columns where they are.
    void fontSizesColumnsFit()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.Form.ShowFontSizesClick();
        QTableWidget* table = h.Form.FontSizes()->Table();
        const QList<int> fitted(TFontSizesView::ColumnCount, 0);
        QCOMPARE(ColumnFit(table), fitted);

        // Every column in sight (the view as wide as they need) ...
        TFontSizesView* view = h.Form.FontSizes();
        view->resize(view->width() + table->horizontalHeader()->length() - table->viewport()->width() + 2,
                     view->height());
        QApplication::processEvents();
        QVERIFY(table->horizontalHeader()->length() <= table->viewport()->width());
        h.ClickRow(0);
        h.ClickBox("IncLoCCheck"); // "digits, upper, lower"
        QCOMPARE(ColumnFit(table), fitted);
        // ... and a tick that widens one pushes none behind a scroll bar: the view grows with it, as far as
        // the screen allows.
        QApplication::processEvents();
        QVERIFY2(
            table->horizontalHeader()->length() <= table->viewport()->width() ||
                view->width() >= view->screen()->availableSize().width(),
            qPrintable(
                QStringLiteral("%1 > %2").arg(table->horizontalHeader()->length()).arg(table->viewport()->width())));
        QList<int> widths;
        for (int c = 0; c < TFontSizesView::ColumnCount; ++c)
            widths << table->columnWidth(c);
        h.ClickBox("IncLoCCheck");
        h.ClickBox("IncNrCheck"); // "upper"
        for (int c = 0; c < TFontSizesView::ColumnCount; ++c)
            QCOMPARE(table->columnWidth(c), widths[c]);
        QCOMPARE(ColumnFit(table)[TFontSizesView::ColKept], 1);

        qx::test::TImageBuilder b;
        b.UniformFont(1, "A much longer font name", 1, 0);
        h.Import(qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(512), "other"));
        QCOMPARE(ColumnFit(table), fitted);
    }

    // Names are free bytes of the QX file: the view shows control codes as \xNN, as qxfont does, and a long
    // name does not push the figures out of sight.
    void fontSizesViewNames()
    {
        TTempDir dir;
        TFormHarness h;
        qx::test::TImageBuilder b;
        b.UniformFont(1, "A\r\nB\x1B", 1, 0).UniformFont(2, std::string(79, 'W'), 1, 0);
        h.Import(qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(512), "names"));
        QTest::keyClick(&h.Form, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QTableWidget* table = h.Form.FontSizes()->Table();
        QCOMPARE(table->item(0, TFontSizesView::ColName)->text(), QStringLiteral("A\\x0D\\x0AB\\x1B"));
        QCoreApplication::processEvents();
        const int longName = table->fontMetrics().horizontalAdvance(QString(79, QLatin1Char('W')));
        QVERIFY2(table->columnWidth(TFontSizesView::ColName) < longName / 2,
                 qPrintable(QString::number(table->columnWidth(TFontSizesView::ColName))));
    }

    // Fit to memory ticks what fits; the user may change the boxes after, and the projection follows.
    void fitToMemoryTicksTheBoxes()
    {
        TTempDir dir;
        TFormHarness h;
        QAction* fit = Action(h, "FitToMemory");
        QVERIFY(fit);
        QCOMPARE(fit->shortcut(), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M));
        QVERIFY(!fit->isEnabled());
        h.Import(WriteHugeSpecialJob(dir));
        QVERIFY(fit->isEnabled());
        h.ClickRow(0);
        h.ClickBox("IncLoCCheck");
        h.ClickBox("IncSpecCCheck");
        QCOMPARE(h.Boxes(), QStringLiteral("1111"));
        QVERIFY(!h.Form.Projection().Memory.Fits);
        QVERIFY(h.Form.ProjectionStatus().endsWith("(101%)"));

        QTest::keyClick(&h.Form, Qt::Key_M, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(h.Boxes(), QStringLiteral("1110")); // all but the one group that cannot fit
        QVERIFY(h.Form.Projection().Memory.Fits);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Form.MessageText(), QStringLiteral("Fit to memory: Huge without special characters: %1%")
                                           .arg(h.Form.Projection().Memory.TruePercent));

        h.ClickBox("IncNrCheck");
        QCOMPARE(h.Boxes(), QStringLiteral("0110"));
        QVERIFY(h.Form.Projection().Memory.Fits);
        h.ClickBox("IncSpecCCheck");
        QVERIFY(!h.Form.Projection().Memory.Fits);
        h.ClickGenerate();
        QCOMPARE(FileSize(dir / "huge_t.fnt"), h.Form.Projection().Memory.Bytes);
    }

    // When nothing fits, Fit to memory changes no choice, adds no undo step and says why, without a dialog.
    void fitToMemoryWhenNothingFits()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteHugeSpecialJob(dir, 33));
        h.ClickRow(0);
        const TEditorState before = h.Form.State();
        const int steps = h.Form.UndoStack()->count();
        h.Form.FitToMemoryClick();
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QVERIFY(h.Form.State().Choice == before.Choice);
        QCOMPARE(h.Form.UndoStack()->count(), steps);
        QVERIFY(!h.Form.isWindowModified());
        QVERIFY(h.Dialogs->Messages.isEmpty());
        const QString message = h.Form.MessageText();
        QVERIFY2(message.startsWith("Fit to memory: nothing changed") &&
                     message.contains(QStringLiteral("does not fit")),
                 qPrintable(message));
        // The smallest output any choice makes, in words.
        const TFitResult smallest = qx::FitToMemory(h.Form.State(), TPerFont<bool>{});
        QVERIFY(message.contains(QString::fromStdString(MemoryFigureText(smallest.Projection.Memory))));
    }

    // The gauge keeps its bar and colour; its tooltip and description give the true figure.
    void gaugeTooltip()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.ClickGenerate();
        TMemoryUsage m = h.Form.Projection().Memory;
        QCOMPARE(h.Gauge()->toolTip(), QStringLiteral("Last output: %1 bytes of 32,505,856\n0%, %2 bytes free")
                                           .arg(Grouped(m.Bytes), Grouped(32505856 - m.Bytes)));
        QCOMPARE(h.Gauge()->accessibleDescription(), h.Gauge()->toolTip());

        h.Import(WriteHugeSpecialJob(dir));
        h.ClickRow(0);
        h.ClickBox("IncSpecCCheck");
        h.ClickGenerate();
        m = h.Form.Projection().Memory;
        QVERIFY(!m.Fits);
        QCOMPARE(h.Gauge()->Progress(), 100);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::red));
        QCOMPARE(h.Gauge()->toolTip(), QStringLiteral("Last output: %1 bytes of 32,505,856\n101%, %2 bytes over")
                                           .arg(Grouped(m.Bytes), Grouped(m.Bytes - 32505856)));
    }
};

std::unique_ptr<QObject> MakeProjectionTest() { return std::make_unique<TProjectionTest>(); }

} // namespace qx::ui::test

#include "ProjectionTest.moc"
