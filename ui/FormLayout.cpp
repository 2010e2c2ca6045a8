// The window's controls: where they stand, their texts, names, tab order and keys.
#include "QXFontEditor.h"

#include "CharactersView.h"
#include "FontSizesView.h"
#include "FormWidgets.h"
#include "Gauge.h"
#include "MessageBar.h"
#include "Version.h"
#include "editor/Groups.h"

#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <initializer_list>
#include <utility>
#include <vector>

namespace qx::ui {

namespace {

// The described layout, in pixels of the client area at 96 dpi: each control's place when its text fits
// there, which it does with the described 8-point sans serif. With a larger font or a longer text a control
// takes what its text needs, and the window grows to hold it; extra room goes to the list and the group.
constexpr int ClientWidth = 422;
constexpr int ControlsHeight = 239; // above the status bar
constexpr int StatBarHeight = 19;
constexpr int ListItemHeight = 13;
constexpr QRect Label1Rect(16, 0, 65, 13);
constexpr QRect ListRect(16, 16, 185, 137);
constexpr QRect GroupRect(208, 8, 185, 153);
// The option boxes, one per character group in the groups' order (their texts and object names are the
// groups'): their places in the group.
constexpr std::array<QRect, GroupCount> BoxRects{QRect(8, 24, 121, 17), QRect(8, 48, 145, 17), QRect(8, 72, 145, 17),
                                                 QRect(8, 96, 145, 17)};
constexpr QRect IncNrRect = BoxRects[0];
constexpr QRect Label2Rect(0, 192, 69, 13);
constexpr QRect GaugeRect(72, 192, 241, 17);
constexpr QRect GenButtRect(320, 184, 75, 25);
constexpr QRect ProgressRect(0, 216, 417, 16);
// The gaps of the described layout that stay when it grows.
constexpr int LabelToList = ListRect.top() - Label1Rect.bottom() - 1;            // 3
constexpr int ListToGroup = GroupRect.left() - ListRect.right() - 1;             // 7
constexpr int GroupRightMargin = ClientWidth - GroupRect.right() - 1;            // 29
constexpr int GroupBelowList = GroupRect.bottom() - ListRect.bottom();           // 8
constexpr int GroupToRow = GenButtRect.top() - GroupRect.bottom() - 1;           // 23
constexpr int RowToProgress = ProgressRect.top() - GenButtRect.bottom() - 1;     // 7
constexpr int ProgressBottomMargin = ControlsHeight - ProgressRect.bottom() - 1; // 7
constexpr int ButtonRightMargin = ClientWidth - GenButtRect.right() - 1;         // 27
constexpr int ProgressRightMargin = ClientWidth - ProgressRect.right() - 1;      // 5
constexpr int LabelToGauge = GaugeRect.left() - Label2Rect.right() - 1;          // 3
constexpr int GaugeToButton = GenButtRect.left() - GaugeRect.right() - 1;        // 7
constexpr int BoxStep = BoxRects[1].top() - IncNrRect.top();                     // 24
constexpr int BoxGap = BoxStep - IncNrRect.height();                             // 7
constexpr int GroupMinBottomMargin = 8;
constexpr int GroupTitleMargin = 16;

const char* const Label1Text = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "&Big size fonts:");
const char* const GroupText = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Big Font Settings");
const char* const Label2Text = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "Memory usage");
const char* const GenButtText = QT_TRANSLATE_NOOP("qx::ui::TQXFontForm", "&Generate");

QString Tr(const char* text) { return QCoreApplication::translate("qx::ui::TQXFontForm", text); }

// An option box's label, the character group's own, with its mnemonic on the group's word ("Include
// &digits"): the first letter after the first space, which differs between the groups.
QString BoxText(const TCharGroup& group)
{
    QString text = Tr(group.Label);
    const qsizetype space = text.indexOf(QLatin1Char(' '));
    text.insert(space < 0 ? 0 : space + 1, QLatin1Char('&'));
    return text;
}

// A text as drawn, without the mnemonic's marker.
QString Shown(const QString& text) { return QString(text).remove(QLatin1Char('&')); }

// List rows of one height: the described one, or the font's when taller.
class TRowHeightDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(ListItemHeight, option.fontMetrics.height() + 1));
        return size;
    }
};

// The client area's layout: the described places, grown where a text needs more room and where the
// window is larger than its minimum. The widgets are the form's; the layout only places them.
class TFormLayout final : public QLayout {
public:
    struct TControls {
        QLabel* ListLabel;
        QListWidget* List;
        QGroupBox* Group;
        std::array<QCheckBox*, GroupCount> Boxes;
        QLabel* GaugeLabel;
        TGauge* Gauge;
        QPushButton* Button;
        QProgressBar* Progress;
    };

