#include "QXFontEditor.h"

#include "Dialogs.h"
#include "FontSizesView.h"
#include "Gauge.h"
#include "Version.h"
#include "editor/Import.h"
#include "formats/QxError.h"
#include "generate/Fit.h"
#include "generate/Generate.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyleFactory>
#include <QStyledItemDelegate>

#include <array>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <utility>

namespace qx::ui {

namespace {

// Client-area geometry, in pixels.
constexpr int ClientWidth = 422;
constexpr int ControlsHeight = 239; // above the status bar
constexpr int StatBarHeight = 19;
constexpr int ListItemHeight = 13;

// The controls that show a fixed text: their places and texts.
constexpr QRect Label1Rect(16, 0, 65, 13);
constexpr QRect GroupRect(208, 8, 185, 153);
constexpr QRect IncNrRect(8, 24, 121, 17);
constexpr QRect IncUpCRect(8, 48, 145, 17);
constexpr QRect IncLoCRect(8, 72, 145, 17);
constexpr QRect IncSpecCRect(8, 96, 145, 17);
constexpr QRect Label2Rect(0, 192, 69, 13);
constexpr QRect GaugeRect(72, 192, 241, 17);
constexpr QRect GenButtRect(320, 184, 75, 25);
const char* const Label1Text = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Big size fonts:");
const char* const GroupText = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Big Font Settings");
// The option boxes' labels are the character groups' own, in the order of CharGroups.
const char* const IncNrText = CharGroups[0].Label;
const char* const IncUpCText = CharGroups[1].Label;
const char* const IncLoCText = CharGroups[2].Label;
const char* const IncSpecCText = CharGroups[3].Label;
const char* const Label2Text = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Memory usage");
const char* const GenButtText = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Generate");

// The window's font: the preferred family at the largest pixel size from MaxFontPixels down at which
// every fixed text fits its control.
constexpr int MaxFontPixels = 10;
constexpr int MinFontPixels = 7;

QString Tr(const char* text) { return QCoreApplication::translate("qx::ui::TQXFontForm", text); }

// Whether every fixed text fits the room its control gives it, at `font` in `style`.
bool FixedTextsFit(const QFont& font, const QStyle& style)
{
    const QFontMetrics fm(font);
    const int boxLabelLeft =
        style.pixelMetric(QStyle::PM_IndicatorWidth) + style.pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
    const int buttonMargin = style.pixelMetric(QStyle::PM_ButtonMargin);
    const int groupTitleMargin = 16;
    const std::pair<const char*, QSize> rooms[] = {
        {Label1Text, Label1Rect.size()},
        {Label2Text, Label2Rect.size()},
        {IncNrText, IncNrRect.size() - QSize(boxLabelLeft, 0)},
        {IncUpCText, IncUpCRect.size() - QSize(boxLabelLeft, 0)},
        {IncLoCText, IncLoCRect.size() - QSize(boxLabelLeft, 0)},
        {IncSpecCText, IncSpecCRect.size() - QSize(boxLabelLeft, 0)},
        {GroupText, GroupRect.size() - QSize(groupTitleMargin, 0)},
        {GenButtText, GenButtRect.size() - QSize(2 * buttonMargin, 4)},
        {"100%", GaugeRect.size() - QSize(2, 2)},
        {"Ag", QSize(185, ListItemHeight)}, // a list row
    };
    for (const auto& [text, room] : rooms)
        if (fm.horizontalAdvance(Tr(text)) > room.width() || fm.height() > room.height())
            return false;
    return true;
}

// The pass reports every character; the window is repainted every this many.
constexpr int RepaintEvery = 64;

const QString StatusIdle = QStringLiteral("...");
const QString StatusWorking = QStringLiteral("Working...");
const QString StatusReady = QStringLiteral("Ready");

std::filesystem::path ToPath(const QString& file)
{
#ifdef _WIN32
    return std::filesystem::path(file.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(file).toStdString());
#endif
}

// List rows of one fixed height.
class TFixedHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(ListItemHeight);
        return size;
    }
};

