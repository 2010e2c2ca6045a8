// Every change of the choices is an undo step: Edit > Undo and Redo restore the choices, the boxes, the
// projection and the modified marker, which is the undo stack's clean state.
#include "ChoiceCommands.h"
#include "FormHarness.h"
#include "editor/Import.h"
#include "job/JobFile.h"

#include <QAction>
#include <QUndoStack>

#include <memory>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

constexpr int FirstBigFont = 8; // the sample's first big font, in the list's first row

QAction* Action(TFormHarness& h, const char* name) { return h.Form.findChild<QAction*>(QString::fromLatin1(name)); }

void Undo(TFormHarness& h) { QTest::keyClick(&h.Form, Qt::Key_Z, Qt::ControlModifier); }
void Redo(TFormHarness& h) { QTest::keyClick(&h.Form, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

} // namespace

class TUndoTest : public QObject {
    Q_OBJECT

private slots:
    // Each kind of change: undone, the choices, projection and marker are as before; redone, as after.
    void undoRedoEveryChange_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("step"); // the Undo item's text after "&Undo "
        QTest::newRow("box") << "box"
                             << "Keep lower case in %1";
        QTest::newRow("fit") << "fit"
                             << "Fit to memory";
        QTest::newRow("job file") << "job file"
                                  << "Apply demo.qxjob";
        QTest::newRow("codes") << "codes"
                               << "Keep 0x61 'a' to 0x63 'c' in %1";
        QTest::newRow("reset") << "reset"
                               << "Reset %1 to groups";
    }

    void undoRedoEveryChange()
    {
        QFETCH(QString, change);
        QFETCH(QString, step);
        TTempDir dir;
        TFormHarness h;
        TJobChoice before;
        std::uint64_t bytesBefore = 0;
        bool modifiedBefore = false;
        if (change == "job file") {
            const auto qx = WriteSmallSample(dir);
            TEditorState state;
            ImportQxFile(state, qx);
            before = state.Choice;
            bytesBefore = ProjectOutput(state).Memory.Bytes;
            state.Choice[FirstBigFont].Groups = TFontOptions::All();
            WriteJobFile(RealFileSystem(), JobFileNameFor(qx), JobFromState(state), "demo.qx");
            h.Import(qx);
            modifiedBefore = true; // the defaults are not the file's choices
        } else {
            h.Import(change == "fit" ? WriteHugeSpecialJob(dir) : WriteSmallSample(dir));
            h.ClickRow(0);
            const int font = h.Form.State().RowFont[0];
            if (change == "fit") { // an output that does not fit, saved
                h.ClickBox("IncLoCCheck");
                h.ClickBox("IncSpecCCheck");
                h.Form.SaveChoicesClick();
            } else if (change == "reset") { // codes of its own, saved
                h.Form.ToggleCodesClick(font, {'A'});
                h.Form.SaveChoicesClick();
            }
            before = h.Form.State().Choice;
            bytesBefore = h.Form.Projection().Memory.Bytes;
            QVERIFY(!h.Form.isWindowModified());
            if (change == "fit")
                h.Form.FitToMemoryClick();
            else if (change == "codes")
                h.Form.ToggleCodesClick(font, {'a', 'b', 'c'});
            else if (change == "reset")
                h.Form.ResetToGroupsClick(font);
            else
                h.ClickBox("IncLoCCheck");
            QVERIFY(h.Form.isWindowModified());
        }
        const int stepsBefore = h.Form.UndoStack()->index() - 1;
        const TJobChoice after = h.Form.State().Choice;
        const std::uint64_t bytesAfter = h.Form.Projection().Memory.Bytes;
        const bool modifiedAfter = h.Form.isWindowModified();
        QVERIFY(!(after == before));
        QVERIFY(bytesAfter != bytesBefore);
        QCOMPARE(Action(h, "UndoAction")->text(), "&Undo " + step.arg(h.List()->item(0)->text()));

        h.ClickRow(0);
        Undo(h);
        QVERIFY(h.Form.State().Choice == before);
        QCOMPARE(h.Form.Projection().Memory.Bytes, bytesBefore);
        QCOMPARE(h.Form.isWindowModified(), modifiedBefore);
        const TFontOptions& shown = before[h.Form.State().RowFont[0]].Groups;
        if (change != "reset" && change != "codes")
            QCOMPARE(h.Boxes(), QString::number(shown.IncNumbers) + QString::number(shown.IncUpper) +
                                    QString::number(shown.IncLower) + QString::number(shown.IncSpecial));
        QCOMPARE(h.Form.UndoStack()->index(), stepsBefore);
        QCOMPARE(Action(h, "RedoAction")->text(), "&Redo " + step.arg(h.List()->item(0)->text()));

        Redo(h);
        QVERIFY(h.Form.State().Choice == after);
        QCOMPARE(h.Form.Projection().Memory.Bytes, bytesAfter);
        QCOMPARE(h.Form.isWindowModified(), modifiedAfter);
    }

    // Ticks of one box of one font follow each other as one step; one that ends where it began is none.
    void ticksOfOneBoxMerge()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        QUndoStack* stack = h.Form.UndoStack();
        QCOMPARE(stack->count(), 0);
        h.ClickRow(0);
        for (int k = 0; k < 3; ++k)
            h.ClickBox("IncLoCCheck");
        QCOMPARE(stack->count(), 1);
        QCOMPARE(stack->text(0), "Keep lower case in " + h.List()->item(0)->text());
        h.ClickBox("IncLoCCheck");
        QCOMPARE(stack->count(), 0);
        QVERIFY(!h.Form.isWindowModified());

        h.ClickBox("IncLoCCheck");
        h.ClickBox("IncNrCheck");
        h.ClickRow(1);
        h.ClickBox("IncNrCheck"); // another font's box: a step of its own
        QCOMPARE(stack->count(), 3);
        Undo(h);
        Undo(h); // the font a step changes is selected, so its boxes show what was undone
        QCOMPARE(h.List()->currentRow(), 0);
        QCOMPARE(h.Boxes(), QStringLiteral("1110"));
    }

    // A step that names '&' shows it in the Edit menu as it is, not as the mark of the next letter's key.
    void anAmpersandIsShownInTheMenu()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.ClickRow(0);
        h.Form.ToggleCodesClick(h.Form.State().RowFont[0], {'&'});
        const QString font = h.List()->item(0)->text();
        QCOMPARE(h.Form.UndoStack()->text(0), "Drop 0x26 '&' from " + font);
        QCOMPARE(Action(h, "UndoAction")->text(), "&Undo Drop 0x26 '&&' from " + font);
        Undo(h);
        QCOMPARE(Action(h, "RedoAction")->text(), "&Redo Drop 0x26 '&&' from " + font);
    }

    // Saved choices are the clean state: undoing past a save marks the job modified and asks before it
    // is lost; redoing back to it does not.
    void saveIsTheCleanState()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        h.ClickRow(0);
        h.ClickBox("IncLoCCheck");
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(!h.Form.isWindowModified());
        QVERIFY(h.Form.UndoStack()->isClean());
        Undo(h);
        QVERIFY(h.Form.isWindowModified());
        h.Dialogs->SaveAnswers << TSaveAnswer::Cancel;
        QVERIFY(!h.Form.close());
        QCOMPARE(h.Dialogs->SaveQuestions.size(), 1);
        Redo(h);
        QVERIFY(!h.Form.isWindowModified());
        h.Dialogs->SaveQuestions.clear();
        h.Import(WriteSmallSample(dir, "other"));
        QVERIFY(h.Dialogs->SaveQuestions.isEmpty());
        QCOMPARE(h.Form.UndoStack()->count(), 0); // another job: the steps of the one before are gone
    }
};

std::unique_ptr<QObject> MakeUndoTest() { return std::make_unique<TUndoTest>(); }

} // namespace qx::ui::test

#include "UndoTest.moc"
