// The job file in the window: applied at import, File > Save Choices, the modified marker, and the question
// before unsaved choices are lost.
#include "job/JobFile.h"
#include "CharactersView.h"
#include "FormHarness.h"
#include "MessageBar.h"
#include "editor/Import.h"
#include "generate/Fit.h"

#include <QAction>
#include <QStatusBar>
#include <QUndoStack>

#include <memory>

namespace qx::ui::test {

using qx::test::TTempDir;

namespace {

// The sample's first big font, in the list's first row.
constexpr int FirstBigFont = 8;

QString JobStatus(TFormHarness& h) { return h.Form.MessageText(); }

const TFontOptions& Options(const TFormHarness& h, int font) { return h.Form.State().Choice[font].Groups; }

// Unchecks "Include digits" of the first big font, as a user does.
void ToggleDigits(TFormHarness& h)
{
    h.ClickRow(0);
    h.ClickBox("IncNrCheck");
}

} // namespace

class TJobFileTest : public QObject {
    Q_OBJECT

private slots:
    // Change, save with Ctrl+S, change back and forth: the marker follows the difference from the file.
    void saveClearsTheModifiedMarker()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto job = JobFileNameFor(qx);
        TFormHarness h;
        QVERIFY(!h.Control<QAction>("SaveChoices")->isEnabled());
        h.Import(qx);
        QVERIFY(h.Control<QAction>("SaveChoices")->isEnabled());
        QVERIFY(!h.Form.isWindowModified());

        ToggleDigits(h);
        QVERIFY(h.Form.isWindowModified());
        h.ClickBox("IncNrCheck");
        QVERIFY2(!h.Form.isWindowModified(), "back to the defaults: nothing to save");
        h.ClickBox("IncNrCheck");
        QVERIFY(h.Form.isWindowModified());

        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QVERIFY(std::filesystem::exists(job));
        QVERIFY(!h.Form.isWindowModified());
        QCOMPARE(JobStatus(h), QStringLiteral("Choices saved to demo.qxjob"));
        const TJobFile saved = ReadJobFile(RealFileSystem(), job);
        QCOMPARE(saved, JobFromState(h.Form.State()));
        QVERIFY(h.Dialogs->Messages.isEmpty());

        h.ClickBox("IncNrCheck");
        QVERIFY2(h.Form.isWindowModified(), "the defaults now differ from the file");
    }

