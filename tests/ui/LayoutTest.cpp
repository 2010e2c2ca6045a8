// The window's controls, their places and texts, its initial state, and the memory gauge's drawing.
#include "FormHarness.h"
#include "Version.h"

#include <QAction>
#include <QFontInfo>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <memory>

namespace qx::ui::test {

class TLayoutTest : public QObject {
    Q_OBJECT

private slots:
    void controlsHaveTheirPlaces_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("text");
        // Positions in the client area below the menu bar, or inside the group for the boxes.
        QTest::newRow("Label1") << "Client" << QRect(16, 0, 65, 13) << "Big size fonts:";
        QTest::newRow("BigFontsList") << "Client" << QRect(16, 16, 185, 137) << "";
        QTest::newRow("BigFontSetsGroup") << "Client" << QRect(208, 8, 185, 153) << "Big Font Settings";
        QTest::newRow("IncNrCheck") << "BigFontSetsGroup" << QRect(8, 24, 121, 17) << "Include digits";
        QTest::newRow("IncUpCCheck") << "BigFontSetsGroup" << QRect(8, 48, 145, 17) << "Include upper characters";
        QTest::newRow("IncLoCCheck") << "BigFontSetsGroup" << QRect(8, 72, 145, 17) << "Include lower characters";
        QTest::newRow("IncSpecCCheck") << "BigFontSetsGroup" << QRect(8, 96, 145, 17) << "Include special characters";
        QTest::newRow("Label2") << "Client" << QRect(0, 192, 69, 13) << "Memory usage";
        QTest::newRow("MemUsedBar") << "Client" << QRect(72, 192, 241, 17) << "0%";
        QTest::newRow("GenButt") << "Client" << QRect(320, 184, 75, 25) << "Generate";
        QTest::newRow("GenProgrBar") << "Client" << QRect(0, 216, 417, 16) << "";
    }

    void controlsHaveTheirPlaces()
    {
        QFETCH(QString, parent);
        QFETCH(QRect, geometry);
        QFETCH(QString, text);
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

    // Each text must fit the part of its control where it is drawn, at the window's font: none is cut off.
    void textsFitTheirControls()
    {
        TFormHarness h;
        const QFontMetrics fm(FormFont());
        QStringList cut;
        const auto check = [&](const char* name, const QString& text, const QRect& room) {
            if (fm.horizontalAdvance(text) > room.width() || fm.height() > room.height())
                cut << QStringLiteral("%1 needs %2x%3 but has %4x%5")
                           .arg(QLatin1String(name))
                           .arg(fm.horizontalAdvance(text))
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
        check("BigFontsList row", QStringLiteral("Ag"), QRect(0, 0, 185, 13));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral("; "))));

        auto* group = h.Control<QGroupBox>("BigFontSetsGroup");
        QVERIFY(group->fontMetrics().horizontalAdvance(group->title()) + 16 <= group->width());
        // The boxes do not overlap one another.
        const char* boxes[] = {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"};
        for (int a = 0; a < 4; ++a)
            for (int b = a + 1; b < 4; ++b)
                QVERIFY(!h.Control(boxes[a])->geometry().intersects(h.Control(boxes[b])->geometry()));
    }

    // The font is the family the test runs with (QX_TEST_FONT_FAMILY, when set), at the largest pixel
    // size up to 10 at which the texts fit (checked above): a size more would cut one off.
    void fontFamilyAndSize()
    {
        const QFont font = FormFont();
        const QByteArray family = qgetenv("QX_TEST_FONT_FAMILY");
        if (!family.isEmpty())
            QCOMPARE(QFontInfo(font).family(), QString::fromUtf8(family));
        QVERIFY(font.pixelSize() >= 7 && font.pixelSize() <= 10);
        if (font.pixelSize() < 10) {
            QFont larger = font;
            larger.setPixelSize(font.pixelSize() + 1);
            const QFontMetrics fm(larger);
            const bool cut = fm.horizontalAdvance(QStringLiteral("Big size fonts:")) > 65 ||
                             fm.horizontalAdvance(QStringLiteral("Memory usage")) > 69 ||
                             fm.horizontalAdvance(QStringLiteral("Include special characters")) > 145 - 20 ||
                             fm.height() > 13;
            QVERIFY(cut);
        }
    }