// Drops mouse, keyboard, wheel, touch and drag input to every widget while it exists.
class TUserInputBlocker final : public QObject {
public:
    TUserInputBlocker() { QCoreApplication::instance()->installEventFilter(this); }
    ~TUserInputBlocker() override { QCoreApplication::instance()->removeEventFilter(this); }
    TUserInputBlocker(const TUserInputBlocker&) = delete;
    TUserInputBlocker& operator=(const TUserInputBlocker&) = delete;

    bool eventFilter(QObject*, QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::Shortcut:
        case QEvent::ShortcutOverride:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: return true;
        default: return false;
        }
    }
};

// The big-font list. Right after an import it has no selection; the first arrow key, Home, End or page
// key then selects the row it lands on (the first or the last), where the view alone would move from the
// row it marks as current without selecting it, or not move at all.
class TBigFontsList final : public QListWidget {
public:
    using QListWidget::QListWidget;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (selectedItems().isEmpty() && count() > 0 && event->modifiers() == Qt::NoModifier) {
            int row = -1;
            switch (event->key()) {
            case Qt::Key_Down:
            case Qt::Key_Up:
            case Qt::Key_Home:
            case Qt::Key_PageUp: row = 0; break;
            case Qt::Key_End:
            case Qt::Key_PageDown: row = count() - 1; break;
            default: break;
            }
            if (row >= 0) {
                setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
                event->accept();
                return;
            }
        }
        QListWidget::keyPressEvent(event);
    }
};

// Up and Down move the focus among `widgets` in their order on screen, from top to bottom, skipping those
// that cannot take it; at the top or the bottom the focus stays.
class TVerticalArrowKeys final : public QObject {
public:
    TVerticalArrowKeys(std::initializer_list<QWidget*> widgets, QObject* parent) : QObject(parent), Widgets(widgets)
    {
        for (QWidget* w : Widgets)
            w->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || key->modifiers() != Qt::NoModifier)
            return false;
        const int from = static_cast<QWidget*>(watched)->geometry().center().y();
        const bool down = key->key() == Qt::Key_Down;
        QWidget* best = nullptr;
        for (QWidget* w : Widgets) {
            const int y = w->geometry().center().y();
            if (!w->isEnabled() || !w->isVisible() || (down ? y <= from : y >= from))
                continue;
            if (!best || (down ? y < best->geometry().center().y() : y > best->geometry().center().y()))
                best = w;
        }
        if (best)
            best->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
        return true;
    }

private:
    QList<QWidget*> Widgets;
};