    TFormLayout(QWidget* parent, const TControls& controls) : QLayout(parent), C(controls)
    {
        setContentsMargins(0, 0, 0, 0);
        for (QWidget* w :
             std::initializer_list<QWidget*>{C.ListLabel, C.List, C.Group, C.GaugeLabel, C.Gauge, C.Button, C.Progress})
            Items.push_back(new QWidgetItem(w));
    }
    ~TFormLayout() override { qDeleteAll(Items); }

    void addItem(QLayoutItem* item) override { Items.push_back(item); }
    int count() const override { return static_cast<int>(Items.size()); }
    QLayoutItem* itemAt(int index) const override
    {
        return index >= 0 && index < count() ? Items[static_cast<std::size_t>(index)] : nullptr;
    }
    QLayoutItem* takeAt(int index) override
    {
        if (index < 0 || index >= count())
            return nullptr;
        QLayoutItem* item = Items[static_cast<std::size_t>(index)];
        Items.erase(Items.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal | Qt::Vertical; }
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override
    {
        const TNeeds n = Needs();
        return {MinWidth(n), MinHeight(n)};
    }

    void setGeometry(const QRect& rect) override
    {
        QLayout::setGeometry(rect);
        const TNeeds n = Needs();
        const int width = std::max(rect.width(), MinWidth(n));
        const int height = std::max(rect.height(), MinHeight(n));
        const QPoint o = rect.topLeft();

        // The top: the list under its label at the left, the group at the right, sharing the room.
        const int extraWidth = width - MinWidth(n);
        const int listWidth = n.ListWidth + extraWidth / 2;
        const int groupWidth = n.GroupWidth + extraWidth - extraWidth / 2;
        const int listTop = n.LabelHeight + LabelToList;
        const int rowBottom = height - ProgressBottomMargin - n.ProgressHeight - RowToProgress; // exclusive
        const int groupBottom = rowBottom - n.RowHeight - GroupToRow;                           // exclusive
        C.ListLabel->setGeometry(QRect(o + QPoint(ListRect.left(), 0), QSize(n.ListLabelWidth, n.LabelHeight)));
        C.List->setGeometry(
            QRect(o + QPoint(ListRect.left(), listTop), QSize(listWidth, groupBottom - GroupBelowList - listTop)));
        const int groupLeft = ListRect.left() + listWidth + ListToGroup;
        C.Group->setGeometry(
            QRect(o + QPoint(groupLeft, GroupRect.top()), QSize(groupWidth, groupBottom - GroupRect.top())));
        for (std::size_t k = 0; k < C.Boxes.size(); ++k)
            C.Boxes[k]->setGeometry(IncNrRect.left(), n.BoxTop + static_cast<int>(k) * n.BoxStep, n.BoxWidths[k],
                                    n.BoxHeight);

        // The row: the gauge's label at the left, Generate at the right, the gauge between them.
        const int buttonLeft = width - ButtonRightMargin - n.ButtonWidth;
        const int gaugeLeft = n.GaugeLabelWidth + LabelToGauge;
        const int gaugeTop = rowBottom - std::max(n.GaugeHeight, n.GaugeLabelHeight);
        C.GaugeLabel->setGeometry(QRect(o + QPoint(0, gaugeTop), QSize(n.GaugeLabelWidth, n.GaugeLabelHeight)));
        C.Gauge->setGeometry(
            QRect(o + QPoint(gaugeLeft, gaugeTop), QSize(buttonLeft - GaugeToButton - gaugeLeft, n.GaugeHeight)));
        C.Button->setGeometry(
            QRect(o + QPoint(buttonLeft, rowBottom - n.ButtonHeight), QSize(n.ButtonWidth, n.ButtonHeight)));
        C.Progress->setGeometry(
            QRect(o + QPoint(0, rowBottom + RowToProgress), QSize(width - ProgressRightMargin, n.ProgressHeight)));
    }

private:
    // What each control needs at its font: the described size, or more where its text needs it.
    struct TNeeds {
        int LabelHeight, ListLabelWidth, ListWidth, ListHeight;
        int GroupWidth, GroupHeight, BoxTop, BoxStep, BoxHeight;
        std::array<int, GroupCount> BoxWidths;
        int GaugeLabelWidth, GaugeLabelHeight, GaugeHeight, GaugeWidth, ButtonWidth, ButtonHeight, RowHeight;
        int ProgressHeight;
    };

    TNeeds Needs() const
    {
        TNeeds n{};
        const auto textWidth = [](const QWidget* w, const QString& text) {
            return w->fontMetrics().horizontalAdvance(Shown(text));
        };
        n.LabelHeight = std::max(Label1Rect.height(), C.ListLabel->fontMetrics().height());
        n.ListLabelWidth = std::max(Label1Rect.width(), textWidth(C.ListLabel, C.ListLabel->text()));
        n.ListWidth = std::max(ListRect.width(), n.ListLabelWidth);
        // Room for at least the rows of the described list.
        const int row = std::max(ListItemHeight, C.List->fontMetrics().height() + 1);
        n.ListHeight = std::max(ListRect.height(), 2 * C.List->frameWidth() + ListRect.height() / ListItemHeight * row);

        const QStyle* style = C.Group->style();
        const int boxLabelLeft =
            style->pixelMetric(QStyle::PM_IndicatorWidth) + style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing);
        n.BoxHeight = IncNrRect.height();
        int widest = 0;
        for (std::size_t k = 0; k < C.Boxes.size(); ++k) {
            const QCheckBox* box = C.Boxes[k];
            n.BoxWidths[k] = std::max(BoxRects[k].width(), boxLabelLeft + textWidth(box, box->text()));
            n.BoxHeight =
                std::max({n.BoxHeight, box->fontMetrics().height(), style->pixelMetric(QStyle::PM_IndicatorHeight)});
            widest = std::max(widest, n.BoxWidths[k]);
        }
        const QFontMetrics groupFm = C.Group->fontMetrics();
        n.BoxTop = std::max(IncNrRect.top(), groupFm.height() + IncNrRect.top() - Label1Rect.height());
        n.BoxStep = std::max(BoxStep, n.BoxHeight + BoxGap);
        n.GroupWidth = std::max({GroupRect.width(), IncNrRect.left() + widest + IncNrRect.left(),
                                 groupFm.horizontalAdvance(C.Group->title()) + GroupTitleMargin});
        n.GroupHeight =
            std::max(GroupRect.height(), n.BoxTop + (GroupCount - 1) * n.BoxStep + n.BoxHeight + GroupMinBottomMargin);

        n.GaugeLabelWidth = std::max(Label2Rect.width(), textWidth(C.GaugeLabel, C.GaugeLabel->text()));
        n.GaugeLabelHeight = std::max(Label2Rect.height(), C.GaugeLabel->fontMetrics().height());
        n.GaugeHeight = std::max(GaugeRect.height(), C.Gauge->fontMetrics().height() + 2);
        n.GaugeWidth = std::max(GaugeRect.width(), textWidth(C.Gauge, QStringLiteral("1000%")) + 2);
        const int buttonMargin = C.Button->style()->pixelMetric(QStyle::PM_ButtonMargin);
        n.ButtonWidth = std::max(GenButtRect.width(), textWidth(C.Button, C.Button->text()) + 2 * buttonMargin);
        n.ButtonHeight = std::max(GenButtRect.height(), C.Button->fontMetrics().height() + 4);
        n.RowHeight = std::max({n.ButtonHeight, n.GaugeHeight, n.GaugeLabelHeight});
        n.ProgressHeight = ProgressRect.height();
        return n;
    }

