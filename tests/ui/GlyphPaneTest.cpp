// The Characters view's glyph pane: the current cell's glyph drawn from the core's bits, its figures,
// zoom, the bit order kept in the settings, and the grid's cells drawing the glyphs.
#include "GlyphPane.h"
#include "CharactersView.h"
#include "FormHarness.h"
#include "Settings.h"
#include "generate/GlyphBits.h"

#include <QAccessible>
#include <QCheckBox>
#include <QScrollArea>
#include <QToolButton>
#include <QWheelEvent>

#include <bit>
#include <memory>
#include <set>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

constexpr std::int32_t RowWords = 12;
constexpr std::uint8_t StartByte = 0xFE; // the first two words of each row cropped

// Where the conversion drops a bit of a row: the first lost bit of an uncropped word.
struct TLostBit {
    std::int64_t Word = -1;
    unsigned Bit = 0;
};
TLostBit FirstLostBit()
{
    const TGlyphRowShape shape(RowWords, true, TStartByte{StartByte});
    for (std::int64_t word = shape.CroppedWords(); word < RowWords; ++word)
        if (const std::uint32_t mask = shape.LostMask(word); mask != 0)
            return {word, static_cast<unsigned>(std::countr_zero(mask))};
    return {};
}

// A job of one big font, "Bits": 12-word rows, each glyph one row, all clear but 'A', which holds a
// set bit (word 2, bit 0), a bit the conversion drops and a bit in a cropped word (word 0, bit 3); 'M'
// has 100 rows.
std::filesystem::path WriteBitsJob(const TTempDir& dir)
{
    qx::test::TImageBuilder b;
    b.AllEntries(1, StartByte).Font(1, "Bits", RowWords, 0, [](int c) { return c == 'M' ? 100 : 1; });
    std::vector<std::uint32_t> words(static_cast<std::size_t>((255 + 100) * RowWords), 0);
    const auto a = static_cast<std::size_t>('A' * RowWords);
    words[a + 2] |= 1u;
    words[a + 0] |= 1u << 3;
    const TLostBit lost = FirstLostBit();
    words[a + static_cast<std::size_t>(lost.Word)] |= 1u << lost.Bit;
    return qx::test::WriteJob(dir, b.Build(), words, "bits");
}

TCharactersView* OpenCharacters(TFormHarness& h)
{
    h.ClickRow(0);
    QTest::keyClick(&h.Form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    TCharactersView* view = h.Form.Characters();
    if (!QTest::qWaitForWindowExposed(view))
        return nullptr;
    view->activateWindow();
    view->Table()->setFocus();
    return view;
}

bool ShowsCode(const TCharactersView* view, int code)
{
    return view->Pane()->HasGlyph() && view->Pane()->Shown()->Figures.Code == code;
}

// The colours of the square of pixel x of row y on the canvas (its grid line left out, at the zooms that
// draw one).
std::set<QRgb> SquareColours(const TGlyphPane* pane, std::int64_t x, std::int64_t y)
{
    const QImage image = pane->Canvas()->grab().toImage();
    const qreal scale = image.devicePixelRatio();
    const int zoom = pane->Zoom();
    std::set<QRgb> colours;
    const int first = zoom >= 5 ? 1 : 0;
    // Every device pixel of the square (a hatch's lines are a device pixel wide) but those next to its
    // edges, where a grid line drawn at a fractional scale may blend in.
    const auto device = [scale](std::int64_t logical) {
        return static_cast<int>(static_cast<double>(logical) * scale);
    };
    const int edge = scale > 1 ? 1 : 0;
    for (int dy = device(y * zoom + first) + edge; dy < device((y + 1) * zoom) - edge; ++dy)
        for (int dx = device(x * zoom + first) + edge; dx < device((x + 1) * zoom) - edge; ++dx)
            colours.insert(image.pixel(dx, dy) & 0xFFFFFFu);
    return colours;
}

bool Has(const std::set<QRgb>& colours, QRgb colour) { return colours.count(colour & 0xFFFFFFu) != 0; }

constexpr QRgb Dark = 0x1a1a1a, Light = 0xffffff, DroppedRed = 0xd63a1f, CroppedGrey = 0xb4b4b4;

} // namespace

