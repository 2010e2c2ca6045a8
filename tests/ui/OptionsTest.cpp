// The big-font list and the four option boxes: what they show and what they store.
#include "FormHarness.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QUndoStack>

#include <memory>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

// The sample's big fonts, in list order.
constexpr int RowFonts[] = {8, 11, 13, 15};

QString Stored(const TFormHarness& h, int font)
{
    const TFontOptions& o = h.Form.State().Choice[font].Groups;
    QString s;
    for (const TCharGroup& g : CharGroups)
        s += Keeps(o, g) ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

class TOptionsTest : public QObject {
    Q_OBJECT

    TTempDir dir_;
    std::filesystem::path qx_;

private slots:
    void initTestCase() { qx_ = WriteSmallSample(dir_); }

    void rowClickShowsTheDefaults()
    {
        TFormHarness h;
        h.Import(qx_);
        for (int row = 0; row < 4; ++row) {
            h.ClickRow(row);
            QCOMPARE(h.List()->currentRow(), row);
            QVERIFY(h.BoxesEnabled(true));
            QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        }
    }

    // Unchecking "Include digits" with the mouse is kept when the user looks at another font and back.
    void mouseToggleIsStored()
    {
        TFormHarness h;
        h.Import(qx_);
        h.ClickRow(0);
        h.ClickBox("IncNrCheck");
        QCOMPARE(h.Boxes(), QStringLiteral("0100"));
        QCOMPARE(Stored(h, RowFonts[0]), QStringLiteral("0100"));
        h.ClickRow(1);
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        h.ClickRow(0);
        QCOMPARE(h.Boxes(), QStringLiteral("0100"));
        QCOMPARE(Stored(h, RowFonts[1]), QStringLiteral("1100"));
    }

    // Every box stores on its own toggle, by mouse and by the space bar, into the selected font only.
    void eachBoxStores_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<bool>("keyboard");
        QTest::addColumn<QString>("expected");
        const std::pair<const char*, const char*> boxes[] = {
            {"IncNrCheck", "0100"}, {"IncUpCCheck", "1000"}, {"IncLoCCheck", "1110"}, {"IncSpecCCheck", "1101"}};
        for (const auto& [box, expected] : boxes) {
            QTest::addRow("%s by mouse", box) << box << false << expected;
            QTest::addRow("%s by space", box) << box << true << expected;
        }
    }

    void eachBoxStores()
    {
        QFETCH(QString, box);
        QFETCH(bool, keyboard);
        QFETCH(QString, expected);
        TFormHarness h;
        h.Import(qx_);
        h.ClickRow(2);
        const QByteArray name = box.toLatin1();
        if (keyboard) {
            h.Box(name.constData())->setFocus();
            QTest::keyClick(h.Box(name.constData()), Qt::Key_Space);
        } else {
            h.ClickBox(name.constData());
        }
        QCOMPARE(h.Boxes(), expected);
        for (int row = 0; row < 4; ++row)
            QCOMPARE(Stored(h, RowFonts[row]), row == 2 ? expected : QStringLiteral("1100"));
    }

    // Every way a box changes stores the choice, as one undo step: the mouse, the space bar, its mnemonic
    // and an assistive technology's Toggle action (which sets the state without a click). The projection
    // follows, and showing another font and back keeps the new state.
    void everyWayStoresOnce_data()
    {
        QTest::addColumn<int>("way");
        QTest::addRow("mouse") << 0;
        QTest::addRow("space") << 1;
        QTest::addRow("mnemonic") << 2;
        QTest::addRow("accessibility toggle") << 3;
    }

    void everyWayStoresOnce()
    {
        QFETCH(int, way);
        TFormHarness h;
        h.Import(qx_);
        h.ClickRow(0);
        const std::uint64_t before = h.Form.Projection().Memory.Bytes;
        QCheckBox* box = h.Box("IncNrCheck");
        switch (way) {
        case 0: h.ClickBox("IncNrCheck"); break;
        case 1:
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
            break;
        case 2: QTest::keyClick(&h.Form, Qt::Key_D, Qt::AltModifier); break;
        default: {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(box);
            QVERIFY(a && a->actionInterface());
            QVERIFY(a->actionInterface()->actionNames().contains(QAccessibleActionInterface::toggleAction()));
            a->actionInterface()->doAction(QAccessibleActionInterface::toggleAction());
            break;
        }
        }
        QTRY_COMPARE(h.Boxes(), QStringLiteral("0100")); // a mnemonic's click is animated
        QCOMPARE(Stored(h, RowFonts[0]), QStringLiteral("0100"));
        QCOMPARE(h.Form.UndoStack()->count(), 1);
        QVERIFY(h.Form.Projection().Memory.Bytes < before);
        h.ClickRow(1);
        h.ClickRow(0);
        QCOMPARE(h.Boxes(), QStringLiteral("0100"));
        h.Form.UndoStack()->undo();
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QCOMPARE(Stored(h, RowFonts[0]), QStringLiteral("1100"));
        QCOMPARE(h.Form.Projection().Memory.Bytes, before);
    }

    // A big font no entry uses keeps no glyph, but its choice is saved like any other: its boxes show
    // its groups, and a toggle (here by its mnemonic) is an undo step that changes them.
    void unusedBigFontShowsItsChoice()
    {
        TTempDir dir;
        qx::test::TImageBuilder b;
        b.UniformFont(1, "Used", 2, 0).UniformFont(2, "Idle", 12, 512);
        const auto qx = qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(512 + 256 * 12), "idle");
        TFormHarness h;
        h.Import(qx);
        QCOMPARE(h.List()->count(), 1);
        QVERIFY(!h.Form.State().FontUsed[2]);
        h.ClickRow(0);
        QCOMPARE(h.Boxes(), Stored(h, 2));
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        QTest::keyClick(&h.Form, Qt::Key_U, Qt::AltModifier);
        QTRY_COMPARE(Stored(h, 2), QStringLiteral("1000"));
        QCOMPARE(h.Boxes(), QStringLiteral("1000"));
        QCOMPARE(h.Form.UndoStack()->count(), 1);
        QVERIFY(h.Form.isWindowModified());
    }

    // Moving the selection with the arrow keys shows the newly selected font's options, and a toggle
    // after that goes to that font.
    void arrowKeysFollowTheSelection()
    {
        TFormHarness h;
        h.Import(qx_);
        h.ClickRow(1);
        h.ClickBox("IncLoCCheck");
        h.ClickBox("IncSpecCCheck");
        QCOMPARE(Stored(h, RowFonts[1]), QStringLiteral("1111"));

        h.List()->setFocus();
        QTest::keyClick(h.List(), Qt::Key_Down);
        QCOMPARE(h.List()->currentRow(), 2);
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
        h.ClickBox("IncUpCCheck");
        QCOMPARE(Stored(h, RowFonts[2]), QStringLiteral("1000"));
        QCOMPARE(Stored(h, RowFonts[1]), QStringLiteral("1111"));

        h.List()->setFocus();
        QTest::keyClick(h.List(), Qt::Key_Up);
        QCOMPARE(h.List()->currentRow(), 1);
        QCOMPARE(h.Boxes(), QStringLiteral("1111"));
        QTest::keyClick(h.List(), Qt::Key_End);
        QCOMPARE(h.List()->currentRow(), 3);
        QCOMPARE(h.Boxes(), QStringLiteral("1100"));
    }

    // With no row selected the handlers neither show nor store anything.
    void noRowSelected()
    {
        TFormHarness h;
        h.Import(qx_);
        h.List()->clearSelection();
        QVERIFY(h.List()->selectedItems().isEmpty());
        h.Box("IncLoCCheck")->setChecked(true);
        h.Form.BigFontsListClick();
        h.Form.BigFontSetsGroupClick(2);
        QVERIFY(h.BoxesEnabled(false));
        QCOMPARE(h.Boxes(), QStringLiteral("1110")); // the first font's defaults, as shown, and the tick
        for (const int font : RowFonts)
            QCOMPARE(Stored(h, font), QStringLiteral("1100"));
    }

    // Options belong to the font, not to the row: a re-import keeps them, and a font that is no longer
    // big is not offered.
    void optionsSurviveAReimport()
    {
        TFormHarness h;
        h.Import(qx_);
        h.ClickRow(3);
        h.ClickBox("IncSpecCCheck");
        h.Import(qx_);
        QCOMPARE(h.List()->currentRow(), 0);
        h.ClickRow(3);
        QCOMPARE(h.Boxes(), QStringLiteral("1101"));
    }
};

std::unique_ptr<QObject> MakeOptionsTest() { return std::make_unique<TOptionsTest>(); }

} // namespace qx::ui::test

#include "OptionsTest.moc"