    static int MinWidth(const TNeeds& n)
    {
        const int top = ListRect.left() + n.ListWidth + ListToGroup + n.GroupWidth + GroupRightMargin;
        const int row =
            n.GaugeLabelWidth + LabelToGauge + n.GaugeWidth + GaugeToButton + n.ButtonWidth + ButtonRightMargin;
        return std::max(top, row);
    }

    static int MinHeight(const TNeeds& n)
    {
        const int listBottom = n.LabelHeight + LabelToList + n.ListHeight + GroupBelowList;
        const int groupBottom = std::max(listBottom, GroupRect.top() + n.GroupHeight);
        return groupBottom + GroupToRow + n.RowHeight + RowToProgress + n.ProgressHeight + ProgressBottomMargin;
    }

    TControls C;
    std::vector<QLayoutItem*> Items;
};

template <typename T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

QString FormCaption() { return QStringLiteral("QX Font Editor v%1").arg(QString::fromLatin1(QxVersion)); }

QSize DescribedClientSize() { return {ClientWidth, ControlsHeight}; }

void TQXFontForm::CreateControls()
{
    setWindowTitle(FormCaption());
    // The desktop's icon for the program, from the installed icon theme.
    setWindowIcon(QIcon::fromTheme(QString::fromLatin1(QxAppId)));
    setAcceptDrops(true);
    CreateMenus();
    CreateClientArea();
    CreateStatusBar();
    FontSizesView = new TFontSizesView(this);
    CharactersView = new TCharactersView(this);
    NameControls();
    SetTabOrder();
    SetDefaultButton();
}

