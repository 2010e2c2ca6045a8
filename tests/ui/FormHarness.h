#pragma once

// Shared helpers of the window tests: dialogs answered by the test, access to the window's controls by
// their names, and jobs written to temporary folders.

#include "Dialogs.h"
#include "Gauge.h"
#include "QXFontEditor.h"
#include "generate/Generate.h"
#include "generate/Glyphs.h"
#include "sample/SampleJob.h"
#include "support/Fixtures.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStatusBar>
#include <QStringList>
#include <QTest>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace qx::ui::test {

// Answers the open dialog from a queue (an empty answer is a cancel) and records what was asked.
class TFakeDialogs final : public TDialogs {
public:
    QList<TOverCapacityAnswer> OverCapacityAnswers; // default: write anyway
    bool DontAskAgain = false;
    QStringList OverCapacityQuestions;
    QList<bool> ReimportAnswers; // default: no
    QStringList ReimportQuestions;
    bool CancelRunToQuit = true;
    int QuitQuestions = 0;
    QStringList OpenedFolders; // the file each Open Folder was to show
    bool FolderOpens = true;   // false: as on a desktop where no program opens folders

    TOverCapacityAnswer AskOverCapacity(QWidget*, const QString& text, bool& dontAskAgain) override
    {
        OverCapacityQuestions << text;
        dontAskAgain = DontAskAgain;
        return OverCapacityAnswers.isEmpty() ? TOverCapacityAnswer::WriteAnyway : OverCapacityAnswers.takeFirst();
    }
    bool AskReimport(QWidget*, const QString& text) override
    {
        ReimportQuestions << text;
        return !ReimportAnswers.isEmpty() && ReimportAnswers.takeFirst();
    }
    bool AskCancelRunToQuit(QWidget*) override
    {
        ++QuitQuestions;
        QuitQuestionDismissed = false;
        if (WhileAskingToQuit) {
            WhileAskingToQuit();
            if (QuitQuestionDismissed)
                return false;
        }
        return CancelRunToQuit;
    }
    void DismissQuitQuestion() override { QuitQuestionDismissed = true; }
    std::function<void()> WhileAskingToQuit; // what happens while the question is open
    bool QuitQuestionDismissed = false;
    bool OpenFolder(const QString& file) override
    {
        OpenedFolders << file;
        return FolderOpens;
    }

    QStringList Answers;
    QStringList StartDirs; // where each open dialog started
    QStringList Messages;  // every error shown
    QStringList Abouts;    // every About box shown
    QStringList Problems;  // every job-faults message shown, and its details
    QStringList ProblemDetails;
    QList<TSaveAnswer> SaveAnswers; // answers to "save the choices?", Discard when none is left
    QStringList SaveQuestions;      // every such question asked
    QList<bool> ReplaceAnswers;     // answers to "replace the job file?", no when none is left
    QStringList ReplaceQuestions;

    QString OpenQxFile(QWidget*, const QString& startDir) override
    {
        StartDirs << startDir;
        return Answers.isEmpty() ? QString() : Answers.takeFirst();
    }
    QStringList TextAnswers; // the text files the text dialog answers, none when none is left
    QStringList TextStartDirs;
    QString OpenTextFile(QWidget*, const QString& startDir) override
    {
        TextStartDirs << startDir;
        return TextAnswers.isEmpty() ? QString() : TextAnswers.takeFirst();
    }
    void ShowError(QWidget*, const QString& message) override { Messages << message; }
    void ShowProblems(QWidget*, const QString& text, const QString& details) override
    {
        Problems << text;
        ProblemDetails << details;
    }
    void ShowAbout(QWidget*, const QString& text) override { Abouts << text; }
    TSaveAnswer AskSaveChoices(QWidget*, const QString& text) override
    {
        SaveQuestions << text;
        return SaveAnswers.isEmpty() ? TSaveAnswer::Discard : SaveAnswers.takeFirst();
    }
    bool AskReplaceJobFile(QWidget*, const QString& text) override
    {
        ReplaceQuestions << text;
        return !ReplaceAnswers.isEmpty() && ReplaceAnswers.takeFirst();
    }
};

