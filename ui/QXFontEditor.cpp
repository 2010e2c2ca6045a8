#include "QXFontEditor.h"

#include "CharactersView.h"
#include "ChoiceCommands.h"
#include "Dialogs.h"
#include "FontSizesView.h"
#include "Gauge.h"
#include "GlyphRead.h"
#include "InputGuards.h"
#include "LostRowsRead.h"
#include "MessageBar.h"
#include "Settings.h"
#include "Version.h"
#include "editor/ChoiceTexts.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Fit.h"
#include "generate/Generate.h"
#include "job/JobFile.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QScreen>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QStyle>
#include <QStyleFactory>
#include <QUndoStack>

#include <algorithm>
#include <array>
#include <exception>
#include <filesystem>
#include <utility>

namespace qx::ui {

namespace {

const QString StatusIdle = QStringLiteral("...");
const QString StatusReady = QStringLiteral("Ready");

std::filesystem::path ToPath(const QString& file)
{
#ifdef _WIN32
    return std::filesystem::path(file.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(file).toStdString());
#endif
}

} // namespace

void SetUpApplication(QApplication& app)
{
    // One style on every Linux desktop: the layout's described places are measured in it. Windows users
    // get Windows' own look.
#ifdef Q_OS_WIN
    const QString styleName = QStringLiteral("windowsvista");
#else
    const QString styleName = QStringLiteral("Fusion");
#endif
    if (QStyle* style = QStyleFactory::create(styleName))
        app.setStyle(style);
    // Where the settings go (~/.config/qxfonteditor/QX Font Editor.conf on Linux) and the window's class.
    app.setOrganizationName(QStringLiteral("qxfonteditor"));
    app.setOrganizationDomain(QStringLiteral("qxfonteditor.org"));
    app.setApplicationName(QStringLiteral("QX Font Editor"));
    app.setApplicationVersion(QString::fromLatin1(QxVersion));
    app.setDesktopFileName(QString::fromLatin1(QxAppId));
}

QString DroppedQxFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString file = url.toLocalFile();
    if (file.endsWith(QStringLiteral(".qxjob"), Qt::CaseInsensitive)) // the job beside its job file
        return QFile::decodeName(QxFileNameForJob(ToPath(file)).string().c_str());
    return file.endsWith(QStringLiteral(".qx"), Qt::CaseInsensitive) ? file : QString();
}

TQXFontForm::TQXFontForm(std::shared_ptr<TDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), Dialogs(dialogs ? std::move(dialogs) : std::make_shared<TQtDialogs>())
{
    setObjectName(QStringLiteral("QXFontForm"));
    CreateControls();
    CreateRunControls();
    ConnectEvents();
    FormCreate();
    ReadSettings();
}

TQXFontForm::~TQXFontForm() = default;