void TQXFontForm::CreateClientArea()
{
    // The message bar above the controls, which keep their described places in the client area below it.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Central"));
    setCentralWidget(central);
    Messages = new TMessageBar(central);
    auto* client = new QWidget(central);
    client->setObjectName(QStringLiteral("Client"));
    auto* column = new QVBoxLayout(central);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(Messages);
    column->addWidget(client, 1);

    Label1 = Named(new QLabel(Tr(Label1Text), client), "Label1");
    BigFontsList = Named(new TBigFontsList(client), "BigFontsList");
    BigFontsList->setSelectionMode(QAbstractItemView::SingleSelection);
    BigFontsList->setItemDelegate(new TRowHeightDelegate(BigFontsList));
    BigFontsList->setUniformItemSizes(true);
    Label1->setBuddy(BigFontsList);

    BigFontSetsGroup = Named(new QGroupBox(Tr(GroupText), client), "BigFontSetsGroup");
    for (std::size_t k = 0; k < OptionBoxes.size(); ++k)
        OptionBoxes[k] = Named(new QCheckBox(BoxText(CharGroups[k]), BigFontSetsGroup), CharGroups[k].BoxName);
    // Up and Down move to the box above or below on screen, as Tab does.
    new TVerticalArrowKeys(QList<QWidget*>(OptionBoxes.begin(), OptionBoxes.end()), BigFontSetsGroup);

    // The gauge shows a figure and takes no input, so it is no Tab stop; assistive technology reads it by
    // its label's name, its value and its description.
    Label2 = Named(new QLabel(Tr(Label2Text), client), "Label2");
    MemUsedBar = Named(new TGauge(client), "MemUsedBar");
    MemUsedBar->setFocusPolicy(Qt::NoFocus);
    Label2->setBuddy(MemUsedBar); // without a mnemonic: the label only names the gauge

    GenButt = Named(new QPushButton(Tr(GenButtText), client), "GenButt");

    GenProgrBar = Named(new QProgressBar(client), "GenProgrBar");
    GenProgrBar->setRange(0, 100);
    GenProgrBar->setTextVisible(false);

    new TFormLayout(client,
                    {Label1, BigFontsList, BigFontSetsGroup, OptionBoxes, Label2, MemUsedBar, GenButt, GenProgrBar});
}

void TQXFontForm::CreateStatusBar()
{
    StatBar = Named(statusBar(), "StatBar");
    // The window's frame resizes it; a grip of its own would be an object without a name or role for
    // assistive technology.
    StatBar->setSizeGripEnabled(false);
    FitStatusBar();
    StatText = Named(new TElidedLabel(StatBar), "StatText");
    // A status too long for its room ends in an ellipsis at the projection rather than drawn over it.
    StatText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    StatBar->addWidget(StatText, 1);
    // The projected output at the right of the status bar.
    ProjText = Named(new QLabel(StatBar), "ProjText");
    ProjText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatBar->addPermanentWidget(ProjText);
}

// The described height, or the status text's when taller.
void TQXFontForm::FitStatusBar()
{
    StatBar->setFixedHeight(
        std::max(StatBarHeight, StatBar->fontMetrics().height() + StatBarHeight - Label1Rect.height() + 1));
}

void TQXFontForm::NameControls()
{
    // Names for assistive technology: the texts a user sees beside each control, without their colons and
    // mnemonics.
    BigFontsList->setAccessibleName(tr("Big size fonts"));
    BigFontSetsGroup->setAccessibleName(Shown(BigFontSetsGroup->title()));
    for (QCheckBox* box : OptionBoxes)
        box->setAccessibleName(Shown(box->text()));
    GenButt->setAccessibleName(Shown(GenButt->text()));
    MemUsedBar->setAccessibleName(Shown(Label2->text()));
    GenProgrBar->setAccessibleName(tr("Generate progress"));
    // The status bar's labels are read by their texts (the status, the projection), which change.
    StatBar->setAccessibleName(tr("Status bar"));
}

void TQXFontForm::SetTabOrder()
{
    // In the order on screen: the message bar's buttons (while it shows), the list, the boxes from top to
    // bottom, Generate.
    QList<QWidget*> order{Messages->OpenFolderButton(), Messages->CloseButton(), static_cast<QWidget*>(BigFontsList)};
    order.append(QList<QWidget*>(OptionBoxes.begin(), OptionBoxes.end()));
    order << GenButt;
    for (qsizetype k = 0; k + 1 < order.size(); ++k)
        setTabOrder(order[k], order[k + 1]);
}

// Enter runs Generate from anywhere in the window, as the default button of a dialog does.
void TQXFontForm::SetDefaultButton()
{
    GenButt->setDefault(true);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setObjectName(QStringLiteral("DefaultButtonKey"));
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (GenButt->isEnabled())
                GenButt->click();
        });
    }
}

} // namespace qx::ui