class TGlyphPaneTest : public QObject {
    Q_OBJECT

private slots:
    // The pane shows the current cell's glyph as the core reads it, and follows the keyboard. Set bits
    // are dark, a bit the conversion drops red with a white hatch, a cropped word shaded; the figures
    // and the accessible description say the same as the core.
    void paneShowsTheCurrentGlyph()
    {
        TTempDir dir;
        const auto qx = WriteBitsJob(dir);
        const TLostBit lost = FirstLostBit();
        QVERIFY(lost.Word >= 0);
        TFormHarness h;
        h.Import(qx);
        TCharactersView* view = OpenCharacters(h);
        QVERIFY(view);
        TGlyphPane* pane = view->Pane();
        pane->SetOrder(TBitOrder::Stream);
        view->Table()->setCurrentIndex(view->Model()->IndexOf('A'));
        QTRY_VERIFY(ShowsCode(view, 'A'));
        const TGlyphBits core = ReadGlyph(h.Form.State(), 1, 'A');
        QCOMPARE(pane->Shown()->Words, core.Words);
        QVERIFY(pane->Shown()->Figures == core.Figures);
        QCOMPARE(core.Figures.LostBits, 1);

        const QString figures = pane->FiguresText();
        for (const QString& line : {QStringLiteral("Rows: 1 of 12 words (384 pixels)"), QStringLiteral("Words: 12"),
                                    QStringLiteral("Words after: %1").arg(core.Figures.WordsAfter),
                                    QStringLiteral("Rows that lose bits: 1 (1 set bit dropped by the conversion)"),
                                    QStringLiteral("Cropped: the first 2 of each row's words, by the negative start")})
            QVERIFY2(figures.split('\n').contains(line), qPrintable(figures));
        QVERIFY2(pane->accessibleDescription().contains(QStringLiteral("Rows: 1 of 12 words")) &&
                     pane->accessibleDescription().endsWith(QStringLiteral("1 set bit the conversion drops")),
                 qPrintable(pane->accessibleDescription()));
        QAccessibleInterface* a = QAccessible::queryAccessibleInterface(pane);
        QVERIFY(a);
        QCOMPARE(a->text(QAccessible::Description), pane->accessibleDescription());
        QVERIFY2(pane->OrderText().startsWith(QStringLiteral("Left to right as the conversion streams a row: bit 0 of "
                                                             "word 0 is the leftmost pixel")),
                 qPrintable(pane->OrderText()));

        while (pane->Zoom() < 8) // a 384-pixel row fits the pane at a small zoom only
            pane->ZoomIn();
        QCOMPARE(SquareColours(pane, 2 * 32, 0), std::set<QRgb>{Dark});
        QCOMPARE(SquareColours(pane, 2 * 32 + 1, 0), std::set<QRgb>{Light});
        const std::set<QRgb> dropped = SquareColours(pane, lost.Word * 32 + lost.Bit, 0);
        QVERIFY(Has(dropped, DroppedRed) && Has(dropped, Light)); // a colour and a hatch
        QVERIFY(Has(SquareColours(pane, 3, 0), CroppedGrey));
        // Each bit's tooltip says where it is and what the target gets of it.
        const int z = pane->Zoom();
        QCOMPARE(pane->Canvas()->BitText(QPoint(static_cast<int>(lost.Word * 32 + lost.Bit) * z + 2, 2)),
                 QStringLiteral("Row 0, word %1, bit %2: set, dropped by the conversion").arg(lost.Word).arg(lost.Bit));
        QCOMPARE(pane->Canvas()->BitText(QPoint(64 * z + 2, 2)), QStringLiteral("Row 0, word 2, bit 0: set"));
        QCOMPARE(pane->Canvas()->BitText(QPoint(3 * z + 2, 2)),
                 QStringLiteral("Row 0, word 0, bit 3: cropped by the negative start"));
        QVERIFY(pane->Canvas()->BitText(QPoint(2, z * 2 + 2)).isEmpty());
        QVERIFY(Has(SquareColours(pane, 40, 0), CroppedGrey));

        // Dropped with Space, the glyph's words after say so, without another read.
        QTest::keyClick(view->Table(), Qt::Key_Space);
        QVERIFY2(pane->FiguresText().contains(QStringLiteral("Words after: none: the choice drops this code")),
                 qPrintable(pane->FiguresText()));
        QTest::keyClick(view->Table(), Qt::Key_Space);
        QVERIFY(
            pane->FiguresText().split('\n').contains(QStringLiteral("Words after: %1").arg(core.Figures.WordsAfter)));

        // The arrow keys move the pane with the grid.
        QTest::keyClick(view->Table(), Qt::Key_Right);
        QTRY_VERIFY(ShowsCode(view, 'B'));
        QCOMPARE(pane->Shown()->Figures.LostBits, 0);
        QVERIFY(pane->FiguresText().contains(QStringLiteral("Rows that lose bits: 0 (0 set bits")));
        // Grouped figures: 100 rows of 12 words.
        view->Table()->setCurrentIndex(view->Model()->IndexOf('M'));
        QTRY_VERIFY(ShowsCode(view, 'M'));
        QVERIFY2(pane->FiguresText().contains(QStringLiteral("Words: 1,200")), qPrintable(pane->FiguresText()));
    }