void TQXFontForm::ConnectEvents()
{
    connect(ImportFile, &QAction::triggered, this, &TQXFontForm::ImportFileClick);
    connect(SaveChoices, &QAction::triggered, this, &TQXFontForm::SaveChoicesClick);
    connect(ExitApp, &QAction::triggered, this, &QWidget::close);
    connect(AboutApp, &QAction::triggered, this, &TQXFontForm::AboutClick);
    connect(ShowFontSizes, &QAction::triggered, this, &TQXFontForm::ShowFontSizesClick);
    connect(ShowCharacters, &QAction::triggered, this, &TQXFontForm::ShowCharactersClick);
    connect(CharactersView, &TCharactersView::ToggleCodes, this, &TQXFontForm::ToggleCodesClick);
    connect(CharactersView, &TCharactersView::ResetToGroups, this, &TQXFontForm::ResetToGroupsClick);
    connect(CharactersView, &TCharactersView::GlyphWanted, this, &TQXFontForm::ReadGlyphClick);
    connect(CharactersView, &TCharactersView::GridGlyphsWanted, this, &TQXFontForm::ReadGridGlyphsClick);
    // The main window's keys work in the Characters view too (Ctrl+G, Ctrl+S, Ctrl+Z, ...).
    CharactersView->addActions({ImportFile, SaveChoices, GenerateAction, ExitApp, UndoAction, RedoAction, ShowFontSizes,
                                ShowCharacters, FitToMemory});
    connect(FitToMemory, &QAction::triggered, this, &TQXFontForm::FitToMemoryClick);
    connect(KeepTextChars, &QAction::triggered, this, [this] { KeepTextClick(false); });
    connect(KeepTextCharsInFont, &QAction::triggered, this, [this] { KeepTextClick(true); });
    // Every change of the selection, by mouse or by keyboard.
    // With no row selected the boxes have no font to show or store: they are disabled.
    connect(BigFontsList, &QListWidget::itemSelectionChanged, this, [this] {
        if (SelectedRow() < 0)
            SetOptionBoxesEnabled(false);
        BigFontsListClick();
    });
    // Every change of a box's state is a user's, by mouse, space bar, mnemonic or an assistive
    // technology's Toggle action (which sets the state and clicks nothing), stored once, except those the
    // window makes itself to show a font's choice.
    for (std::size_t k = 0; k < OptionBoxes.size(); ++k)
        connect(OptionBoxes[k], &QCheckBox::stateChanged, this, [this, k] {
            if (!ShowingBoxes)
                BigFontSetsGroupClick(static_cast<int>(k));
        });
    connect(GenButt, &QPushButton::clicked, this, &TQXFontForm::GenButtClick);
    connect(GenerateAction, &QAction::triggered, this, &TQXFontForm::GenButtClick);
    // The title's modified marker: the choices differ from the saved ones, as the undo stack tells.
    connect(Undo, &QUndoStack::cleanChanged, this, [this](bool clean) { setWindowModified(!clean); });
}

QString TQXFontForm::StatusText() const { return StatText->text(); }

QString TQXFontForm::ProjectionStatus() const { return ProjText->text(); }

QString TQXFontForm::MessageText() const { return Messages->Text(); }

// Works out the output for the current job and options and shows it: in the status bar, in the list
// rows' tooltips and in the Font sizes view.
void TQXFontForm::UpdateProjection()
{
    if (!EditorState.Loaded()) {
        Problems.clear();
        Projected = TProjection{};
        ProjText->clear();
        ProjText->setToolTip({});
        FontSizesView->Clear();
        UpdateCharacters();
        return;
    }
    Projected = ProjectOutput(EditorState);
    CheckJobProblems();
    const TMemoryUsage& memory = Projected.Memory;
    ProjText->setText(ProjectionText(memory));
    const QString colour = memory.Fits ? QString() : QStringLiteral("color: red");
    if (ProjText->styleSheet() != colour) // a style sheet set again is parsed again
        ProjText->setStyleSheet(colour);
    const QString figure = QString::fromStdString(MemoryFigureText(memory));
    ProjText->setToolTip(figure);
    ProjText->setAccessibleDescription(figure);
    for (int row = 0; row < BigFontsList->count(); ++row) {
        const int font = EditorState.RowFont[static_cast<std::size_t>(row)];
        if (font < 1 || font > static_cast<int>(Projected.Fonts.size()))
            continue;
        const TFontProjection& f = Projected.Fonts[static_cast<std::size_t>(font - 1)];
        const QString sizes =
            tr("Before: %1\nAfter: %2").arg(WordsAndBytes(f.WordsBefore), WordsAndBytes(f.WordsAfter));
        QListWidgetItem* item = BigFontsList->item(row);
        item->setToolTip(sizes);
        item->setData(Qt::AccessibleDescriptionRole, sizes); // for a screen reader, as for the mouse
    }
    FontSizesView->ShowProjection(Projected);
    UpdateCharacters();
}

// The Characters view shows the selected big font of the projection.
void TQXFontForm::UpdateCharacters()
{
    const int font = SelectedBigFont();
    CharactersView->ShowProjection(Projected, font, font == 0 ? QString() : FontLabel(EditorState, font), LostState,
                                   LostFault);
}