// The busy cursor over the whole application while it exists.
class TBusyCursor final {
public:
    TBusyCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

void SetUpApplication(QApplication& app)
{
    // The controls have fixed pixel positions; one style on every desktop keeps their texts inside them.
    if (QStyle* fusion = QStyleFactory::create(QStringLiteral("Fusion")))
        app.setStyle(fusion);
    app.setApplicationName(QStringLiteral("QX Font Editor"));
    app.setApplicationVersion(QString::fromLatin1(QxVersion));
    app.setDesktopFileName(QString::fromLatin1(QxAppId));
}

QFont FormFont()
{
    QFont font(QStringLiteral("Liberation Sans"));
    font.setStyleHint(QFont::SansSerif);
    for (int pixels = MaxFontPixels; pixels >= MinFontPixels; --pixels) {
        font.setPixelSize(pixels);
        if (FixedTextsFit(font, *QApplication::style()))
            break;
    }
    return font;
}

QString DroppedQxFile(const QMimeData* data)
{
    if (!data || !data->hasUrls() || data->urls().size() != 1)
        return {};
    const QUrl url = data->urls().constFirst();
    if (!url.isLocalFile())
        return {};
    const QString file = url.toLocalFile();
    return file.endsWith(QStringLiteral(".qx"), Qt::CaseInsensitive) ? file : QString();
}

TQXFontForm::TQXFontForm(std::shared_ptr<TDialogs> dialogs, QWidget* parent)
    : QMainWindow(parent), Dialogs(dialogs ? std::move(dialogs) : std::make_shared<TQtDialogs>())
{
    setObjectName(QStringLiteral("QXFontForm"));
    CreateControls();
    ConnectEvents();
    FormCreate();
}

TQXFontForm::~TQXFontForm() = default;

void TQXFontForm::CreateControls()
{
    setWindowTitle(QString::fromLatin1(FormCaption));
    setFont(FormFont());
    setAcceptDrops(true);

    MainMenu = Named(menuBar(), "MainMenu");
    FileMenu = Named(MainMenu->addMenu(tr("&File")), "FileMenu");
    FileMenu->setFont(FormFont()); // a pop-up is a window of its own and does not inherit the font
    ImportFile = Named(FileMenu->addAction(tr("&Import")), "ImportFile");
    ImportFile->setShortcut(QKeySequence::Open);
    FileMenu->addSeparator();
    ExitApp = Named(FileMenu->addAction(tr("E&xit")), "ExitApp");
    ExitApp->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    ViewMenu = Named(MainMenu->addMenu(tr("&View")), "ViewMenu");
    ViewMenu->setFont(FormFont());
    ShowFontSizes = Named(ViewMenu->addAction(tr("&Font sizes")), "ShowFontSizes");
    ShowFontSizes->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F));
    ToolsMenu = Named(MainMenu->addMenu(tr("&Tools")), "ToolsMenu");
    ToolsMenu->setFont(FormFont());
    FitToMemory = Named(ToolsMenu->addAction(tr("Fit to &memory")), "FitToMemory");
    FitToMemory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    HelpMenu = Named(MainMenu->addMenu(tr("&Help")), "HelpMenu");
    HelpMenu->setFont(FormFont());
    AboutApp = Named(HelpMenu->addAction(tr("&About")), "AboutApp");
    // F10 opens the first menu, as on other desktops.
    auto* menuKey = Named(new QShortcut(QKeySequence(Qt::Key_F10), this), "MenuKey");
    connect(menuKey, &QShortcut::activated, this, [this] { MainMenu->setActiveAction(FileMenu->menuAction()); });

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("Client"));
    client->setFixedSize(ClientWidth, ControlsHeight);
    setCentralWidget(client);

    Label1 = Named(new QLabel(Tr(Label1Text), client), "Label1");
    Label1->setGeometry(Label1Rect);

    BigFontsList = Named(new TBigFontsList(client), "BigFontsList");
    BigFontsList->setGeometry(16, 16, 185, 137);
    BigFontsList->setSelectionMode(QAbstractItemView::SingleSelection);
    BigFontsList->setItemDelegate(new TFixedHeightDelegate(BigFontsList));
    BigFontsList->setUniformItemSizes(true);
    Label1->setBuddy(BigFontsList);

    BigFontSetsGroup = Named(new QGroupBox(Tr(GroupText), client), "BigFontSetsGroup");
    BigFontSetsGroup->setGeometry(GroupRect);
    IncNrCheck = Named(new QCheckBox(Tr(IncNrText), BigFontSetsGroup), "IncNrCheck");
    IncNrCheck->setGeometry(IncNrRect);
    IncUpCCheck = Named(new QCheckBox(Tr(IncUpCText), BigFontSetsGroup), "IncUpCCheck");
    IncUpCCheck->setGeometry(IncUpCRect);
    IncLoCCheck = Named(new QCheckBox(Tr(IncLoCText), BigFontSetsGroup), "IncLoCCheck");
    IncLoCCheck->setGeometry(IncLoCRect);
    IncSpecCCheck = Named(new QCheckBox(Tr(IncSpecCText), BigFontSetsGroup), "IncSpecCCheck");
    IncSpecCCheck->setGeometry(IncSpecCRect);
    // Up and Down move to the box above or below on screen; Tab keeps the tab order below.
    new TVerticalArrowKeys({IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck}, BigFontSetsGroup);

    Label2 = Named(new QLabel(Tr(Label2Text), client), "Label2");
    Label2->setGeometry(Label2Rect);
    MemUsedBar = Named(new TGauge(client), "MemUsedBar");
    MemUsedBar->setGeometry(GaugeRect);

    GenButt = Named(new QPushButton(Tr(GenButtText), client), "GenButt");
    GenButt->setGeometry(GenButtRect);

    GenProgrBar = Named(new QProgressBar(client), "GenProgrBar");
    GenProgrBar->setGeometry(0, 216, 417, 16);
    GenProgrBar->setRange(0, 100);
    GenProgrBar->setTextVisible(false);

    StatBar = Named(statusBar(), "StatBar");
    StatBar->setFixedHeight(StatBarHeight);
    StatBar->setSizeGripEnabled(false);
    StatText = Named(new QLabel(StatBar), "StatText");
    StatBar->addWidget(StatText, 1);
    // The projected output at the right of the status bar.
    ProjText = Named(new QLabel(StatBar), "ProjText");
    ProjText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatBar->addPermanentWidget(ProjText);

    FontSizesView = new TFontSizesView(this);

    // Names for assistive technology: the texts a user sees beside each control, without their colons.
    BigFontsList->setAccessibleName(tr("Big size fonts"));
    BigFontSetsGroup->setAccessibleName(BigFontSetsGroup->title());
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck, GenButt})
        button->setAccessibleName(button->text());
    MemUsedBar->setAccessibleName(Label2->text());
    GenProgrBar->setAccessibleName(tr("Generate progress"));
    // The status bar's labels are read by their texts (the status, the projection), which change.

    // Tab order: the list, the boxes of the group (numbers, upper, special, lower), Generate.
    setTabOrder(BigFontsList, IncNrCheck);
    setTabOrder(IncNrCheck, IncUpCCheck);
    setTabOrder(IncUpCCheck, IncSpecCCheck);
    setTabOrder(IncSpecCCheck, IncLoCCheck);
    setTabOrder(IncLoCCheck, GenButt);

    // Nothing in the window stretches: it keeps the size its controls were laid out for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TQXFontForm::ConnectEvents()
{
    connect(ImportFile, &QAction::triggered, this, &TQXFontForm::ImportFileClick);
    connect(ExitApp, &QAction::triggered, this, &QWidget::close);
    connect(AboutApp, &QAction::triggered, this, &TQXFontForm::AboutClick);
    connect(ShowFontSizes, &QAction::triggered, this, &TQXFontForm::ShowFontSizesClick);
    connect(FitToMemory, &QAction::triggered, this, &TQXFontForm::FitToMemoryClick);
    // Every change of the selection, by mouse or by keyboard.
    connect(BigFontsList, &QListWidget::itemSelectionChanged, this, &TQXFontForm::BigFontsListClick);
    // `clicked` comes from every user toggle, by mouse, by the space bar or a shortcut, and never from
    // setChecked, so showing a font's options does not store them.
    connect(IncNrCheck, &QCheckBox::clicked, this, &TQXFontForm::IncNrCheckUp);
    connect(IncUpCCheck, &QCheckBox::clicked, this, &TQXFontForm::IncUpCCheckUp);
    connect(IncLoCCheck, &QCheckBox::clicked, this, &TQXFontForm::IncLoCCheckUp);
    connect(IncSpecCCheck, &QCheckBox::clicked, this, &TQXFontForm::IncSpecCCheckUp);
    connect(GenButt, &QPushButton::clicked, this, &TQXFontForm::GenButtClick);
}