    // Ctrl+plus and Ctrl+minus (from the grid), Ctrl+wheel on the glyph and the buttons zoom; Fit fits
    // again. The other bit order moves the dropped bit to its mirror in its word and is kept in the
    // settings for the next window.
    void zoomAndBitOrder()
    {
        TTempDir dir;
        const auto qx = WriteBitsJob(dir);
        const TLostBit lost = FirstLostBit();
        {
            TFormHarness h;
            h.Import(qx);
            TCharactersView* view = OpenCharacters(h);
            QVERIFY(view);
            TGlyphPane* pane = view->Pane();
            view->Table()->setCurrentIndex(view->Model()->IndexOf('A'));
            QTRY_VERIFY(ShowsCode(view, 'A'));
            QVERIFY(pane->Fitting());
            const int fit = pane->Zoom();
            // Fitted, the whole glyph is in sight, scaled down if it must be.
            const QScrollArea* scroll = pane->findChild<QScrollArea*>(QStringLiteral("GlyphScroll"));
            QVERIFY(scroll);
            QVERIFY2(pane->Canvas()->width() <= scroll->viewport()->width() &&
                         pane->Canvas()->height() <= scroll->viewport()->height(),
                     qPrintable(QStringLiteral("%1 x %2 at %3 in %4 x %5")
                                    .arg(pane->Canvas()->width())
                                    .arg(pane->Canvas()->height())
                                    .arg(fit)
                                    .arg(scroll->viewport()->width())
                                    .arg(scroll->viewport()->height())));
            QTest::keyClick(view->Table(), Qt::Key_Plus, Qt::ControlModifier);
            QVERIFY(pane->Zoom() > fit);
            QVERIFY(!pane->Fitting());
            const int in = pane->Zoom();
            QTest::keyClick(view->Table(), Qt::Key_Minus, Qt::ControlModifier);
            QTest::keyClick(view->Table(), Qt::Key_Minus, Qt::ControlModifier);
            QVERIFY(pane->Zoom() < in);
            const int out = pane->Zoom();
            QWheelEvent wheel(QPointF(5, 5), pane->Canvas()->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, 120),
                              Qt::NoButton, Qt::ControlModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(pane->Canvas(), &wheel);
            QVERIFY(pane->Zoom() > out);
            QTest::mouseClick(pane->findChild<QToolButton*>(QStringLiteral("GlyphFit")), Qt::LeftButton);
            QCOMPARE(pane->Zoom(), fit);
            QVERIFY(pane->Fitting());
            // Another glyph at a zoom of the user's own keeps it.
            pane->ZoomIn();
            const int chosen = pane->Zoom();
            QTest::keyClick(view->Table(), Qt::Key_Right);
            QTRY_VERIFY(ShowsCode(view, 'B'));
            QCOMPARE(pane->Zoom(), chosen);
            view->Table()->setCurrentIndex(view->Model()->IndexOf('A'));
            QTRY_VERIFY(ShowsCode(view, 'A'));

            while (pane->Zoom() < 8) // squares large enough to look into
                pane->ZoomIn();
            QVERIFY(!pane->OrderBox()->isChecked());
            QTest::mouseClick(pane->OrderBox(), Qt::LeftButton, {}, QPoint(8, pane->OrderBox()->height() / 2));
            QCOMPARE(pane->Order(), TBitOrder::MostSignificantFirst);
            QVERIFY(pane->OrderText().startsWith(QStringLiteral("Each word from its most significant bit")));
            QVERIFY(Has(SquareColours(pane, lost.Word * 32 + (31 - lost.Bit), 0), DroppedRed));
            QCOMPARE(SquareColours(pane, 2 * 32 + 31, 0), std::set<QRgb>{Dark});
            QCOMPARE(SquareColours(pane, 2 * 32, 0), std::set<QRgb>{Light});
            QVERIFY(TSettings().MostSignificantBitFirst());
        }
        TFormHarness again(TFormHarness::KeepSettings);
        QCOMPARE(again.Form.Characters()->Pane()->Order(), TBitOrder::MostSignificantFirst);
        QVERIFY(again.Form.Characters()->Pane()->OrderBox()->isChecked());
        TSettings().SetMostSignificantBitFirst(false);
    }