void TQXFontForm::SetStatus(const QString& text) { StatText->setText(text); }

// The gauge's figure in words, for the mouse (tooltip) and for assistive technology (description).
void TQXFontForm::SetMemoryFigure(const QString& text)
{
    MemUsedBar->setToolTip(text);
    MemUsedBar->setAccessibleDescription(text);
}

void TQXFontForm::ShowError(const QString& message) { Dialogs->ShowError(this, message); }

void TQXFontForm::SetOptionBoxesEnabled(bool enabled)
{
    for (QCheckBox* box : OptionBoxes)
        box->setEnabled(enabled);
}

int TQXFontForm::SelectedRow() const
{
    const int row = BigFontsList->currentRow();
    if (row < 0 || row >= FontCount || !BigFontsList->item(row)->isSelected())
        return -1;
    return row;
}

// The font of the selected row when it is big; 0 when no row is selected or its font is not big.
int TQXFontForm::SelectedBigFont() const
{
    const int row = SelectedRow();
    if (row < 0)
        return 0;
    const int font = EditorState.RowFont[static_cast<std::size_t>(row)];
    return font >= 1 && font <= FontCount && EditorState.BigFont[static_cast<std::size_t>(font)] ? font : 0;
}

void TQXFontForm::FormCreate()
{
    EditorState = TEditorState{};
    LastImportDir.clear();
    Problems.clear();
    SetCurrentFile({});
    ResetJobControls();
    UpdateProjection();
    FitToMemory->setEnabled(false);
    KeepTextChars->setEnabled(false);
    KeepTextCharsInFont->setEnabled(false);
    SetStatus(StatusIdle);
    UpdateGenerateEnabled();
}

void TQXFontForm::ResetJobControls()
{
    BigFontsList->clear();
    MemUsedBar->SetProgress(0);
    MemUsedBar->SetCaption({}); // "0%", as the described layout shows it before any output
    MemUsedBar->SetForeColor(Qt::black);
    // Beside the projection's figure, the gauge's "0%" says what it is: no output yet.
    SetMemoryFigure(tr("No output written yet; the projection at the right of the status bar gives the size "
                       "the choices make"));
    GenProgrBar->setValue(0);
    const QScopedValueRollback showing(ShowingBoxes, true);
    for (QCheckBox* box : OptionBoxes)
        box->setChecked(false);
    SetOptionBoxesEnabled(false);
}

void TQXFontForm::SetCurrentFile(const QString& qxFile)
{
    CurrentQxFile = qxFile;
    setWindowModified(false);
    // The job's file name first, as desktops show documents; the version only before any job. A "[*]" in
    // the name is doubled, which the title shows as it is rather than as the modified marker.
    setWindowTitle(qxFile.isEmpty()
                       ? FormCaption()
                       : tr("%1[*] \u2014 %2")
                             .arg(QFileInfo(qxFile).fileName().replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")),
                                  QCoreApplication::applicationName()));
    setWindowFilePath(qxFile);
}

void TQXFontForm::ReadSettings()
{
    const TSettings settings;
    LastImportDir = settings.LastFolder();
    if (const QByteArray geometry = settings.Geometry(QStringLiteral("main")); !geometry.isEmpty())
        restoreGeometry(geometry);
    FontSizesView->RestoreSettings(settings);
    CharactersView->RestoreSettings(settings);
    UpdateRecentFilesMenu();
}

void TQXFontForm::WriteSettings()
{
    TSettings settings;
    settings.SetGeometry(QStringLiteral("main"), saveGeometry());
    FontSizesView->SaveSettings(settings);
    CharactersView->SaveSettings(settings);
}

void TQXFontForm::ImportFileClick()
{
    if (Busy || !MaybeSave())
        return;
    const QString file =
        Dialogs->OpenQxFile(this, StartDirectory(LastImportDir, QDir::currentPath(), QDir::homePath()));
    if (file.isEmpty())
        return; // cancelled: nothing changes and nothing is shown
    ImportFrom(file);
}