    void windowFrameAndMenu()
    {
        TFormHarness h;
        QCOMPARE(h.Form.windowTitle(), QStringLiteral("QX Font Editor v") + QLatin1String(QxVersion));
        QCOMPARE(h.Form.objectName(), QStringLiteral("QXFontForm"));
        QWidget* client = h.Control("Client");
        QCOMPARE(client->size(), QSize(422, 239));
        auto* menu = h.Control<QMenuBar>("MainMenu");
        QVERIFY(menu);
        QCOMPARE(client->y(), menu->geometry().bottom() + 1);
        auto* status = h.Control<QStatusBar>("StatBar");
        QCOMPARE(status->geometry(), QRect(0, client->y() + 239, 422, 19));
        QCOMPARE(h.Form.size(), QSize(422, client->y() + 239 + 19));

        auto* fileMenu = h.Control<QMenu>("FileMenu");
        QVERIFY(fileMenu);
        QCOMPARE(fileMenu->title(), QStringLiteral("&File"));
        QCOMPARE(fileMenu->font(), FormFont());
        QCOMPARE(h.Control("IncSpecCCheck")->font(), FormFont());
        auto* import = h.Form.findChild<QAction*>(QStringLiteral("ImportFile"));
        QVERIFY(import);
        QCOMPARE(import->text(), QStringLiteral("&Import"));
        QCOMPARE(import->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
        QVERIFY(fileMenu->actions().contains(import));
    }

    void tabOrder()
    {
        TFormHarness h;
        // Enable the boxes so that they take part in the chain.
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"})
            h.Box(name)->setEnabled(true);
        h.GenButt()->setEnabled(true);
        QStringList order;
        QWidget* w = h.List();
        for (int k = 0; k < 6; ++k) {
            order << w->objectName();
            w = w->nextInFocusChain();
            while (w->focusPolicy() == Qt::NoFocus)
                w = w->nextInFocusChain();
        }
        QCOMPARE(order,
                 QStringList({"BigFontsList", "IncNrCheck", "IncUpCCheck", "IncSpecCCheck", "IncLoCCheck", "GenButt"}));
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
        gauge.setFont(FormFont());
        gauge.resize(241, 17);
        gauge.SetProgress(progress);
        gauge.SetForeColor(bar);
        QCOMPARE(gauge.Text(), text);
        const QImage image = gauge.grab().toImage();
        const int filledRight = 1 + 239 * std::min(progress, 100) / 100; // first pixel right of the fill
        const int mid = image.height() / 2;

        // Away from the text, the filled part is in the bar colour and the empty part white.
        if (filledRight > 10)
            QCOMPARE(QColor(image.pixel(5, mid)), bar);
        if (filledRight < 230)
            QCOMPARE(QColor(image.pixel(235, mid)), QColor(Qt::white));

        // Inside the text's box: text pixels in the contrasting colour on each part.
        const int textWidth = gauge.fontMetrics().horizontalAdvance(text);
        const int left = 120 - textWidth / 2, right = 120 + textWidth / 2;
        bool barOnEmpty = false, whiteOnFilled = false;
        for (int x = left; x <= right; ++x)
            for (int y = 2; y < image.height() - 2; ++y) {
                const QColor c(image.pixel(x, y));
                if (x >= filledRight && c != QColor(Qt::white))
                    barOnEmpty = true;
                if (x < filledRight && c != bar)
                    whiteOnFilled = true;
            }
        QCOMPARE(barOnEmpty, filledRight <= right);
        QCOMPARE(whiteOnFilled, filledRight > left);
    }
};

std::unique_ptr<QObject> MakeLayoutTest() { return std::make_unique<TLayoutTest>(); }

} // namespace qx::ui::test

#include "LayoutTest.moc"
