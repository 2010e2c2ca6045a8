// The window's controls: where they stand, their texts, names, tab order and font.
#include "QXFontEditor.h"

#include "FontSizesView.h"
#include "FormWidgets.h"
#include "Gauge.h"
#include "Version.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>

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

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QString FormCaption() { return QStringLiteral("QX Font Editor v%1").arg(QString::fromLatin1(QxVersion)); }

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

void TQXFontForm::CreateControls()
{
    setWindowTitle(FormCaption());
    setFont(FormFont());
    setAcceptDrops(true);
    CreateMenus();
    CreateClientArea();
    CreateStatusBar();
    FontSizesView = new TFontSizesView(this);
    NameControls();
    SetTabOrder();
    // Nothing in the window stretches: it keeps the size its controls were laid out for.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
}

void TQXFontForm::CreateClientArea()
{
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
}

void TQXFontForm::CreateStatusBar()
{
    StatBar = Named(statusBar(), "StatBar");
    StatBar->setFixedHeight(StatBarHeight);
    StatBar->setSizeGripEnabled(false);
    StatText = Named(new QLabel(StatBar), "StatText");
    StatBar->addWidget(StatText, 1);
    // The projected output at the right of the status bar.
    ProjText = Named(new QLabel(StatBar), "ProjText");
    ProjText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatBar->addPermanentWidget(ProjText);
}

void TQXFontForm::NameControls()
{
    // Names for assistive technology: the texts a user sees beside each control, without their colons.
    BigFontsList->setAccessibleName(tr("Big size fonts"));
    BigFontSetsGroup->setAccessibleName(BigFontSetsGroup->title());
    for (QAbstractButton* button :
         std::initializer_list<QAbstractButton*>{IncNrCheck, IncUpCCheck, IncLoCCheck, IncSpecCCheck, GenButt})
        button->setAccessibleName(button->text());
    MemUsedBar->setAccessibleName(Label2->text());
    GenProgrBar->setAccessibleName(tr("Generate progress"));
    // The status bar's labels are read by their texts (the status, the projection), which change.
}

void TQXFontForm::SetTabOrder()
{
    // Tab order: the list, the boxes of the group (numbers, upper, special, lower), Generate.
    setTabOrder(BigFontsList, IncNrCheck);
    setTabOrder(IncNrCheck, IncUpCCheck);
    setTabOrder(IncUpCCheck, IncSpecCCheck);
    setTabOrder(IncSpecCCheck, IncLoCCheck);
    setTabOrder(IncLoCCheck, GenButt);
}

} // namespace qx::ui