bool TQXFontForm::ImportFrom(const QString& qxFile)
{
    if (Busy)
        return false;
    QString error;
    try {
        // A QX name that is no regular file (a folder named x.qx) is refused as what it is, before its font
        // data file is looked for; opening it refuses it without blocking.
        if (Fs->Kind(ToPath(qxFile)) != TFileKind::Missing)
            Fs->OpenRead(ToPath(qxFile));
        // The core changes the state only once the whole file has been read and checked.
        ImportQxFile(EditorState, ToPath(qxFile), *Fs);
    } catch (const QxError& e) {
        error = QString::fromStdString(e.Describe());
    } catch (const std::exception& e) {
        error = qxFile + QStringLiteral(": ") + QString::fromLocal8Bit(e.what());
    }
    if (!error.isEmpty()) {
        if (Fs->Kind(ToPath(qxFile)) == TFileKind::Missing)
            TSettings().RemoveRecentFile(qxFile);
        UpdateRecentFilesMenu();
        // Told once. A job shown before stays as it was, and a message box says why; with none, the
        // message bar does, and stays to say why the window is empty.
        if (!EditorState.Loaded()) {
            SetStatus(tr("Not imported"));
            Messages->ShowMessage(TMessageBar::TKind::Error, tr("Not imported: %1").arg(error));
        } else {
            ShowError(error);
        }
        return false;
    }

    LastImportDir = QFileInfo(qxFile).absolutePath();
    {
        TSettings settings;
        settings.SetLastFolder(LastImportDir);
        settings.AddRecentFile(qxFile);
    }
    UpdateRecentFilesMenu();
    SetCurrentFile(QFileInfo(qxFile).absoluteFilePath());
    Undo->clear(); // the steps of the job before
    // The glyphs of the job before.
    for (TGlyphRead* read : {PaneRead, GridRead})
        if (read)
            read->Cancel();
    PaneRead = GridRead = nullptr;
    CharactersView->ForgetGlyphs();
    ++JobNumber;
    StopLostRowsRead(); // of the job before
    LostState = TLostRowsState::NotRead;
    Messages->CloseMessage();
    ResetJobControls();
    // The list shows this file's big fonts only.
    for (const std::uint8_t font : EditorState.RowFont)
        if (font != 0)
            BigFontsList->addItem(DistinctFontLabel(EditorState, font));
    FitToMemory->setEnabled(true);
    KeepTextChars->setEnabled(true);
    KeepTextCharsInFont->setEnabled(true);
    ProblemsShown.reset(); // told once the job file's note is in the message bar
    ApplyJobFile();        // the job file's choices, then the projection
    ShowJobProblems();
    if (CharactersView->isVisible())
        StartLostRowsRead();
    // The first big font is selected, so that its boxes can be used at once.
    if (BigFontsList->count() > 0)
        BigFontsList->setCurrentRow(0, QItemSelectionModel::ClearAndSelect);
    if (!Problems.isEmpty()) {
        const QString name = QFileInfo(qxFile).fileName();
        Dialogs->ShowProblems(this,
                              Problems.size() == 1
                                  ? tr("%1 cannot be generated as it is: 1 fault.").arg(name)
                                  : tr("%1 cannot be generated as it is: %2 faults.").arg(name).arg(Problems.size()),
                              Problems.join(QLatin1Char('\n')));
    }
    return true;
}