QString TQXFontForm::StatusText() const { return StatText->text(); }

QString TQXFontForm::ProjectionStatus() const { return ProjText->text(); }

// Works out the output for the current job and options and shows it: in the status bar, in the list
// rows' tooltips and in the Font sizes view.
void TQXFontForm::UpdateProjection()
{
    if (!EditorState.Loaded()) {
        Projected = TProjection{};
        ProjText->clear();
        ProjText->setToolTip({});
        FontSizesView->Clear();
        return;
    }
    Projected = ProjectOutput(EditorState);
    const TMemoryUsage& memory = Projected.Memory;
    ProjText->setText(ProjectionText(memory));
    ProjText->setStyleSheet(memory.Fits ? QString() : QStringLiteral("color: red"));
    const QString figure = QString::fromStdString(MemoryFigureText(memory));
    ProjText->setToolTip(figure);
    ProjText->setAccessibleDescription(figure);
    for (int row = 0; row < BigFontsList->count(); ++row) {
        const int font = EditorState.RowFont[static_cast<std::size_t>(row)];
        if (font < 1 || font > static_cast<int>(Projected.Fonts.size()))
            continue;
        const TFontProjection& f = Projected.Fonts[static_cast<std::size_t>(font - 1)];
        BigFontsList->item(row)->setToolTip(
            tr("Before: %1\nAfter: %2").arg(WordsAndBytes(f.WordsBefore), WordsAndBytes(f.WordsAfter)));
    }
    FontSizesView->ShowProjection(Projected);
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
    for (QCheckBox* box : {IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck})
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
    BigFontsList->clear();
    MemUsedBar->SetProgress(0);
    MemUsedBar->SetForeColor(Qt::black);
    SetMemoryFigure({});
    UpdateProjection();
    FitToMemory->setEnabled(false);
    GenProgrBar->setValue(0);
    SetStatus(StatusIdle);
    GenButt->setEnabled(false);
    SetOptionBoxesEnabled(false);
}