// A path as Qt spells it (on Windows from its UTF-16 name, with forward slashes).
inline QString QPath(const std::filesystem::path& p)
{
#ifdef _WIN32
    return QDir::fromNativeSeparators(QString::fromStdWString(p.wstring()));
#else
    return QString::fromStdString(p.string());
#endif
}

// A window with test dialogs, shown (off screen) so that it takes mouse and keyboard input.
class TFormHarness {
public:
    // A window as on a first start (no settings kept), or with the settings earlier windows left.
    enum ESettings { FirstStart, KeepSettings };
    explicit TFormHarness(ESettings settings = FirstStart)
        : Dialogs(std::make_shared<TFakeDialogs>()), Form((ClearSettings(settings), Dialogs))
    {
        Form.show();
        Form.activateWindow();
        Exposed = QTest::qWaitForWindowExposed(&Form);
    }

    template <typename T = QWidget>
    T* Control(const char* name)
    {
        return Form.findChild<T*>(QString::fromLatin1(name));
    }
    QListWidget* List() { return Control<QListWidget>("BigFontsList"); }
    QCheckBox* Box(const char* name) { return Control<QCheckBox>(name); }
    QPushButton* GenButt() { return Control<QPushButton>("GenButt"); }
    TGauge* Gauge() { return Control<TGauge>("MemUsedBar"); }
    QProgressBar* Progress() { return Control<QProgressBar>("GenProgrBar"); }

    // File > Import, with the dialog answering `file` (empty: cancel).
    void Import(const QString& file)
    {
        Dialogs->Answers << file;
        Form.ImportFileClick();
    }
    void Import(const std::filesystem::path& file) { Import(QPath(file)); }

    // Clicks Generate and waits until the run it starts has ended (at once when none starts).
    void ClickGenerate()
    {
        QTest::mouseClick(GenButt(), Qt::LeftButton);
        WaitForRun();
    }
    bool WaitForRun()
    {
        return QTest::qWaitFor([this] { return !Form.Generating(); }, 60000);
    }

    void ClickRow(int row)
    {
        QListWidget* list = List();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
    }
    void ClickBox(const char* name)
    {
        QCheckBox* box = Box(name);
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    }
    // The four boxes' checked states as "digits upper lower special", 1 for checked.
    QString Boxes()
    {
        QString s;
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"})
            s += Box(name)->isChecked() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }
    bool BoxesEnabled(bool enabled)
    {
        for (const char* name : {"IncNrCheck", "IncUpCCheck", "IncLoCCheck", "IncSpecCCheck"})
            if (Box(name)->isEnabled() != enabled)
                return false;
        return true;
    }

    static bool ClearSettings(ESettings settings)
    {
        if (settings == FirstStart)
            QSettings().clear();
        return true;
    }

    std::shared_ptr<TFakeDialogs> Dialogs;
    TQXFontForm Form;
    bool Exposed = false;
};

// The sample job in a fresh folder; small, so that tests run quickly.
inline std::filesystem::path WriteSmallSample(const qx::test::TTempDir& dir, const std::string& sub = "job")
{
    return qx::WriteSampleJob(dir.Path() / sub, 64 * 1024);
}

// A job of one big font (one-word rows at start column 9) whose glyph `code` alone makes the output
// exceed the target's memory. By default that is 255: without the codes 127..255 it fits easily; for a
// code the font always keeps (such as 33), nothing makes it fit.
inline std::filesystem::path WriteHugeSpecialJob(const qx::test::TTempDir& dir, int code = 255)
{
    const std::int64_t rowOut = qx::ConvertedRowWords(1, 9, 0);
    const std::int64_t rows = static_cast<std::int64_t>(MemoryCapacity / 4) / rowOut + 1;
    qx::test::TImageBuilder b;
    b.AllEntries(1, 9).Font(1, "Huge", 1, 0, [&](int c) { return c == code ? rows : 1; });
    return qx::test::WriteJob(dir, b.Build(), qx::test::CountingWords(static_cast<std::size_t>(255 + rows)), "huge");
}

} // namespace qx::ui::test