// Every check Generate runs before it writes, as `qxfont info` runs them: Generate stays disabled while
// one fails, and the status says why.
void TQXFontForm::CheckJobProblems()
{
    Problems.clear();
    if (EditorState.Loaded())
        for (const QxError& e : FindGenerateProblems(EditorState, Projected))
            Problems << QString::fromStdString(e.Describe());
    if (!EditorState.Loaded())
        return;
    // The status says only that Generate cannot run; the fault itself, which names a file and can be long,
    // is in the message bar, where it wraps.
    if (Problems.isEmpty())
        SetStatus(StatusReady);
    else if (Problems.size() == 1)
        SetStatus(tr("Generate is not possible: 1 fault"));
    else
        SetStatus(tr("Generate is not possible: %1 faults").arg(Problems.size()));
    if (ProblemsShown && *ProblemsShown != Problems)
        ShowJobProblems();
    UpdateGenerateEnabled();
}

// The message bar tells the job's first fault (after a note it shows, such as where the choices came
// from), and closes the message of faults that are gone.
void TQXFontForm::ShowJobProblems()
{
    const auto text = [](const QStringList& problems) {
        return tr("Generate is not possible: %1%2")
            .arg(problems.constFirst())
            .arg(problems.size() > 1 ? tr(" (and %1 more)").arg(problems.size() - 1) : QString());
    };
    const QString told = ProblemsShown && !ProblemsShown->isEmpty() ? text(*ProblemsShown) : QString();
    ProblemsShown = Problems;
    if (Problems.isEmpty()) {
        if (!told.isEmpty() && Messages->Text().endsWith(told))
            Messages->CloseMessage();
        return;
    }
    QString message = text(Problems);
    if (Messages->Kind() == TMessageBar::TKind::Note && !Messages->Text().isEmpty())
        message.prepend(Messages->Text() + QLatin1Char('\n'));
    Messages->ShowMessage(TMessageBar::TKind::Error, message);
}

void TQXFontForm::UpdateGenerateEnabled()
{
    const bool can = EditorState.Loaded() && Problems.isEmpty() && !Busy;
    GenButt->setEnabled(can);
    GenerateAction->setEnabled(can);
}

void TQXFontForm::BigFontsListClick()
{
    if (SelectedRow() < 0)
        return;
    const int font = SelectedBigFont();
    if (font == 0) {
        SetOptionBoxesEnabled(false); // the boxes keep the states they show
        return;
    }
    const TFontOptions& options = EditorState.Choice[font].Groups;
    SetOptionBoxesEnabled(true);
    // A font no entry uses keeps no code in the character model: its boxes show its groups as saved.
    const bool modelled =
        font <= static_cast<int>(Projected.Fonts.size()) && Projected.Fonts[static_cast<std::size_t>(font - 1)].Used;
    const QScopedValueRollback showing(ShowingBoxes, true);
    for (std::size_t k = 0; k < OptionBoxes.size(); ++k) {
        // A group the font keeps only in part (codes kept or dropped by themselves) shows partly checked;
        // a click then keeps or drops it whole.
        const Qt::CheckState state =
            modelled ? GroupCheckState(Projected.Fonts[static_cast<std::size_t>(font - 1)], static_cast<int>(k))
                     : (Keeps(options, CharGroups[k]) ? Qt::Checked : Qt::Unchecked);
        OptionBoxes[k]->setTristate(state == Qt::PartiallyChecked);
        OptionBoxes[k]->setCheckState(state);
    }
    UpdateCharacters();
}

void TQXFontForm::BigFontSetsGroupClick(int group)
{
    const int font = SelectedBigFont();
    if (font == 0 || group < 0 || group >= GroupCount)
        return;
    TJobChoice after = EditorState.Choice;
    QCheckBox* box = OptionBoxes[static_cast<std::size_t>(group)];
    // A click keeps or drops the box's group whole: its codes kept or dropped by themselves go.
    const bool keep = box->checkState() != Qt::Unchecked;
    const TCharGroup& g = CharGroups[static_cast<std::size_t>(group)];
    SetKeeps(after[font].Groups, g, keep);
    for (int code = 0; code < CodeCount; ++code)
        if (g.Holds(code))
            after[font].Codes.Set(code, TCodeMark::None);
    // The ticks of one box of one font in a row are one step.
    ChangeChoices(BoxStepText(EditorState, font, group, keep), after, font * GroupCount + group);
}