    // Importing another job or closing with unsaved choices asks; Cancel keeps everything, Discard goes
    // on, Save writes first.
    void unsavedChoicesAreAskedAbout()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir, "a");
        const auto other = WriteSmallSample(dir, "b");
        TFormHarness h;
        h.Import(qx);
        h.Form.close(); // nothing to save: no question
        QVERIFY(h.Dialogs->SaveQuestions.isEmpty());
        h.Form.show();

        ToggleDigits(h);
        h.Dialogs->SaveAnswers << TSaveAnswer::Cancel;
        h.Import(other);
        QCOMPARE(h.Dialogs->SaveQuestions.size(), 1);
        QVERIFY(h.Dialogs->SaveQuestions[0].contains(QStringLiteral("demo.qxjob")));
        QCOMPARE(QPath(h.Form.State().QxFileName), QPath(qx)); // Cancel: still the first job
        QVERIFY(h.Form.isWindowModified());
        h.Dialogs->Answers.clear(); // the open dialog was never shown

        h.Dialogs->SaveAnswers << TSaveAnswer::Cancel;
        QVERIFY2(!h.Form.close(), "Cancel keeps the window open");
        QVERIFY(h.Form.isVisible());

        h.Dialogs->SaveAnswers << TSaveAnswer::Save;
        QVERIFY(h.Form.close());
        QVERIFY(std::filesystem::exists(JobFileNameFor(qx)));
        QCOMPARE(ReadJobFile(RealFileSystem(), JobFileNameFor(qx)).Fonts[0].Spec.Groups,
                 (TFontOptions{false, true, false, false}));
        h.Form.show();

        ToggleDigits(h);
        h.Dialogs->SaveAnswers << TSaveAnswer::Discard;
        const auto before = qx::test::ReadFile(JobFileNameFor(qx));
        h.Import(other);
        QCOMPARE(QPath(h.Form.State().QxFileName), QPath(other));
        QVERIFY2(qx::test::ReadFile(JobFileNameFor(qx)) == before, "Discard writes nothing");
        QCOMPARE(h.Dialogs->SaveQuestions.size(), 4);
    }

    // A job with a job file gets its choices; one without gets the previous job's, and the status says so.
    void importAppliesTheJobFileOrSaysWhatCarriedOver()
    {
        TTempDir dir;
        const auto a = WriteSmallSample(dir, "a");
        const auto b = WriteSmallSample(dir, "b");
        TEditorState state;
        ImportQxFile(state, a);
        state.Choice[FirstBigFont].Groups = TFontOptions::All();
        WriteJobFile(RealFileSystem(), JobFileNameFor(a), JobFromState(state), "demo.qx");

        TFormHarness h;
        h.Import(a);
        QCOMPARE(JobStatus(h), QStringLiteral("Choices from demo.qxjob"));
        QCOMPARE(Options(h, FirstBigFont), TFontOptions::All());
        QVERIFY(!h.Form.isWindowModified());
        h.ClickRow(0);
        QCOMPARE(h.Boxes(), QStringLiteral("1111"));

        h.Import(b); // no job file: font 8 keeps what it had
        // ... and the message says what was carried.
        QCOMPARE(JobStatus(h), QStringLiteral("Options carried over from the previous job by font index: Clock with "
                                              "lower case and special characters"));
        QCOMPARE(Options(h, FirstBigFont), TFontOptions::All());
        QVERIFY2(h.Form.isWindowModified(), "carried-over choices are not saved anywhere yet");
        QVERIFY(h.Dialogs->Messages.isEmpty());
    }

    // The job file's capacity is the job's: the projection, the question before writing, Fit to memory, the
    // gauge and Save Choices all use it; the next job without one is back on the usual capacity.
    void theJobFilesCapacityIsTheWindows()
    {
        TTempDir dir;
        const auto a = WriteSmallSample(dir, "a");
        const auto b = WriteSmallSample(dir, "b");
        TEditorState state;
        ImportQxFile(state, a);
        const std::uint64_t defaults = ProjectOutput(state).Memory.Bytes;
        state.Choice.Capacity = defaults - 4; // the default choices just over it
        QVERIFY(FitToMemory(state, {}).Fits);
        WriteJobFile(RealFileSystem(), JobFileNameFor(a), JobFromState(state), "demo.qx");

        TFormHarness h;
        h.Import(a);
        QCOMPARE(h.Form.Projection().Memory.Capacity, defaults - 4);
        QVERIFY(!h.Form.Projection().Memory.Fits);
        QVERIFY2(h.Form.ProjectionStatus().endsWith(QStringLiteral("(101%)")), qPrintable(h.Form.ProjectionStatus()));

        h.Dialogs->OverCapacityAnswers << TOverCapacityAnswer::FitToMemory;
        h.ClickGenerate();
        QCOMPARE(h.Dialogs->OverCapacityQuestions.size(), 1);
        QVERIFY(h.Form.Projection().Memory.Fits);
        const std::uint64_t written = std::filesystem::file_size(a.parent_path() / "demo_t.fnt");
        QVERIFY(written <= defaults - 4);
        QVERIFY2(h.Gauge()->toolTip().startsWith(QStringLiteral("Last output: %1 bytes of %2\n")
                                                     .arg(QString::fromStdString(GroupedNumber(written)),
                                                          QString::fromStdString(GroupedNumber(defaults - 4)))),
                 qPrintable(h.Gauge()->toolTip()));

        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(ReadJobFile(RealFileSystem(), JobFileNameFor(a)).Capacity, defaults - 4);

        h.Import(b);
        QCOMPARE(h.Form.Projection().Memory.Capacity, MemoryCapacity);
        QVERIFY(h.Form.Projection().Memory.Fits);
    }

    // A font named otherwise in the job file is listed; the others are applied. A faulty file is shown.
    // Both in the message bar, as errors that need no answer.
    void mismatchesAndFaultsAreShown()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        TEditorState state;
        ImportQxFile(state, qx);
        TJobFile job = JobFromState(state);
        job.Fonts[0].Name = "Renamed";
        job.Fonts[0].Spec.Groups = TFontOptions::None();
        job.Fonts[1].Spec.Groups = TFontOptions::All();
        WriteJobFile(RealFileSystem(), JobFileNameFor(qx), job, "demo.qx");

        TFormHarness h;
        h.Import(qx);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QCOMPARE(h.Form.MessageBar()->Kind(), TMessageBar::TKind::Error);
        QVERIFY2(h.Form.MessageText().contains(QStringLiteral("not \"Renamed\"")), qPrintable(h.Form.MessageText()));
        QCOMPARE(Options(h, job.Fonts[0].Index), TFontOptions{});
        QCOMPARE(Options(h, job.Fonts[1].Index), TFontOptions::All());
        QVERIFY(!h.Form.isWindowModified());

        // Nothing of a faulty file is applied, its capacity neither, and the message says so.
        const std::string faulty = "version=3\ncapacity = \"12MiB\"\n";
        qx::test::WriteFile(JobFileNameFor(qx), std::vector<std::uint8_t>(faulty.begin(), faulty.end()));
        h.Import(qx);
        QVERIFY(h.Dialogs->Messages.isEmpty());
        QVERIFY2(h.Form.MessageText().contains(QStringLiteral("demo.qxjob: line 1: version 3")),
                 qPrintable(h.Form.MessageText()));
        QCOMPARE(h.Form.Projection().Memory.Capacity, MemoryCapacity);
        QVERIFY2(h.Form.MessageText().endsWith(QStringLiteral("the default capacity (31 MiB).")),
                 qPrintable(h.Form.MessageText()));
        QCOMPARE(Options(h, job.Fonts[1].Index), TFontOptions{});
        QCOMPARE(QPath(h.Form.State().QxFileName), QPath(qx)); // the job itself is imported
    }

    // Save Choices never replaces, without asking, a job file that holds what the window does not: one it
    // could not read at the import, or one changed on disk since. The question says what would be lost;
    // "no" leaves the file as it is, "yes" writes the window's choices. A file saved by the window itself
    // is replaced without a question.
    void saveAsksBeforeLosingWhatTheFileHolds()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto jobName = JobFileNameFor(qx);
        const std::string unknownGroup = "version = 1\ncapacity = 1048576\n[[font]]\nindex = 8\nname = "
                                         "\"Large\"\nkeep = [\"digits\", \"runes\"]\n";
        qx::test::WriteFile(jobName, std::vector<std::uint8_t>(unknownGroup.begin(), unknownGroup.end()));
        TFormHarness h;
        h.Import(qx);
        ToggleDigits(h);
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(h.Dialogs->ReplaceQuestions.size(), 1);
        QVERIFY2(h.Dialogs->ReplaceQuestions[0].contains(QStringLiteral("demo.qxjob could not be read")) &&
                     h.Dialogs->ReplaceQuestions[0].contains(QStringLiteral("capacity")),
                 qPrintable(h.Dialogs->ReplaceQuestions[0]));
        QCOMPARE(qx::test::ReadFile(jobName), std::vector<std::uint8_t>(unknownGroup.begin(), unknownGroup.end()));
        QVERIFY(h.Form.isWindowModified());
        QVERIFY2(h.Form.MessageText().startsWith(QStringLiteral("Choices not saved")),
                 qPrintable(h.Form.MessageText()));

        // The user lets it go: the window's choices are written; the next save asks nothing.
        h.Dialogs->ReplaceAnswers << true;
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(h.Dialogs->ReplaceQuestions.size(), 2);
        QVERIFY(!h.Form.isWindowModified());
        QVERIFY(!ReadJobFile(RealFileSystem(), jobName).Capacity);
        h.ClickBox("IncNrCheck");
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(h.Dialogs->ReplaceQuestions.size(), 2);
        QVERIFY(!h.Form.isWindowModified());

        // Another program (qxfont --save-job, another window) writes the file meanwhile.
        TJobFile other = ReadJobFile(RealFileSystem(), jobName);
        other.Capacity = 2 * 1024 * 1024;
        other.Fonts[1].Spec.Groups = TFontOptions::All();
        WriteJobFile(RealFileSystem(), jobName, other, "demo.qx");
        const std::vector<std::uint8_t> written = qx::test::ReadFile(jobName);
        ToggleDigits(h);
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        QCOMPARE(h.Dialogs->ReplaceQuestions.size(), 3);
        const QString question = h.Dialogs->ReplaceQuestions[2];
        QVERIFY2(question.contains(QStringLiteral("changed on disk")) &&
                     question.contains(QStringLiteral("its capacity (2097152 bytes)")) &&
                     question.contains(QStringLiteral("the choice of font %1").arg(other.Fonts[1].Index)),
                 qPrintable(question));
        QVERIFY2(!question.contains(QStringLiteral("font %1 ").arg(FirstBigFont)), qPrintable(question));
        QCOMPARE(qx::test::ReadFile(jobName), written);
        QVERIFY(h.Form.isWindowModified());
    }

    // Tools > Keep Characters of Text: every used font, or the selected one, keeps only a text's characters,
    // as one undo step; the Characters view marks what the text asks for and what the font lacks; Save
    // Choices writes the text's name, relative to the job's folder, and an import reads it again.
    void keepCharactersOfATextFile()
    {
        TTempDir dir;
        const auto qx = WriteSmallSample(dir);
        const auto text = qx.parent_path() / "strings.txt";                     // in the job's folder
        qx::test::WriteFile(text, {'1', '2', ':', '3', '0', 0xC2, 0x85, '\n'}); // U+0085: no glyph in the sample
        TFormHarness h;
        h.Import(qx);
        const int steps = h.Form.UndoStack()->index();
        h.Dialogs->TextAnswers << QPath(text);
        h.Control<QAction>("KeepTextChars")->trigger();
        QCOMPARE(h.Form.UndoStack()->index(), steps + 1);
        const TJobChoice& choice = h.Form.State().Choice;
        TCodeSet codes;
        for (const int c : {0x30, 0x31, 0x32, 0x33, 0x3A, 0x85})
            codes.set(static_cast<std::size_t>(c));
        for (int i = 1; i <= FontCount; ++i) {
            if (!h.Form.State().FontUsed[i])
                continue;
            QVERIFY(choice[i].FromText);
            QCOMPARE(choice[i].TextCodes, codes);
            QCOMPARE(KeptCodes(h.Form.State().BigFont[i], choice[i]), codes);
        }
        QVERIFY2(h.Form.MessageText().contains(QStringLiteral("0x85, which the font has no glyph for")),
                 qPrintable(h.Form.MessageText()));

        // The Characters view marks the codes the text asks for, and those the font has no glyph for.
        h.ClickRow(0);
        h.Control<QAction>("ShowCharacters")->trigger();
        const TCharactersModel* model = h.Form.Characters()->Model();
        QVERIFY(model->AskedByText(':'));
        QVERIFY(!model->AskedByText('A'));
        QVERIFY(model->data(model->IndexOf(':'), Qt::FontRole).value<QFont>().italic());
        QVERIFY(model->Description(0x85).contains(QStringLiteral("no glyph for it")));

        // The selected font alone: one more step, the other fonts as they were; undone, the text again.
        const auto other = dir.Path() / "clock.txt";
        qx::test::WriteFile(other, {'0', '9'});
        h.Dialogs->TextAnswers << QPath(other);
        h.Control<QAction>("KeepTextCharsInFont")->trigger();
        const int font = h.Form.State().RowFont[0]; // the row selected above
        QVERIFY(font != 0);
        QCOMPARE(h.Form.State().Choice[font].Texts, (std::vector<TTextSource>{{other}}));
        TCodeSet both = codes;
        both.set('9');
        QCOMPARE(h.Form.State().Choice[font].TextCodes, both); // the job's text and the font's own
        QTest::keyClick(&h.Form, Qt::Key_Z, Qt::ControlModifier);
        QVERIFY(h.Form.State().Choice[font].Texts.empty());

        // A text that cannot be decoded changes nothing and says where it is wrong.
        const auto bad = dir.Path() / "bad.txt";
        qx::test::WriteFile(bad, {'a', 0xE2, 0x82, 0xAC});
        const TJobChoice before = h.Form.State().Choice;
        h.Dialogs->TextAnswers << QPath(bad);
        h.Control<QAction>("KeepTextChars")->trigger();
        QVERIFY(h.Form.State().Choice == before);
        QVERIFY2(h.Form.MessageText().contains(QStringLiteral("bad.txt:1:2:")), qPrintable(h.Form.MessageText()));

        // Saved as a name in the job's folder, read again by the next import.
        QTest::keyClick(&h.Form, Qt::Key_S, Qt::ControlModifier);
        const auto saved = qx::test::ReadFile(JobFileNameFor(qx));
        QVERIFY2(std::string(saved.begin(), saved.end()).find("text = [\"strings.txt\"]") != std::string::npos,
                 std::string(saved.begin(), saved.end()).c_str());
        qx::test::WriteFile(text, {'7'});
        TFormHarness again;
        again.Import(qx);
        for (int i = 1; i <= FontCount; ++i)
            if (again.Form.State().FontUsed[i])
                QCOMPARE(again.Form.State().Choice[i].TextCodes, TCodeSet().set('7'));
    }
};

std::unique_ptr<QObject> MakeJobFileTest() { return std::make_unique<TJobFileTest>(); }

} // namespace qx::ui::test

#include "JobFileTest.moc"
