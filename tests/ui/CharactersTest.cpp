// View > Characters: the selected big font's codes as a 16 x 16 table on the core's character model, each
// code kept or dropped by itself from the mouse or the keyboard, as undo steps, up to the pass.
#include "CharactersView.h"
#include "FontSizesView.h"
#include "FormHarness.h"
#include "GatedFileSystem.h"
#include "LostRowsRead.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "formats/Text.h"
#include "job/JobFile.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QUndoStack>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>
#include <set>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

// The view, shown for the list's row `row`, with the keyboard in its table.
TCharactersView* OpenCharacters(TFormHarness& h, int row)
{
    h.ClickRow(row);
    QTest::keyClick(&h.Form, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
    TCharactersView* view = h.Form.Characters();
    if (!QTest::qWaitForWindowExposed(view))
        return nullptr;
    view->activateWindow();
    view->Table()->setFocus();
    return view;
}

int RowFont(const TFormHarness& h, int row) { return h.Form.State().RowFont[static_cast<std::size_t>(row)]; }

TCodeMark Mark(const TFormHarness& h, int row, int code)
{
    return h.Form.State().Choice[RowFont(h, row)].Codes.Mark(code);
}

void ClickCode(TCharactersView* view, int code)
{
    const QModelIndex at = view->Model()->IndexOf(code);
    QTest::mouseClick(view->Table()->viewport(), Qt::LeftButton, {}, view->Table()->visualRect(at).center());
}

// What the core reads of the job's glyphs for the set bits the conversion drops, and its projection then.
TEditorState ReadState(const TEditorState& state)
{
    TEditorState read = state;
    ReadLostRows(read);
    return read;
}
TPerFont<TFontLostRows> ExpectedLost(const TEditorState& state) { return ReadState(state).LostRows; }

// The machine's file system, until it refuses to open font data files, as a failing disk would.
class TRefusingFileSystem final : public qx::test::TPassThroughFileSystem {
public:
    std::atomic<bool> Refuse{false};

    std::unique_ptr<TByteInput> OpenRead(const std::filesystem::path& f) override
    {
        if (Refuse && f.extension() == ".fnt")
            ThrowIoError(std::make_error_code(std::errc::io_error), f);
        return Real().OpenRead(f);
    }
};

bool ReadsGoingOn(const TFormHarness& h) { return !h.Form.findChildren<TLostRowsRead*>().isEmpty(); }

// The contrast ratio of two colours, as accessibility guidelines define it (1:1 to 21:1).
double Contrast(const QColor& a, const QColor& b)
{
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QString Description(const TCharactersView* view, int code)
{
    return view->Model()->data(view->Model()->IndexOf(code), Qt::AccessibleDescriptionRole).toString();
}

} // namespace

class TCharactersTest : public QObject {
    Q_OBJECT

private slots:
    // A new projection of the font shown says which cells changed, and only those: a code toggled, a
    // group's codes, none for the same figures, and, as the reading of the glyphs moves on, the cells
    // whose rows are not read yet.
    void onlyTheCellsThatChangeAreSignalled()
    {
        TFontProjection font;
        font.Font = 3;
        for (std::size_t code = ' '; code < CodeCount; ++code) {
            font.Chars[code].Present = true;
            font.Chars[code].Kept = true;
            font.Chars[code].LostRows = code >= 0xC0 ? -1 : 0;
        }
        TCharactersModel model;
        model.ShowFont(font, TLostRowsState::Reading);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        const auto changedCodes = [&] {
            std::set<int> codes;
            for (const QList<QVariant>& signal : changed) {
                const auto from = signal[0].value<QModelIndex>(), to = signal[1].value<QModelIndex>();
                for (int row = from.row(); row <= to.row(); ++row)
                    for (int column = from.column(); column <= to.column(); ++column)
                        codes.insert(row * 16 + column);
            }
            changed.clear();
            return codes;
        };
        const auto codes = [](int first, int last) {
            std::set<int> all;
            for (int code = first; code <= last; ++code)
                all.insert(code);
            return all;
        };

        font.Chars['A'].Kept = false;
        model.ShowFont(font, TLostRowsState::Reading);
        QCOMPARE(changedCodes(), codes('A', 'A'));
        for (std::size_t code = 'a'; code <= 'z'; ++code)
            font.Chars[code].Kept = false;
        model.ShowFont(font, TLostRowsState::Reading);
        QCOMPARE(changedCodes(), codes('a', 'z'));
        model.ShowFont(font, TLostRowsState::Reading);
        QCOMPARE(changedCodes(), std::set<int>{});
        model.ShowFont(font, TLostRowsState::Read);
        QCOMPARE(changedCodes(), codes(0xC0, 0xFF));
        QVERIFY(model.data(model.IndexOf('a'), Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(!model.data(model.IndexOf('B'), Qt::FontRole).value<QFont>().strikeOut());
    }

    // Codes dropped from the keyboard and added with the mouse reach the pass: the outputs are qxfont's
    // with --keep naming the same codes, byte for byte, and the boxes show the two groups partly kept.
    // Save Choices writes the codes, and the next import applies them.
    void codesReachThePass()
    {
        TTempDir dir;
        const auto a = WriteSmallSample(dir, "a");
        const auto b = WriteSmallSample(dir, "b");
        TFormHarness h;
        h.Import(a);
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QCOMPARE(view->Heading(), QStringLiteral("Characters of font %1 (%2)").arg(RowFont(h, 1)).arg("Large"));
        QCOMPARE(view->Model()->rowCount(), 16);
        QCOMPARE(view->Model()->columnCount(), 16);
        const std::uint64_t before = h.Form.Projection().Memory.Bytes;

        view->Table()->setCurrentIndex(view->Model()->IndexOf('A'));
        QTest::keyClick(view->Table(), Qt::Key_Space);
        QCOMPARE(Mark(h, 1, 'A'), TCodeMark::Drop);
        ClickCode(view, 'a');
        ClickCode(view, 'b');
        QCOMPARE(Mark(h, 1, 'a'), TCodeMark::Add);
        QCOMPARE(Mark(h, 1, 'b'), TCodeMark::Add);
        QCOMPARE(h.Box("IncUpCCheck")->checkState(), Qt::PartiallyChecked);
        QCOMPARE(h.Box("IncLoCCheck")->checkState(), Qt::PartiallyChecked);
        QCOMPARE(h.Box("IncNrCheck")->checkState(), Qt::Checked);
        QVERIFY(h.Form.isWindowModified());
        QVERIFY(h.Form.Projection().Memory.Bytes != before);
        // Font sizes counts them beside the groups.
        h.Form.FontSizes()->Refresh();
        QTableWidget* sizes = h.Form.FontSizes()->Table();
        const auto kept = sizes->findItems(QStringLiteral("digits, upper; 2 added, 1 dropped"), Qt::MatchExactly);
        QCOMPARE(kept.size(), 1);
        QCOMPARE(sizes->item(kept[0]->row(), TFontSizesView::ColName)->text(), QStringLiteral("Large"));
        // The cells say what the model says.
        QVERIFY(view->Model()->data(view->Model()->IndexOf('A'), Qt::FontRole).value<QFont>().strikeOut());
        QVERIFY(!view->Model()->data(view->Model()->IndexOf('a'), Qt::FontRole).value<QFont>().strikeOut());

        h.ClickGenerate();
        QVERIFY2(h.Dialogs->Messages.isEmpty(), qPrintable(h.Dialogs->Messages.join('\n')));
        QProcess qxfont;
        qxfont.start(QStringLiteral(QXFONT_PATH),
                     {"generate", QPath(b), "--no-sync", "--keep", "Large=digits,upper,-0x41,+0x61-0x62"});
        QVERIFY(qxfont.waitForFinished(60000));
        QCOMPARE(qxfont.exitCode(), 0);
        for (const char* name : {"demo_t.fnt", "demo_t.qx"})
            QVERIFY2(qx::test::ReadFile(a.parent_path() / name) == qx::test::ReadFile(b.parent_path() / name), name);
        QCOMPARE(std::filesystem::file_size(a.parent_path() / "demo_t.fnt"), h.Form.Projection().Memory.Bytes);

        QTest::keyClick(view->Table(), Qt::Key_S, Qt::ControlModifier); // from the view's keys
        QVERIFY(!h.Form.isWindowModified());
        const TCodeChoice chosen = h.Form.State().Choice[RowFont(h, 1)].Codes;
        const TJobFile saved = ReadJobFile(RealFileSystem(), JobFileNameFor(a));
        const auto large = std::find_if(saved.Fonts.begin(), saved.Fonts.end(),
                                        [&](const TJobFont& f) { return f.Index == RowFont(h, 1); });
        QVERIFY(large != saved.Fonts.end());
        QCOMPARE(large->Spec.Codes, chosen);
        TFormHarness again;
        again.Import(a);
        QCOMPARE(again.Form.State().Choice[RowFont(h, 1)].Codes, chosen);
        QVERIFY(!again.Form.isWindowModified());
    }

    // Shift extends a range from the keyboard or the mouse; Space or the click gives every code of it the
    // opposite of the current one's state, as one undo step. Reset to groups is one step too, and a click
    // on a partly checked box keeps its group whole.
    void rangesResetAndUndo()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TCharactersView* view = OpenCharacters(h, 0);
        QVERIFY(view);
        QUndoStack* stack = h.Form.UndoStack();
        const QString font = h.List()->item(0)->text();
        view->Table()->setCurrentIndex(view->Model()->IndexOf('B'));
        QTest::keyClick(view->Table(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view->Table(), Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(view->Table(), Qt::Key_Space);
        for (const int code : {'B', 'C', 'D'})
            QCOMPARE(Mark(h, 0, code), TCodeMark::Drop);
        QCOMPARE(Mark(h, 0, 'E'), TCodeMark::None);
        QCOMPARE(stack->text(stack->index() - 1), QStringLiteral("Drop 0x42 'B' to 0x44 'D' from %1").arg(font));

        view->Table()->setCurrentIndex(view->Model()->IndexOf('x'));
        const QModelIndex z = view->Model()->IndexOf('z');
        QTest::mouseClick(view->Table()->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          view->Table()->visualRect(z).center());
        for (const int code : {'x', 'y', 'z'})
            QCOMPARE(Mark(h, 0, code), TCodeMark::Add);
        QCOMPARE(stack->count(), 2);

        QVERIFY(view->ResetButton()->isEnabled());
        QTest::mouseClick(view->ResetButton(), Qt::LeftButton);
        QVERIFY(h.Form.State().Choice[RowFont(h, 0)].Codes.Empty());
        QCOMPARE(stack->text(stack->index() - 1), QStringLiteral("Reset %1 to groups").arg(font));
        QVERIFY(!view->ResetButton()->isEnabled());
        QCOMPARE(h.Box("IncUpCCheck")->checkState(), Qt::Checked);

        QTest::keyClick(view->Table(), Qt::Key_Z, Qt::ControlModifier); // from the view's keys
        QCOMPARE(Mark(h, 0, 'y'), TCodeMark::Add);
        QCOMPARE(h.Box("IncLoCCheck")->checkState(), Qt::PartiallyChecked);
        // A click on the partly kept lower case keeps it whole; the codes added by themselves go.
        h.ClickBox("IncLoCCheck");
        QCOMPARE(h.Box("IncLoCCheck")->checkState(), Qt::Checked);
        QCOMPARE(Mark(h, 0, 'y'), TCodeMark::None);
        QVERIFY(h.Form.State().Choice[RowFont(h, 0)].Groups.IncLower);
        QCOMPARE(Mark(h, 0, 'C'), TCodeMark::Drop);

        for (int k = 0; k < 3; ++k)
            QTest::keyClick(&h.Form, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(h.Form.State().Choice[RowFont(h, 0)].Codes.Empty());
        QVERIFY(!h.Form.isWindowModified());
    }

    // A screen reader reads each cell as a table cell named by its code in hex and its character, with
    // the code's figures as its description; the arrow keys move, and control codes cannot be chosen.
    void readAsATable()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QAccessibleInterface* window = QAccessible::queryAccessibleInterface(view);
        QCOMPARE(int(window->role()), int(QAccessible::Window));
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Characters"));
        QAccessibleInterface* table = QAccessible::queryAccessibleInterface(view->Table());
        QVERIFY(table && table->tableInterface());
        QAccessibleInterface* colon = table->tableInterface()->cellAt(3, 10);
        QVERIFY(colon);
        QCOMPARE(int(colon->role()), int(QAccessible::Cell));
        QCOMPARE(colon->text(QAccessible::Name), QStringLiteral("0x3A ':'"));
        QVERIFY2(colon->text(QAccessible::Description).startsWith("0x3A ':': kept by every font; "),
                 qPrintable(colon->text(QAccessible::Description)));
        QAccessibleInterface* upperA = table->tableInterface()->cellAt(4, 1);
        QVERIFY2(upperA->text(QAccessible::Description).contains("upper case") &&
                     upperA->text(QAccessible::Description).contains("kept"),
                 qPrintable(upperA->text(QAccessible::Description)));
        QCOMPARE(table->tableInterface()->cellAt(1, 15)->text(QAccessible::Name), QStringLiteral("0x1F"));

        view->Table()->setCurrentIndex(view->Model()->IndexOf(0x3A));
        QTest::keyClick(view->Table(), Qt::Key_Down);
        QCOMPARE(TCharactersModel::CodeAt(view->Table()->currentIndex()), 0x4A);
        QTest::keyClick(view->Table(), Qt::Key_Left);
        QCOMPARE(TCharactersModel::CodeAt(view->Table()->currentIndex()), 0x49);

        const int steps = h.Form.UndoStack()->count();
        view->Table()->setCurrentIndex(view->Model()->IndexOf(0x1F));
        QTest::keyClick(view->Table(), Qt::Key_Space);
        QCOMPARE(h.Form.UndoStack()->count(), steps); // a control code is never kept
        QCOMPARE(Mark(h, 1, 0x1F), TCodeMark::None);

        // Another font selected in the main window: the view follows.
        h.ClickRow(2);
        QVERIFY(view->Heading().contains(h.List()->item(2)->text()));
    }

    // Made as narrow as it goes, the view grows taller rather than cut its notes: every label holds its
    // wrapped text whole, inside the window; made wide, it needs less height again.
    void notesNeverCut()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QTRY_VERIFY(!view->LostNote().startsWith("Reading"));
        const auto whole = [view](int width) {
            view->resize(width, 1);
            QApplication::processEvents();
            for (const QLabel* label : view->findChildren<QLabel*>()) {
                const QRect text =
                    label->fontMetrics().boundingRect(label->contentsRect().adjusted(0, 0, 0, 100000),
                                                      Qt::TextWordWrap | Qt::TextShowMnemonic, label->text());
                if (label->height() < text.height() || !view->rect().contains(label->geometry()))
                    return false;
            }
            return true;
        };
        QTRY_VERIFY(whole(1));
        const int narrow = view->height();
        QTRY_VERIFY(whole(view->sizeHint().width() * 2));
        QVERIFY2(view->minimumHeight() < narrow, qPrintable(QString::number(view->minimumHeight())));
    }

    // The glyphs are read for the set bits the conversion drops off the GUI thread: the view opens at
    // once and says they are being read while the window answers; then it shows the core's figures. A
    // Generate run stops the read, and it reads again once the run is over.
    void lostBitsReadInTheBackground()
    {
        TTempDir dir;
        TGatedFileSystem gated; // outlives the window, whose reads go through it
        TFormHarness h;
        h.Form.SetFileSystem(gated);
        h.Import(WriteSmallSample(dir));
        gated.Shut();
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QTRY_VERIFY(gated.Held());
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::Reading);
        QCOMPARE(view->LostNote(), QStringLiteral("Reading the glyphs for set bits the conversion drops..."));
        QVERIFY2(Description(view, 'A').endsWith("; its rows are being read for set bits the conversion drops"),
                 qPrintable(Description(view, 'A')));
        // The window answers meanwhile: a box ticked, a code toggled.
        h.ClickBox("IncLoCCheck");
        QVERIFY(h.Box("IncLoCCheck")->isChecked());
        ClickCode(view, 'B');
        QCOMPARE(Mark(h, 1, 'B'), TCodeMark::Drop);
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::Reading);

        gated.Open();
        QTRY_COMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
        const TProjection expected = ProjectOutput(ReadState(h.Form.State()));
        const TFontProjection& font = expected.Fonts[static_cast<std::size_t>(RowFont(h, 1) - 1)];
        QVERIFY(font.LostKnown && font.LostRows > 0); // the sample's large font loses bits
        QCOMPARE(view->LostNote(), QString::fromStdString(LostBitsNote(font)));
        const TFontProjection& shown = h.Form.Projection().Fonts[static_cast<std::size_t>(RowFont(h, 1) - 1)];
        QCOMPARE(shown.LostRows, font.LostRows);
        for (int code = 0; code < CodeCount; ++code) {
            const TCodeFigures& c = font.Chars[static_cast<std::size_t>(code)];
            QCOMPARE(shown.Chars[static_cast<std::size_t>(code)].LostRows, c.LostRows);
            const bool amber = view->Model()->data(view->Model()->IndexOf(code), Qt::BackgroundRole) ==
                               QVariant(QColor(0xff, 0xd8, 0x8c));
            QCOMPARE(amber, c.Kept && c.LostRows > 0);
            QCOMPARE(Description(view, code).contains("conversion drops"), c.LostRows > 0);
        }

        // Another job, then Generate while its glyphs are being read.
        gated.Shut();
        h.Import(WriteSmallSample(dir, "other"));
        QTRY_VERIFY(gated.Held());
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::Reading);
        QTest::mouseClick(h.GenButt(), Qt::LeftButton);
        QVERIFY(h.Form.Generating());
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::NotRead);
        QCOMPARE(view->LostNote(),
                 QStringLiteral("The glyphs are read for set bits the conversion drops once Generate is over."));
        gated.Open();
        QVERIFY(h.WaitForRun());
        QTRY_COMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
        QVERIFY(h.Form.State().LostRows == ExpectedLost(h.Form.State()));
    }

    // A read of the job before that ends after an import is dropped: the new job's glyphs count as not
    // read until the view reads them.
    void staleReadDropped()
    {
        TTempDir dir;
        const auto a = WriteSmallSample(dir, "a");
        const auto b = qx::WriteSampleJob(dir.Path() / "b"); // glyphs twice as tall as the small one's
        TGatedFileSystem gated;
        TFormHarness h;
        h.Form.SetFileSystem(gated);
        h.Import(a);
        const TPerFont<TFontLostRows> lostOfA = ExpectedLost(h.Form.State());
        gated.Shut();
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QTRY_VERIFY(gated.Held());
        view->close();
        h.Import(b); // the view is closed: nothing reads b yet
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::NotRead);
        gated.Open();
        QTRY_VERIFY(!ReadsGoingOn(h));
        QCoreApplication::processEvents();
        QCOMPARE(h.Form.LostRowsState(), TLostRowsState::NotRead);
        QVERIFY(h.Form.State().LostRows == TPerFont<TFontLostRows>{});
        for (const TFontProjection& f : h.Form.Projection().Fonts)
            QVERIFY(!f.Big || !f.Used || !f.LostKnown);
        QVERIFY(h.Dialogs->Messages.isEmpty());

        h.Form.ShowCharactersClick(); // View > Characters again
        QTRY_COMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
        const TPerFont<TFontLostRows> lostOfB = ExpectedLost(h.Form.State());
        QVERIFY(lostOfB != lostOfA); // the two jobs' figures tell them apart
        QVERIFY(h.Form.State().LostRows == lostOfB);
    }

    // A read that cannot reach a kept glyph says why under the table: the file and the fault, whether the
    // file ends before the glyph or the read fails as a whole.
    void aReadThatFailsSaysWhy()
    {
        for (const bool refused : {false, true}) {
            qInfo(refused ? "the read refused" : "the file ends within the font");
            TTempDir dir;
            TRefusingFileSystem fs;
            TFormHarness h;
            h.Form.SetFileSystem(fs);
            const auto qx = WriteSmallSample(dir);
            h.Import(qx);
            const int font = RowFont(h, 1);
            const std::string fnt = h.Form.State().FntFileName;
            std::string why = EscapeControls(fnt) + ": Input/output error";
            if (refused) {
                fs.Refuse = true;
            } else { // cut at the font's 'A', and imported again
                const std::int32_t cut = h.Form.State().QxImage.GlyphOffset(font, 'A');
                std::filesystem::resize_file(fnt, static_cast<std::uintmax_t>(cut) * 4);
                h.Import(qx);
                why = EscapeControls(fnt) + ": Read beyond end of file: font " + std::to_string(font) +
                      " (Large) ends at word " + std::to_string(h.Form.State().QxImage.GlyphOffset(font, 256)) +
                      ", the file holds " + std::to_string(cut) + " words";
            }
            TCharactersView* view = OpenCharacters(h, 1);
            QVERIFY(view);
            QTRY_COMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
            QCOMPARE(
                view->LostNote().split(QLatin1Char('\n')).last(), // after what the glyphs read lose
                QString::fromStdString("Some kept glyphs could not be read for set bits the conversion drops: " + why));
        }
    }

    // A read of a font data file that is not the one imported, before the read or while it goes on,
    // applies no figures: the window says the job changed on disk and offers to import it again; Re-import
    // reads the job as it is now.
    void aReadOfAChangedJobAppliesNothing()
    {
        struct TCase {
            const char* What;
            bool WhileRead; // replaced while the read is held at the gate, else before it starts
            bool Reimport;  // the answer to the offer
        };
        for (const TCase c :
             {TCase{"replaced before the read", false, false}, TCase{"replaced while it is read", true, true}}) {
#ifdef _WIN32
            // The read holds the file open without sharing it for writing or deleting: Windows lets no
            // other program replace it meanwhile.
            if (c.WhileRead) {
                qInfo("skipped on Windows: %s (Windows lets no file open for reading be replaced)", c.What);
                continue;
            }
#endif
            qInfo("%s", c.What);
            TTempDir dir;
            TGatedFileSystem gated;
            TFormHarness h;
            h.Form.SetFileSystem(gated);
            const auto qx = WriteSmallSample(dir);
            h.Import(qx);
            // The same bytes in another file put in its place: the file is not the one imported.
            const auto fnt = qx.parent_path() / "demo.fnt";
            const auto replace = [&] {
                std::filesystem::copy_file(fnt, dir.Path() / "copy.fnt");
                std::filesystem::rename(dir.Path() / "copy.fnt", fnt);
            };
            if (c.WhileRead)
                gated.Shut();
            else
                replace();
            h.Dialogs->ReimportAnswers << c.Reimport;
            TCharactersView* view = OpenCharacters(h, 1);
            QVERIFY(view);
            if (c.WhileRead) {
                QTRY_VERIFY(gated.Held());
                replace();
                gated.Open();
            }
            QTRY_COMPARE(h.Dialogs->ReimportQuestions.size(), 1);
            QCOMPARE(h.Dialogs->ReimportQuestions[0],
                     QStringLiteral("demo.fnt changed on disk since it was imported."));
            QVERIFY(h.Dialogs->Messages.isEmpty());
            if (!c.Reimport) {
                QCOMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
                QCOMPARE(h.Form.StatusText(), QStringLiteral("demo.fnt changed on disk"));
                QCOMPARE(h.Form.MessageText(),
                         QStringLiteral("demo.fnt changed on disk: its glyphs were not read for the bits the "
                                        "conversion drops"));
                QVERIFY(h.Form.State().LostRows == TPerFont<TFontLostRows>{});
                for (const TFontProjection& f : h.Form.Projection().Fonts)
                    QVERIFY(!f.Big || !f.Used || !f.LostKnown);
                continue;
            }
            QTRY_COMPARE(h.Form.LostRowsState(), TLostRowsState::Read);
            QVERIFY(h.Form.State().LostRows == ExpectedLost(h.Form.State()));
            QVERIFY(h.Form.State().LostRows != TPerFont<TFontLostRows>{});
            QCOMPARE(h.Dialogs->ReimportQuestions.size(), 1);
        }
    }

    // First shown, the view goes beside the main window: right of it where there is room, else left,
    // else the side with more room; never off the screen.
    void placedBesideTheMainWindow_data()
    {
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("expected");
        const QSize view(500, 600);
        QTest::newRow("room on the right") << QRect(100, 50, 600, 500) << view << QPoint(708, 50);
        QTest::newRow("room on the left") << QRect(700, 50, 500, 500) << view << QPoint(192, 50);
        QTest::newRow("no room: the wider side") << QRect(200, 50, 800, 500) << view << QPoint(780, 50);
        QTest::newRow("low on the screen") << QRect(100, 400, 600, 380) << view << QPoint(708, 200);
        QTest::newRow("larger than the screen") << QRect(0, 0, 600, 500) << QSize(1400, 900) << QPoint(0, 0);
    }

    void placedBesideTheMainWindow()
    {
        QFETCH(QRect, main);
        QFETCH(QSize, size);
        QFETCH(QPoint, expected);
        QCOMPARE(PlaceBeside(main, size, QRect(0, 0, 1280, 800)), expected);
    }

    // The faults found using the view as its users would: the main window's keys work in it; typing a
    // character or 0x.. goes to its code; Ctrl+C copies the selected codes as --keep takes them; a dropped
    // code of the class every font keeps is not said to be kept; absent codes stay readable; codes chosen
    // by themselves and codes that lose bits are told by more than a colour.
    void usedAsUsersWould()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        QTRY_VERIFY(!view->LostNote().startsWith("Reading"));
        TCharactersTable* table = view->Table();

        QVERIFY(!h.Form.FontSizes()->isVisible());
        QTest::keyClick(table, Qt::Key_F, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(h.Form.FontSizes()->isVisible());
        h.Form.FontSizes()->close();
        view->activateWindow();
        table->setFocus();

        QCOMPARE(TypedCode(QStringLiteral("A")), 'A');
        QCOMPARE(TypedCode(QStringLiteral("0x7f")), 0x7F);
        QCOMPARE(TypedCode(QStringLiteral("0x100")), -1);
        QCOMPARE(TypedCode(QStringLiteral("Ā")), -1);
        QTest::keyClicks(table, QStringLiteral("0x5A"));
        QCOMPARE(TCharactersModel::CodeAt(table->currentIndex()), 0x5A);
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QTest::keyClicks(table, QStringLiteral("b"));
        QCOMPARE(TCharactersModel::CodeAt(table->currentIndex()), 'b');
        QTest::qWait(QApplication::keyboardInputInterval() + 100);
        QKeyEvent eacute(QEvent::KeyPress, Qt::Key_Eacute, Qt::NoModifier, QStringLiteral("é"));
        QApplication::sendEvent(table, &eacute);
        QCOMPARE(TCharactersModel::CodeAt(table->currentIndex()), 0xE9);

        table->setCurrentIndex(view->Model()->IndexOf('A'));
        QTest::keyClick(table, Qt::Key_Right, Qt::ShiftModifier);
        QTest::keyClick(table, Qt::Key_Right, Qt::ShiftModifier);
        QCOMPARE(table->SelectedCodesText(), QStringLiteral("0x41-0x43"));
        QApplication::clipboard()->clear();
        QTest::keyClick(table, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("0x41-0x43"));

        // '!' is of the class every font keeps; dropped by itself, it is not "kept by every font".
        table->setCurrentIndex(view->Model()->IndexOf('!'));
        QTest::keyClick(table, Qt::Key_Space);
        QCOMPARE(Mark(h, 1, '!'), TCodeMark::Drop);
        QVERIFY2(Description(view, '!').startsWith(QStringLiteral("0x21 '!': kept by every font by default; ")) &&
                     Description(view, '!').contains(QStringLiteral("dropped by itself")),
                 qPrintable(Description(view, '!')));
        const QFont marked = view->Model()->data(view->Model()->IndexOf('!'), Qt::FontRole).value<QFont>();
        QVERIFY(marked.bold() && marked.underline());
        const QFont plain = view->Model()->data(view->Model()->IndexOf('"'), Qt::FontRole).value<QFont>();
        QVERIFY(!plain.bold() && !plain.underline());

        // An absent code's text against white and against the grey of a dropped code.
        const TFontProjection& font = view->Model()->FontShown();
        int absent = -1;
        for (int code = 32; code < CodeCount && absent < 0; ++code)
            if (!font.Chars[static_cast<std::size_t>(code)].Present)
                absent = code;
        QVERIFY(absent >= 0);
        const QColor text = view->Model()->data(view->Model()->IndexOf(absent), Qt::ForegroundRole).value<QColor>();
        QVERIFY2(Contrast(text, Qt::white) >= 4.5, qPrintable(QString::number(Contrast(text, Qt::white))));
        QVERIFY2(Contrast(text, QColor(0xdc, 0xdc, 0xdc)) >= 4.5,
                 qPrintable(QString::number(Contrast(text, QColor(0xdc, 0xdc, 0xdc)))));

        // A kept code whose rows lose set bits has a dark corner; one that loses none has not.
        int losing = -1, whole = -1;
        for (int code = 32; code < CodeCount; ++code) {
            const TCodeFigures& c = font.Chars[static_cast<std::size_t>(code)];
            if (c.Kept && c.LostRows > 0 && losing < 0)
                losing = code;
            if (!(c.Kept && c.LostRows > 0) && c.Mark == TCodeMark::None && whole < 0)
                whole = code;
        }
        if (losing < 0)
            QSKIP("the sample's font loses no bits");
        table->clearSelection();
        table->setCurrentIndex(view->Model()->IndexOf(0x10));
        const QImage grid = table->viewport()->grab().toImage();
        const auto corner = [&](int code) {
            const QRect cell = table->visualRect(view->Model()->IndexOf(code));
            const qreal scale = grid.devicePixelRatio();
            return QColor(
                grid.pixel(static_cast<int>((cell.right() - 2) * scale), static_cast<int>((cell.top() + 2) * scale)));
        };
        QVERIFY(corner(losing).lightness() < 100);
        QVERIFY(corner(whole).lightness() > 150);
    }

    // At a scale of 1.5 on a 1280 x 800 screen (853 x 533 pixels, less the title bar), the whole view,
    // its last row of codes too, fits.
    void lastRowShowsOnASmallScreen()
    {
        TTempDir dir;
        TFormHarness h;
        h.Import(WriteSmallSample(dir));
        TCharactersView* view = OpenCharacters(h, 1);
        QVERIFY(view);
        const QSize room(1280 * 2 / 3, 800 * 2 / 3 - 40);
        const QSize minimum = view->minimumSizeHint().expandedTo(view->minimumSize());
        QVERIFY2(minimum.width() <= room.width() && minimum.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2").arg(minimum.width()).arg(minimum.height())));
        view->resize(room);
        QApplication::processEvents();
        const QRect last = view->Table()->visualRect(view->Model()->IndexOf(0xFF));
        QVERIFY2(view->Table()->viewport()->rect().contains(last),
                 qPrintable(QStringLiteral("%1 in %2").arg(last.bottom()).arg(view->Table()->viewport()->height())));
    }
};

std::unique_ptr<QObject> MakeCharactersTest() { return std::make_unique<TCharactersTest>(); }

} // namespace qx::ui::test

#include "CharactersTest.moc"