void TQXFontForm::ImportFileClick()
{
    if (Busy)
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
    try {
        // The core changes the state only once the whole file has been read and checked.
        ImportQxFile(EditorState, ToPath(qxFile));
    } catch (const QxError& e) {
        ShowError(QString::fromStdString(e.Describe()));
        return false;
    } catch (const std::exception& e) {
        ShowError(qxFile + QStringLiteral(": ") + QString::fromLocal8Bit(e.what()));
        return false;
    }

    LastImportDir = QFileInfo(qxFile).absolutePath();
    MemUsedBar->SetForeColor(Qt::black);
    // The list shows this file's big fonts only; the boxes wait for a row to be chosen.
    BigFontsList->clear();
    for (const std::string& row : BigFontRows(EditorState))
        BigFontsList->addItem(QString::fromStdString(row));
    SetOptionBoxesEnabled(false);
    SetStatus(StatusReady);
    GenButt->setEnabled(true);
    FitToMemory->setEnabled(true);
    UpdateProjection();
    return true;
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
    const TFontOptions& options = EditorState.FontOptions[static_cast<std::size_t>(font)];
    SetOptionBoxesEnabled(true);
    const std::array<QCheckBox*, GroupCount> boxes{IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck};
    for (std::size_t k = 0; k < boxes.size(); ++k)
        boxes[k]->setChecked(Keeps(options, CharGroups[k]));
}

void TQXFontForm::IncNrCheckUp() { BigFontSetsGroupClick(); }
void TQXFontForm::IncUpCCheckUp() { BigFontSetsGroupClick(); }
void TQXFontForm::IncLoCCheckUp() { BigFontSetsGroupClick(); }
void TQXFontForm::IncSpecCCheckUp() { BigFontSetsGroupClick(); }

void TQXFontForm::BigFontSetsGroupClick()
{
    const int font = SelectedBigFont();
    if (font == 0)
        return;
    TFontOptions& options = EditorState.FontOptions[static_cast<std::size_t>(font)];
    const std::array<QCheckBox*, GroupCount> boxes{IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck};
    for (std::size_t k = 0; k < boxes.size(); ++k)
        SetKeeps(options, CharGroups[k], boxes[k]->isChecked());
    UpdateProjection();
}