void TQXFontForm::ChangeChoices(const QString& text, const TJobChoice& after, int mergeKey)
{
    const TJobChoice before = EditorState.Choice;
    if (before == after)
        return;
    Undo->push(new TChoicesCommand([this](const TJobChoice& c) { ShowChoices(c); }, text, before, after, mergeKey));
}

void TQXFontForm::ToggleCodesClick(int font, const QList<int>& codes)
{
    if (Busy || font < 1 || font > static_cast<int>(Projected.Fonts.size()) || codes.isEmpty())
        return;
    const TFontProjection& figures = Projected.Fonts[static_cast<std::size_t>(font - 1)];
    TJobChoice after = EditorState.Choice;
    after[font].Codes = ToggledCodes(EditorState, figures, font, codes);
    QList<int> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    const bool keep = !figures.Chars[static_cast<std::size_t>(codes.first())].Kept;
    ChangeChoices(CodesStepText(EditorState, font, sorted, keep), after);
}

void TQXFontForm::ResetToGroupsClick(int font)
{
    if (Busy || font < 1 || font > FontCount)
        return;
    TJobChoice after = EditorState.Choice;
    after[font].Codes = TCodeChoice{};
    ChangeChoices(tr("Reset %1 to groups").arg(DistinctFontLabel(EditorState, font)), after);
}

void TQXFontForm::ShowChoices(const TJobChoice& choices)
{
    // Where one font's choice changes, its row is selected, so that its boxes show the change.
    const TJobChoice before = EditorState.Choice;
    int changed = 0;
    for (int font = 1; font <= FontCount; ++font) {
        const auto f = static_cast<std::size_t>(font);
        if (before.Fonts[f].Groups != choices.Fonts[f].Groups || before.Fonts[f].Codes != choices.Fonts[f].Codes)
            changed = changed == 0 ? font : -1;
    }
    EditorState.Choice = choices;
    for (int row = 0; changed > 0 && row < BigFontsList->count(); ++row)
        if (EditorState.RowFont[static_cast<std::size_t>(row)] == changed && row != SelectedRow()) {
            const QSignalBlocker quiet(BigFontsList);
            BigFontsList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
        }
    UpdateProjection();
    BigFontsListClick(); // the selected font's boxes show its choice
}

// The glyphs are read for the bits the conversion drops once per job, when the Characters view first
// shows it, off the GUI thread; meanwhile the view says they are being read. A Generate run, which reads
// the same file, stops it: it starts again once the run is over.
void TQXFontForm::StartLostRowsRead()
{
    if (!EditorState.Loaded() || Busy || LostState != TLostRowsState::NotRead)
        return;
    LostState = TLostRowsState::Reading;
    LostFault.clear();
    LostRead = new TLostRowsRead(EditorState, JobNumber, *Fs, this);
    TLostRowsRead* read = LostRead;
    connect(read, &TLostRowsRead::Finished, this, [this, read] { LostRowsReadDone(read); });
    read->Start();
    UpdateCharacters();
}

// A read stopped ends at its next buffer of words, in the background; what it read is dropped.
void TQXFontForm::StopLostRowsRead()
{
    if (!LostRead)
        return;
    LostRead->Cancel();
    LostRead = nullptr;
    LostState = TLostRowsState::NotRead;
}

void TQXFontForm::LostRowsReadDone(TLostRowsRead* read)
{
    read->deleteLater();
    if (read == LostRead)
        LostRead = nullptr;
    // Only a whole read of the job shown counts: one stopped, or of the job before, is dropped.
    if (read->Cancelled() || read->Job() != JobNumber)
        return;
    LostState = TLostRowsState::Read;
    LostFault = read->Error();
    if (!read->ChangedFile().isEmpty())
        OfferReimport(read->ChangedFile(), tr("its glyphs were not read for the bits the conversion drops"));
    else if (!read->Error().isEmpty())
        Messages->ShowMessage(
            TMessageBar::TKind::Error,
            tr("The glyphs could not be read for the bits the conversion drops: %1").arg(read->Error()));
    else
        EditorState.LostRows = read->Lost();
    // The sizes do not change: only the character model's lost-bit figures come in.
    SetLostRows(Projected, EditorState.LostRows);
    UpdateCharacters();
}