    // The toggle between the characters and the glyphs in the grid's cells: the glyphs are the core's,
    // in the order chosen, and the choice is kept.
    void gridDrawsTheGlyphs()
    {
        TTempDir dir;
        const auto qx = WriteBitsJob(dir);
        TFormHarness h;
        h.Import(qx);
        TCharactersView* view = OpenCharacters(h);
        QVERIFY(view);
        QVERIFY(!view->Model()->DrawsGlyphs());
        view->GlyphsBox()->click();
        QTRY_VERIFY(view->Model()->DrawsGlyphs());
        const QImage* a = view->Model()->GlyphImageOf('A');
        QVERIFY(a);
        QCOMPARE(a->size(), QSize(RowWords * 32, 1));
        QCOMPARE(a->pixel(2 * 32, 0) & 0xFFFFFFu, Dark);
        QCOMPARE(a->pixel(2 * 32 + 1, 0) & 0xFFFFFFu, Light);
        QCOMPARE(a->pixel(3, 0) & 0xFFFFFFu, CroppedGrey);
        QVERIFY(TSettings().GlyphsInGrid());
        view->Pane()->SetOrder(TBitOrder::MostSignificantFirst);
        view->GlyphsBox()->click();
        view->GlyphsBox()->click();
        QTRY_VERIFY(view->Model()->DrawsGlyphs());
        QCOMPARE(view->Model()->GlyphImageOf('A')->pixel(2 * 32 + 31, 0) & 0xFFFFFFu, Dark);
        view->GlyphsBox()->click();
        QVERIFY(!view->Model()->DrawsGlyphs());
        QVERIFY(!TSettings().GlyphsInGrid());
        view->Pane()->SetOrder(TBitOrder::Stream);
    }
};

std::unique_ptr<QObject> MakeGlyphPaneTest() { return std::make_unique<TGlyphPaneTest>(); }

} // namespace qx::ui::test

#include "GlyphPaneTest.moc"