void TQXFontForm::GenButtClick()
{
    if (Busy)
        return;
    Busy = true;
    // Disabling Generate moves the keyboard focus on; it comes back where it was once the pass is over.
    const QPointer<QWidget> focus = QApplication::focusWidget();
    SetStatus(StatusWorking);
    GenButt->setEnabled(false);
    GenProgrBar->setMaximum(ProgressSteps);

    QString error;
    {
        // The window repaints while the pass runs, but what the user does meanwhile is dropped: the
        // options must not change under the pass, and no click may start a second one.
        const TUserInputBlocker blocker;
        const TBusyCursor busyCursor;
        QCoreApplication::processEvents();
        const auto progress = [this](int position) {
            if (position == 0)
                SetStatus(StatusWorking); // after a wait for another run on the job
            GenProgrBar->setValue(position);
            if (position % RepaintEvery == RepaintEvery - 1)
                QCoreApplication::processEvents();
        };
        try {
            // Another run on the job (qxfont, or a second window) holds its lock: say so while waiting.
            TOutputOptions outputs;
            outputs.OnWaiting = [this] {
                SetStatus(tr("Waiting for another run on this job to finish..."));
                QCoreApplication::processEvents();
            };
            const TGenerateResult result = Generate(EditorState, progress, RealFileSystem(), false, outputs);
            MemUsedBar->SetProgress(result.Projection.Memory.Percent);
            MemUsedBar->SetForeColor(result.Projection.Memory.Fits ? Qt::black : Qt::red);
            const TMemoryUsage& memory = result.Projection.Memory;
            // The figures of qxfont's memory line, then the true percentage and the bytes over or free.
            SetMemoryFigure(tr("%1 bytes of %2\n%3")
                                .arg(memory.Bytes)
                                .arg(memory.Capacity)
                                .arg(QString::fromStdString(MemoryFigureText(memory))));
        } catch (const QxError& e) {
            error = QString::fromStdString(e.Describe());
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
        }
    }
    if (!error.isEmpty())
        ShowError(error);
    // Nothing was written after a failure, so the job can be run again at once.
    SetStatus(StatusReady);
    GenButt->setEnabled(true);
    if (focus)
        focus->setFocus(Qt::OtherFocusReason);
    Busy = false;
}

void TQXFontForm::ShowFontSizesClick()
{
    if (!FontSizesView->isVisible())
        FontSizesView->resize(FontSizesView->sizeHint());
    FontSizesView->show();
    FontSizesView->raise();
    FontSizesView->activateWindow();
}

// Ticks the boxes of every big font so that the output fits, keeping as much as the core's fit can; the
// user may change them after.
void TQXFontForm::FitToMemoryClick()
{
    if (Busy || !EditorState.Loaded())
        return;
    const TFitResult fit = qx::FitToMemory(EditorState, TPerFont<bool>{});
    for (int font = 1; font <= FontCount; ++font)
        if (EditorState.BigFont[static_cast<std::size_t>(font)])
            EditorState.FontOptions[static_cast<std::size_t>(font)] = fit.Options[static_cast<std::size_t>(font)];
    BigFontsListClick(); // the selected font's boxes show its new options
    UpdateProjection();
    if (!fit.Fits)
        ShowError(tr("The output does not fit even without any optional group: it takes at least %1.")
                      .arg(QString::fromStdString(MemoryFigureText(fit.Projection.Memory))));
}

void TQXFontForm::AboutClick() { Dialogs->ShowAbout(this, AboutText()); }

void TQXFontForm::closeEvent(QCloseEvent* event)
{
    // The window stays until a running pass has finished.
    if (Busy) {
        event->ignore();
        return;
    }
    FontSizesView->close();
    event->accept();
}

void TQXFontForm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!Busy && !DroppedQxFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TQXFontForm::dropEvent(QDropEvent* event)
{
    const QString file = DroppedQxFile(event->mimeData());
    if (file.isEmpty() || Busy)
        return;
    event->acceptProposedAction();
    ImportFrom(file);
}

} // namespace qx::ui