// The glyphs are read off the GUI thread, the latest request only: one asked for before is cancelled and
// what it read dropped.
void TQXFontForm::ReadGlyphClick(int font, int code)
{
    if (PaneRead)
        PaneRead->Cancel();
    PaneRead = nullptr;
    if (!EditorState.Loaded() || font < 1 || font > FontCount || code < 0 || code >= CodeCount)
        return;
    auto* read = new TGlyphRead(EditorState, font, code, *Fs, this);
    PaneRead = read;
    connect(read, &TGlyphRead::Finished, this, [this, read] {
        read->deleteLater();
        if (read != PaneRead || read->Cancelled())
            return;
        PaneRead = nullptr;
        if (read->Error().isEmpty())
            CharactersView->ShowGlyph(read->Font(), read->Code(), read->Glyph());
        else
            CharactersView->ShowGlyphFault(read->Font(), read->Code(), read->Error());
    });
    read->Start();
}

void TQXFontForm::ReadGridGlyphsClick(int font)
{
    if (GridRead)
        GridRead->Cancel();
    GridRead = nullptr;
    if (!EditorState.Loaded() || font < 1 || font > FontCount)
        return;
    auto* read = new TGlyphRead(EditorState, font, -1, *Fs, this);
    GridRead = read;
    connect(read, &TGlyphRead::Finished, this, [this, read] {
        read->deleteLater();
        if (read != GridRead || read->Cancelled())
            return;
        GridRead = nullptr;
        if (!read->Error().isEmpty())
            Messages->ShowMessage(TMessageBar::TKind::Error,
                                  tr("The glyphs could not be read for the grid: %1").arg(read->Error()));
        CharactersView->ShowGridGlyphs(read->Font(), read->Grid());
    });
    read->Start();
}

void TQXFontForm::ShowCharactersClick()
{
    StartLostRowsRead();
    if (!CharactersView->isVisible() && !CharactersView->HasKeptGeometry()) {
        // First shown: beside the main window, on its screen, covering it only where the screen is too small.
        CharactersView->resize(CharactersView->sizeHint());
        if (const QScreen* screen = this->screen()) {
            const QSize frame = CharactersView->frameGeometry().size().expandedTo(CharactersView->size());
            CharactersView->move(PlaceBeside(frameGeometry(), frame, screen->availableGeometry()));
        }
    }
    CharactersView->show();
    CharactersView->raise();
    CharactersView->activateWindow();
}

void TQXFontForm::ShowFontSizesClick()
{
    FontSizesView->Refresh(); // its size hint is the one of the current figures
    if (!FontSizesView->isVisible() && !FontSizesView->HasKeptGeometry())
        FontSizesView->resize(FontSizesView->sizeHint());
    FontSizesView->show();
    FontSizesView->raise();
    FontSizesView->activateWindow();
}

// Ticks the boxes of every big font so that the output fits, keeping as much as the core's fit can, as
// one undo step, and says what changed; the user may change them after. A fit that cannot succeed
// changes nothing and says why.
void TQXFontForm::FitToMemoryClick()
{
    if (Busy || !EditorState.Loaded())
        return;
    const TFitResult fit = qx::FitToMemory(EditorState, TPerFont<bool>{});
    if (!fit.Fits) {
        Messages->ShowMessage(TMessageBar::TKind::Error,
                              tr("Fit to memory: nothing changed: the output does not fit even without any optional "
                                 "group; it takes at least %1.")
                                  .arg(QString::fromStdString(MemoryFigureText(fit.Projection.Memory))));
        return;
    }
    TJobChoice after = EditorState.Choice;
    for (const int font : fit.Chosen)
        after[font].Groups = fit.Options[static_cast<std::size_t>(font)];
    const QString changes = GroupChangesText(EditorState, EditorState.Choice, after);
    ChangeChoices(tr("Fit to memory"), after);
    Messages->ShowMessage(TMessageBar::TKind::Note, tr("Fit to memory: %1: %2%")
                                                        .arg(changes.isEmpty() ? tr("no change needed") : changes)
                                                        .arg(Projected.Memory.TruePercent));
}

