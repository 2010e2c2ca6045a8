// The window's controls, their places and texts, its initial state, and the memory gauge's drawing.
#include "FormHarness.h"
#include "MessageBar.h"
#include "Version.h"

#include <QAction>
#include <QApplication>
#include <QFontInfo>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolButton>

#include <memory>

namespace qx::ui::test {

namespace {

// The application's font while it exists (the window takes it when it is made).
class TAppFont {
public:
    explicit TAppFont(const QFont& font) : Saved(QApplication::font()) { QApplication::setFont(font); }
    ~TAppFont() { QApplication::setFont(Saved); }
    TAppFont(const TAppFont&) = delete;
    TAppFont& operator=(const TAppFont&) = delete;

private:
    QFont Saved;
};

// The client area's minimum at `font`.
QSize ClientMinimum(const QFont& font)
{
    const TAppFont appFont(font);
    TFormHarness h;
    return h.Control("Client")->minimumSizeHint();
}

// The described 8-point sans serif as this machine has it: the family the test runs with
// (QX_TEST_FONT_FAMILY, else Liberation Sans) at the largest pixel size up to 10 at which the described
// layout holds every text.
QFont DescribedFont()
{
    static const QFont described = [] {
        const QByteArray family = qgetenv("QX_TEST_FONT_FAMILY");
        QFont font(family.isEmpty() ? QStringLiteral("Liberation Sans") : QString::fromUtf8(family));
        font.setStyleHint(QFont::SansSerif);
        for (int pixels = 10; pixels > 7; --pixels) {
            font.setPixelSize(pixels);
            if (ClientMinimum(font) == DescribedClientSize())
                break;
        }
        return font;
    }();
    return described;
}

} // namespace

class TLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveTheirPlaces_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // Positions in the client area below the menu bar, or inside the group for the boxes.
        QTest::newRow("Label1") << "Client" << QRect(16, 0, 65, 13) << "&Big size fonts:";
        QTest::newRow("BigFontsList") << "Client" << QRect(16, 16, 185, 137) << "";
        QTest::newRow("BigFontSetsGroup") << "Client" << QRect(208, 8, 185, 153) << "Big Font Settings";
        QTest::newRow("IncNrCheck") << "BigFontSetsGroup" << QRect(8, 24, 121, 17) << "Include &digits";
        QTest::newRow("IncUpCCheck") << "BigFontSetsGroup" << QRect(8, 48, 145, 17) << "Include &upper characters";
        QTest::newRow("IncLoCCheck") << "BigFontSetsGroup" << QRect(8, 72, 145, 17) << "Include &lower characters";
        QTest::newRow("IncSpecCCheck") << "BigFontSetsGroup" << QRect(8, 96, 145, 17) << "Include &special characters";
        QTest::newRow("Label2") << "Client" << QRect(0, 192, 69, 13) << "Memory usage";
        QTest::newRow("MemUsedBar") << "Client" << QRect(72, 192, 241, 17) << "0%";
        QTest::newRow("GenButt") << "Client" << QRect(320, 184, 75, 25) << "&Generate";
        QTest::newRow("GenProgrBar") << "Client" << QRect(0, 216, 417, 16) << "";
    }

    void controlsHaveTheirPlaces()
    {
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
        const TAppFont font(DescribedFont());
        TFormHarness h;
        QWidget* w = h.Control(QTest::currentDataTag());
        QVERIFY(w);
        QCOMPARE(w->parentWidget()->objectName(), parent);
        QCOMPARE(w->geometry(), geometry);
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(w))
            shown = label->text();
        else if (auto* button = qobject_cast<QAbstractButton*>(w))
            shown = button->text();
        else if (auto* group = qobject_cast<QGroupBox*>(w))
            shown = group->title();
        else if (auto* gauge = qobject_cast<TGauge*>(w))
            shown = gauge->Text();
        QCOMPARE(shown, text);
    }

    // Each text fits the part of its control where it is drawn, with the window at its minimum size:
    // at the described font, at the platform's, and at a large one (run at scale factors 1, 1.5 and 2 too).
    void textsFitTheirControls_data()
    {
        QTest::addColumn<QFont>("font");
        QTest::newRow("described") << DescribedFont();
        QTest::newRow("platform") << QApplication::font();
        QFont large = QApplication::font();
        large.setPointSizeF(std::max<qreal>(large.pointSizeF(), 9) * 1.8);
        QTest::newRow("large") << large;
    }

    void textsFitTheirControls()
    {
        QFETCH(QFont, font);
        const TAppFont appFont(font);
        TFormHarness h;
        h.Form.resize(h.Form.minimumSizeHint());
        QCOMPARE(h.Form.size(), h.Form.minimumSizeHint());
        h.Form.layout()->activate();
        const QFontMetrics fm(font);
        QStringList cut;
        const auto check = [&](const char* name, const QString& text, const QRect& room) {
            const QString shown = QString(text).remove('&');
            if (fm.horizontalAdvance(shown) > room.width() || fm.height() > room.height())
                cut << QStringLiteral("%1 needs %2x%3 but has %4x%5")
                           .arg(QLatin1String(name))
                           .arg(fm.horizontalAdvance(shown))
                           .arg(fm.height())
                           .arg(room.width())
                           .arg(room.height());
        };
        for (const char* name : {"Label1", "Label2"}) {
            auto* label = h.Control<QLabel>(name);
            check(name, label->text(), label->contentsRect());
        }
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"}) {
            QCheckBox* box = h.Box(name);
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            check(name, box->text(), box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box));
        }
        QPushButton* gen = h.GenButt();
        const int margin = gen->style()->pixelMetric(QStyle::PM_ButtonMargin);
        check("GenButt", gen->text(), gen->rect().adjusted(margin, 2, -margin, -2));
        check("MemUsedBar", QStringLiteral("100%"), h.Gauge()->rect().adjusted(1, 1, -1, -1));
        check("BigFontsList row", QStringLiteral("Ag"),
              QRect(0, 0, h.List()->viewport()->width(),
                    h.List()->sizeHintForRow(0) > 0 ? h.List()->sizeHintForRow(0) : fm.height() + 1));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));

        auto* group = h.Control<QGroupBox>("BigFontSetsGroup");
        QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) + 16 <= group->width());
        // The boxes keep inside the group and do not overlap one another; nothing overlaps the row.
        const char* boxes[] = {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"};
        for (int a = 0; a < 4; ++a) {
            QVERIFY(group->rect().contains(h.Control(boxes[a])->geometry()));
            for (int b = a + 1; b < 4; ++b)
                QVERIFY(!h.Control(boxes[a])->geometry().intersects(h.Control(boxes[b])->geometry()));
        }
        const QWidget* row[] = {h.Control("Label2"), h.Gauge(), h.GenButt()};
        for (const QWidget* w : row) {
            QVERIFY(!w->geometry().intersects(group->geometry()));
            QVERIFY(!w->geometry().intersects(h.List()->geometry()));
            QVERIFY(!w->geometry().intersects(h.Progress()->geometry()));
            QVERIFY(h.Control("Client")->rect().contains(w->geometry()));
        }
        QVERIFY(h.Control("Client")->rect().contains(h.Progress()->geometry()));
    }

    // The described layout holds the texts at 10 pixels of Liberation Sans, as the described 8 points do; at
    // a size more the window grows rather than cutting a text.
    void describedFontAndGrowth()
    {
        const QFont font = DescribedFont();
        const QByteArray family = qgetenv("QX_TEST_FONT_FAMILY");
        if (!family.isEmpty())
            QCOMPARE(QFontInfo(font).family(), QString::fromUtf8(family));
        QVERIFY(font.pixelSize() >= 8 && font.pixelSize() <= 10);
        QCOMPARE(ClientMinimum(font), DescribedClientSize());
        QFont larger = font;
        larger.setPixelSize(font.pixelSize() + 4);
        const QSize grown = ClientMinimum(larger);
        QVERIFY(grown.width() > DescribedClientSize().width());
        QVERIFY(grown.height() >= DescribedClientSize().height());
    }

    // A run's result and a long message are shown whole above the controls at the window's default size
    // (run at scale factors 1.5 and 2 too): the text fits its label, nothing overlaps, the controls keep
    // their room, and a new message replaces the one before.
    void messagesAreNeverCut()
    {
        const qx::test::TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.ClickGenerate();
        auto* bar = h.Control<TMessageBar>("MessageBar");
        // Whether the bar holds `text` whole, above the client area, which keeps its minimum.
        const auto shownWhole = [&](const QString& text) {
            const QLabel* label = bar->Label();
            const QWidget* client = h.Control("Client");
            const QRect needed =
                label->fontMetrics().boundingRect(QRect(0, 0, label->width(), 100000), Qt::TextWordWrap, text);
            return h.Form.MessageText() == text && bar->isVisible() && label->height() >= needed.height() &&
                   needed.width() <= label->width() && bar->rect().contains(label->geometry()) &&
                   bar->geometry().bottom() < client->geometry().top() &&
                   client->height() >= client->minimumSizeHint().height() &&
                   client->width() >= client->minimumSizeHint().width() &&
                   h.Form.centralWidget()->rect().contains(client->geometry());
        };
        const auto check = [&](const QString& text) { QTRY_VERIFY2(shownWhole(text), qPrintable(text)); };
        QVERIFY(h.Form.MessageText().startsWith("Wrote demo_t.fnt"));
        QVERIFY(bar->OpenFolderButton()->isVisible());
        // Its buttons come first in the Tab order, as the bar is above the controls.
        bar->OpenFolderButton()->setFocus(Qt::TabFocusReason);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), bar->CloseButton());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), h.List());
        check(h.Form.MessageText());

        QString longText = h.Form.MessageText();
        for (int k = 0; k < 4; ++k)
            longText += QStringLiteral(" and a longer message that the bar wraps over several lines");
        bar->ShowMessage(TMessageBar::TKind::Error, longText);
        QVERIFY(!bar->OpenFolderButton()->isVisible());
        check(longText);
        h.Form.resize(h.Form.minimumSizeHint());
        check(longText);

        QTest::mouseClick(bar->CloseButton(), Qt::LeftButton);
        QVERIFY(!bar->isVisible());
        QVERIFY(h.Form.MessageText().isEmpty());
    }

    // The status bar's text fits beside the projection at the window's default size (run at scale factors
    // 1.5 and 2 too), whatever the status: a job that cannot be generated, an import that failed, a job
    // changed on disk. The faults themselves, which name files, are in the message bar.
    void statusFitsBesideTheProjection()
    {
        const qx::test::TTempDir dir;
        const auto qx = WriteSmallSample(dir, "a folder whose name is long enough to fill the status bar");
        const auto fnt = qx.parent_path() / "demo.fnt";
        const auto whole = qx::test::ReadFile(fnt);
        TFormHarness h;
        const auto* status = h.Control<QLabel>("StatText");
        const auto* projection = h.Control<QLabel>("ProjText");
        const auto fits = [&] {
            h.Form.resize(h.Form.minimumSizeHint());
            h.Form.layout()->activate();
            const bool besides = projection->text().isEmpty() || !status->geometry().intersects(projection->geometry());
            return besides && status->fontMetrics().horizontalAdvance(status->text()) <= status->width();
        };

        auto truncated = whole;
        truncated.resize(whole.size() / 3);
        qx::test::WriteFile(fnt, truncated);
        h.Import(qx);
        QVERIFY(!h.Form.JobProblems().isEmpty());
        QVERIFY2(fits(), qPrintable(status->text()));
        QVERIFY(h.Form.MessageText().contains(h.Form.JobProblems().constFirst()));

        TFormHarness empty;
        std::filesystem::remove(fnt);
        empty.Import(qx);
        QVERIFY(!empty.Form.State().Loaded());
        QVERIFY(empty.Form.MessageText().contains(QPath(fnt)));
        const auto* emptyStatus = empty.Control<QLabel>("StatText");
        QVERIFY2(emptyStatus->fontMetrics().horizontalAdvance(emptyStatus->text()) <= emptyStatus->width(),
                 qPrintable(emptyStatus->text()));

        qx::test::WriteFile(fnt, whole);
        h.Import(qx);
        QVERIFY(h.Form.JobProblems().isEmpty());
        QVERIFY(h.Form.MessageText().isEmpty());
        qx::test::WriteFile(qx, qx::test::ReadFile(WriteHugeSpecialJob(dir)));
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->ReimportQuestions.size(), 1);
        QVERIFY2(fits(), qPrintable(status->text()));
        QCOMPARE(h.Form.MessageText(), QStringLiteral("demo.qx changed on disk: nothing written"));

        // A menu item's status tip as long as a deep job's path: its middle goes, its ends stay.
        const QString tip = QPath(qx);
        QStatusTipEvent tipEvent(tip);
        QApplication::sendEvent(&h.Form, &tipEvent);
        const QString shown = h.Form.statusBar()->currentMessage();
        QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
        QVERIFY(status->fontMetrics().horizontalAdvance(shown) <= status->width());
        QVERIFY(tip.startsWith(shown.left(3)));
        QVERIFY(tip.endsWith(shown.right(3)));
    }

    // The window can be made larger: the list and the group take the room, Generate stays at the right.
    void windowGrows()
    {
        const TAppFont appFont(DescribedFont());
        TFormHarness h;
        const QRect list = h.List()->geometry(), group = h.Control("BigFontSetsGroup")->geometry();
        h.Form.resize(h.Form.size() + QSize(200, 100));
        h.Form.layout()->activate();
        QCOMPARE(h.Control("Client")->size(), DescribedClientSize() + QSize(200, 100));
        QCOMPARE(h.List()->geometry(), QRect(list.topLeft(), list.size() + QSize(100, 100)));
        QCOMPARE(h.Control("BigFontSetsGroup")->geometry(),
                 QRect(group.topLeft() + QPoint(100, 0), group.size() + QSize(100, 100)));
        QCOMPARE(h.GenButt()->geometry(), QRect(520, 284, 75, 25));
        QCOMPARE(h.Gauge()->geometry(), QRect(72, 292, 441, 17));
        QCOMPARE(h.Progress()->geometry(), QRect(0, 316, 617, 16));
        QCOMPARE(h.Box("IncSpecCCheck")->geometry(), QRect(8, 96, 145, 17));
    }

    void windowFrameAndMenu()
    {
        const TAppFont appFont(DescribedFont());
        TFormHarness h;
        QCOMPARE(h.Form.windowTitle(), QStringLiteral("QX Font Editor v") + QLatin1String(QxVersion));
        QCOMPARE(h.Form.objectName(), QStringLiteral("QXFontForm"));
        QCOMPARE(h.Form.font(), QApplication::font()); // the user's font, not one forced small
        QWidget* client = h.Control("Client");
        QCOMPARE(client->size(), QSize(422, 239));
        auto* menu = h.Control<QMenuBar>("MainMenu");
        QVERIFY(menu);
        const int clientTop = client->mapTo(&h.Form, QPoint()).y(); // no message shows above it
        QCOMPARE(clientTop, menu->geometry().bottom() + 1);
        auto* status = h.Control<QStatusBar>("StatBar");
        QCOMPARE(status->geometry().topLeft(), QPoint(0, clientTop + 239));
        QCOMPARE(status->width(), 422);
        QVERIFY(status->height() >= 19);
        QCOMPARE(h.Form.size(), QSize(422, clientTop + 239 + status->height()));
        QCOMPARE(h.Form.minimumSizeHint(), h.Form.size());

        auto* fileMenu = h.Control<QMenu>("FileMenu");
        QVERIFY(fileMenu);
        QCOMPARE(fileMenu->title(), QStringLiteral("&File"));
        auto* import = h.Form.findChild<QAction*>(QStringLiteral("ImportFile"));
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("&Import"));
        QCOMPARE(import->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(fileMenu->actions().contains(import));
    }

    // Tab follows the screen: the list, the boxes from top to bottom, Generate; the gauge takes no input.
    void tabOrder()
    {
        TFormHarness h;
        // Enable the boxes so that they take part in the chain.
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"})
            h.Box(name)->setEnabled(true);
        h.GenButt()->setEnabled(true);
        QStringList order;
        QWidget* w = h.List();
        for (int k = 0; k < 8; ++k) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus))
                w = w->nextInFocusChain();
        }
        QCOMPARE(order, QStringList({"BigFontsList", "IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck",
                                     "GenButt", "BigFontsList", "IncNrCheck"}));
    }

    // Every label of a control that takes input, every box and button has a mnemonic, none taken twice
    // (the menus' included); a label's mnemonic moves to the control it names.
    void mnemonics()
    {
        TFormHarness h;
        QStringList keys;
        const auto mnemonicOf = [&](const QString& text) {
            const qsizetype at = text.indexOf('&');
            QVERIFY2(at >= 0 && at + 1 < text.size(), qPrintable(text));
            keys << text.mid(at + 1, 1).toLower();
        };
        for (QAction* a : h.Control<QMenuBar>("MainMenu")->actions())
            mnemonicOf(a->text());
        mnemonicOf(h.Control<QLabel>("Label1")->text());
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck", "GenButt"})
            mnemonicOf(h.Control<QAbstractButton>(name)->text());
        QStringList unique = keys;
        unique.removeDuplicates();
        QCOMPARE(unique.size(), keys.size());

        QCOMPARE(h.Control<QLabel>("Label1")->buddy(), h.List());
        QTest::keyClick(&h.Form, Qt::Key_B, Qt::AltModifier);
        QCOMPARE(QApplication::focusWidget(), h.List());
    }

    void initialState()
    {
        TFormHarness h;
        QVERIFY(h.Exposed);
        QCOMPARE(h.List()->count(), 0);
        QVERIFY(h.BoxesEnabled(false));
        QVERIFY(!h.GenButt()->isEnabled());
        QCOMPARE(h.Form.StatusText(), QStringLiteral("..."));
        QCOMPARE(h.Gauge()->Progress(), 0);
        QCOMPARE(h.Gauge()->ForeColor(), QColor(Qt::black));
        QCOMPARE(h.Progress()->value(), 0);
        QCOMPARE(h.Progress()->minimum(), 0);
        QCOMPARE(h.Progress()->maximum(), 100);
        QVERIFY(!h.Form.State().Loaded());
        QVERIFY(h.Dialogs->Messages.isEmpty());
    }

    // The gauge's text is drawn in the background colour over the filled part and in the bar colour
    // over the empty part: the middle of the bar, where the text is, holds both colours of its part.
    void gaugeTextReadable_data()
    {
        QTest::addColumn<int>("progress");
        QTest::addColumn<QColor>("bar");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << 0 << QColor(Qt::black) << "0%";
        QTest::newRow("half") << 50 << QColor(Qt::black) << "50%";
        QTest::newRow("full") << 100 << QColor(Qt::black) << "100%";
        QTest::newRow("full red") << 100 << QColor(Qt::red) << "100%";
        QTest::newRow("clamped") << 250 << QColor(Qt::red) << "100%";
    }

    void gaugeTextReadable()
    {
        QFETCH(int, progress);
        QFETCH(QColor, bar);
        QFETCH(QString, text);
        TGauge gauge;
        gauge.setFont(DescribedFont());
        gauge.resize(241, 17);
        gauge.SetProgress(progress);
        gauge.SetForeColor(bar);
        QCOMPARE(gauge.Text(), text);
        // The picture is in device pixels (twice the gauge's size at a scale factor of 2); the places below
        // are in the gauge's own.
        const QImage image = gauge.grab().toImage();
        const qreal scale = image.devicePixelRatio();
        const auto device = [scale](int x) { return static_cast<int>(x * scale); };
        const auto pixel = [&](int x, int y) { return QColor(image.pixel(device(x), device(y))); };
        const int filledRight = 1 + 239 * std::min(progress, 100) / 100; // first pixel right of the fill
        const int mid = gauge.height() / 2;

        // Away from the text, the filled part is in the bar colour and the empty part white.
        if (filledRight > 10)
            QCOMPARE(pixel(5, mid), bar);
        if (filledRight < 230)
            QCOMPARE(pixel(235, mid), QColor(Qt::white));

        // Inside the text's box: text pixels in the contrasting colour on each part (the device pixels
        // next to where the fill ends may blend both).
        const int textWidth = gauge.fontMetrics().horizontalAdvance(text);
        const int left = 120 - textWidth / 2, right = 120 + textWidth / 2;
        const int edge = device(filledRight);
        bool barOnEmpty = false, whiteOnFilled = false;
        for (int x = device(left); x <= device(right); ++x)
            for (int y = device(2); y < device(gauge.height() - 2); ++y) {
                const QColor c(image.pixel(x, y));
                if (x > edge && c != QColor(Qt::white))
                    barOnEmpty = true;
                if (x < edge - 1 && c != bar)
                    whiteOnFilled = true;
            }
        QCOMPARE(barOnEmpty, filledRight <= right);
        QCOMPARE(whiteOnFilled, filledRight > left);
    }
};

std::unique_ptr<QObject> MakeLayoutTest() { return std::make_unique<TLayoutTest>(); }

} // namespace qx::ui::test

#include "LayoutTest.moc"