void TQXFontForm::KeepTextClick(bool selectedFont)
{
    if (Busy || !EditorState.Loaded())
        return;
    const int font = selectedFont ? SelectedBigFont() : 0;
    if (selectedFont && font == 0) {
        Messages->ShowMessage(TMessageBar::TKind::Note,
                              tr("Keep Characters of Text in Selected Font: select a big font in the list first."));
        return;
    }
    const QString file =
        Dialogs->OpenTextFile(this, QFileInfo(QString::fromStdString(EditorState.QxFileName)).absolutePath());
    if (file.isEmpty())
        return;
    TJobChoice after;
    try {
        after = KeepOnlyText(*Fs, EditorState.Choice, EditorState.ChoiceFonts(), ToPath(file), font);
    } catch (const QxError& e) {
        Messages->ShowMessage(TMessageBar::TKind::Error, QString::fromStdString(e.Describe()));
        return;
    }
    const QString name = QFileInfo(file).fileName();
    ChangeChoices(font == 0 ? tr("Keep characters of %1").arg(name)
                            : tr("Keep characters of %1 in %2").arg(name, DistinctFontLabel(EditorState, font)),
                  after);
    // What the text asks for that a font has no glyph for.
    QStringList notes;
    for (const TFontProjection& f : Projected.Fonts)
        if (const std::string note = MissingGlyphsNote(f); !note.empty() && (font == 0 || f.Font == font))
            notes << QString::fromStdString(note);
    const QString kept =
        font == 0 ? tr("Every used font keeps the characters of %1: %2%").arg(name).arg(Projected.Memory.TruePercent)
                  : tr("%1 keeps the characters of %2: %3%")
                        .arg(DistinctFontLabel(EditorState, font), name)
                        .arg(Projected.Memory.TruePercent);
    notes.prepend(kept);
    Messages->ShowMessage(notes.size() > 1 ? TMessageBar::TKind::Warning : TMessageBar::TKind::Note,
                          notes.join(QLatin1Char('\n')));
}

void TQXFontForm::AboutClick() { Dialogs->ShowAbout(this, AboutText()); }

void TQXFontForm::closeEvent(QCloseEvent* event)
{
    // During a run the window asks, cancels the run and closes once it has stopped.
    if (!MayCloseDuringRun() || !MaybeSave()) {
        event->ignore();
        return;
    }
    WriteSettings();
    StopLostRowsRead();
    FontSizesView->close();
    CharactersView->close();
    event->accept();
}

void TQXFontForm::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange && StatBar)
        FitStatusBar();
    QMainWindow::changeEvent(event);
}

// A menu item's status tip (an Open Recent item's path) shown within the room left of the projection:
// too long, it loses its middle, so that the start of the path and the file's name both stay readable.
bool TQXFontForm::event(QEvent* event)
{
    if (event->type() != QEvent::StatusTip || StatBar == nullptr || StatText == nullptr)
        return QMainWindow::event(event);
    const QString tip = static_cast<QStatusTipEvent*>(event)->tip();
    StatBar->showMessage(StatBar->fontMetrics().elidedText(tip, Qt::ElideMiddle, StatText->width()));
    return true;
}

void TQXFontForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Busy && !DroppedQxFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQXFontForm::dropEvent(QDropEvent* event)
{
    const QString file = DroppedQxFile(event->mimeData());
    if (file.isEmpty() || Busy || !MaybeSave())
        return;
    event->acceptProposedAction();
    ImportFrom(file);
}

} // namespace qx::ui
