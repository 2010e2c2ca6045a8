#include "FontSizesView.h"

#include "Settings.h"
#include "formats/QxImage.h"
#include "formats/Text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTableWidget>
#include <QVBoxLayout>

namespace qx::ui {

namespace {

QString Grouped(std::uint64_t value) { return QString::fromStdString(GroupedNumber(value)); }

// Bytes of a length in words, as the core counts them.
std::uint64_t BytesOf(std::int64_t words) { return BytesOfWords(words); }

// A cell that shows a grouped number and sorts by its value.
class TNumberItem final : public QTableWidgetItem {
public:
    explicit TNumberItem(std::uint64_t value) : QTableWidgetItem(Grouped(value))
    {
        setData(Qt::UserRole, QVariant::fromValue<qulonglong>(value));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        return data(Qt::UserRole).toULongLong() < other.data(Qt::UserRole).toULongLong();
    }
};

// The view as assistive technology sees it: a window of its own, named by its title (a plain widget
// would be read as a "filler" without a role).
class TWindowAccessible final : public QAccessibleWidget {
public:
    explicit TWindowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}
};

// The sort's combo box. Qt names a combo box by the item it shows on Linux ("Font"); this one is named
// by its label ("Sort by") and gives the item as its value.
class TSortBox final : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
};

class TSortBoxAccessible final : public QAccessibleWidget {
public:
    explicit TSortBoxAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::ComboBox) {}
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return static_cast<const QComboBox*>(widget())->currentText();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* FontSizesViewAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    if (className == QLatin1String(TFontSizesView::staticMetaObject.className()))
        return new TWindowAccessible(static_cast<QWidget*>(object));
    if (className == QLatin1String(TSortBox::staticMetaObject.className()))
        return new TSortBoxAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

const QString SettingsName = QStringLiteral("fontSizes");

QTableWidgetItem* TextItem(const QString& text)
{
    auto* item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    return item;
}

} // namespace

QString WordsAndBytes(std::int64_t words)
{
    return QObject::tr("%1 words (%2 bytes)").arg(Grouped(static_cast<std::uint64_t>(words)), Grouped(BytesOf(words)));
}

QString KeptGroupsText(const TFontOptions& kept)
{
    QStringList groups;
    for (const TCharGroup& g : CharGroups)
        if (Keeps(kept, g))
            groups << QObject::tr(g.Name);
    return groups.isEmpty() ? QObject::tr("none") : groups.join(QStringLiteral(", "));
}

QString KeptText(const TFontProjection& font)
{
    QString text = font.Big ? KeptGroupsText(font.Kept) : QObject::tr("all");
    QStringList codes;
    if (font.Big && font.Codes.Add.any())
        codes << QObject::tr("%1 added").arg(font.Codes.Add.count());
    if (font.Codes.Drop.any())
        codes << QObject::tr("%1 dropped").arg(font.Codes.Drop.count());
    if (!codes.isEmpty())
        text += QStringLiteral("; ") + codes.join(QStringLiteral(", "));
    return text;
}

QString ProjectionText(const TMemoryUsage& memory)
{
    const QLocale c = QLocale::c();
    return QObject::tr("Projected %1 of %2 (%3%)")
        .arg(c.formattedDataSize(static_cast<qint64>(memory.Bytes), 1),
             c.formattedDataSize(static_cast<qint64>(memory.Capacity), 1))
        .arg(memory.TruePercent);
}

TFontSizesView::TFontSizesView(QWidget* parent) : QWidget(parent, Qt::Window)
{
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(FontSizesViewAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsWindow);
    setObjectName(QStringLiteral("FontSizesView"));
    setWindowTitle(tr("Font sizes"));
    Table_ = new QTableWidget(0, ColumnCount, this);
    Table_->setObjectName(QStringLiteral("FontSizesTable"));
    const QStringList headings{tr("Font"),         tr("Name"),         tr("Used"),        tr("Big"),        tr("Kept"),
                               tr("Words before"), tr("Bytes before"), tr("Words after"), tr("Bytes after")};
    Table_->setHorizontalHeaderLabels(headings);
    Table_->setAccessibleName(tr("Font sizes"));
    Table_->verticalHeader()->hide();
    Table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // In index order until the user chooses another (a header's own default is descending).
    Table_->horizontalHeader()->setSortIndicator(ColFont, Qt::AscendingOrder);
    Table_->setSortingEnabled(true);
    Table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // A long name is elided rather than pushing the figures out of sight.
    Table_->horizontalHeader()->setMaximumSectionSize(Table_->fontMetrics().averageCharWidth() * 32);

    // The sort from the keyboard: the header's sections take no focus.
    auto* sortLabel = new QLabel(tr("&Sort by:"), this);
    SortBy = new TSortBox(this);
    SortBy->setObjectName(QStringLiteral("FontSizesSortBy"));
    SortBy->setAccessibleName(tr("Sort by"));
    connect(SortBy, &QComboBox::currentIndexChanged, SortBy, [box = SortBy] {
        QAccessibleValueChangeEvent changed(box, box->currentText());
        QAccessible::updateAccessibility(&changed);
    });
    SortBy->addItems(headings);
    sortLabel->setBuddy(SortBy);
    Descending = new QCheckBox(tr("&Descending"), this);
    Descending->setObjectName(QStringLiteral("FontSizesDescending"));
    auto* sortRow = new QHBoxLayout;
    sortRow->addWidget(sortLabel);
    sortRow->addWidget(SortBy);
    sortRow->addWidget(Descending);
    sortRow->addStretch();
    const auto sortAsChosen = [this] {
        Table_->sortItems(SortBy->currentIndex(), Descending->isChecked() ? Qt::DescendingOrder : Qt::AscendingOrder);
    };
    connect(SortBy, &QComboBox::activated, this, sortAsChosen);
    connect(Descending, &QCheckBox::toggled, this, sortAsChosen);
    connect(Table_->horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, &TFontSizesView::ShowSort);

    Bitmaps = new QLabel(this);
    Bitmaps->setObjectName(QStringLiteral("FontSizesBitmaps"));
    Total = new QLabel(this);
    Total->setObjectName(QStringLiteral("FontSizesTotal"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(sortRow);
    layout->addWidget(Table_);
    layout->addWidget(Bitmaps);
    layout->addWidget(Total);
    // Rows of one line, as tall as the font needs: set once, not measured at every change.
    Table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    Table_->verticalHeader()->setDefaultSectionSize(Table_->fontMetrics().height() + 6);
    setTabOrder(SortBy, Descending);
    setTabOrder(Descending, Table_);

    // Esc and the desktop's Close key, as in a dialog.
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close) + QList{QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    Clear();
}

void TFontSizesView::ShowSort(int column, Qt::SortOrder order)
{
    const QSignalBlocker blockColumn(SortBy);
    const QSignalBlocker blockOrder(Descending);
    SortBy->setCurrentIndex(column);
    Descending->setChecked(order == Qt::DescendingOrder);
}

void TFontSizesView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange)
        Table_->verticalHeader()->setDefaultSectionSize(Table_->fontMetrics().height() + 6);
    QWidget::changeEvent(event);
}

void TFontSizesView::showEvent(QShowEvent* event)
{
    ShownOnce = true;
    if (Stale)
        Fill();
    QWidget::showEvent(event);
}

void TFontSizesView::SaveSettings(TSettings& settings) const
{
    if (ShownOnce)
        settings.SetGeometry(SettingsName, saveGeometry());
    const QHeaderView* header = Table_->horizontalHeader();
    settings.SetViewState(SettingsName, QByteArray::number(header->sortIndicatorSection()) + ' ' +
                                            (header->sortIndicatorOrder() == Qt::DescendingOrder ? "desc" : "asc"));
}

void TFontSizesView::RestoreSettings(const TSettings& settings)
{
    if (const QByteArray geometry = settings.Geometry(SettingsName); !geometry.isEmpty())
        KeptGeometry = restoreGeometry(geometry);
    const QList<QByteArray> sort = settings.ViewState(SettingsName).split(' ');
    bool ok = false;
    const int column = sort.value(0).toInt(&ok);
    if (ok && column >= 0 && column < ColumnCount && sort.size() == 2)
        Table_->sortItems(column, sort[1] == "desc" ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TFontSizesView::Clear()
{
    Latest = TProjection{};
    Stale = false;
    Table_->setRowCount(0);
    Bitmaps->setText(tr("Bitmaps: no job imported"));
    Total->clear();
}

void TFontSizesView::ShowProjection(const TProjection& projection)
{
    Latest = projection;
    Stale = true;
    if (isVisible())
        Fill();
}

void TFontSizesView::Fill()
{
    Stale = false;
    const TProjection& projection = Latest;
    // Filled unsorted, then sorted again as the user chose; the columns are measured once, after (each
    // cell set would measure its whole column again).
    Table_->setSortingEnabled(false);
    QHeaderView* columns = Table_->horizontalHeader();
    columns->setSectionResizeMode(QHeaderView::Interactive);
    Table_->setRowCount(static_cast<int>(projection.Fonts.size()));
    int row = 0;
    for (const TFontProjection& font : projection.Fonts) {
        const auto set = [&](int column, QTableWidgetItem* item) { Table_->setItem(row, column, item); };
        set(ColFont, new TNumberItem(static_cast<std::uint64_t>(font.Font)));
        // Control codes as \xNN, as qxfont shows them: a name is free bytes of the QX file.
        set(ColName, TextItem(QString::fromStdString(EscapeControls(font.Name))));
        set(ColUsed, TextItem(font.Used ? tr("yes") : tr("no")));
        set(ColBig, TextItem(font.Big ? tr("yes") : tr("no")));
        // A font that is not big keeps every code, as qxfont says too.
        set(ColKept, TextItem(KeptText(font)));
        set(ColWordsBefore, new TNumberItem(static_cast<std::uint64_t>(font.WordsBefore)));
        set(ColBytesBefore, new TNumberItem(BytesOf(font.WordsBefore)));
        set(ColWordsAfter, new TNumberItem(static_cast<std::uint64_t>(font.WordsAfter)));
        set(ColBytesAfter, new TNumberItem(BytesOf(font.WordsAfter)));
        ++row;
    }
    Table_->setSortingEnabled(true);
    columns->setSectionResizeMode(QHeaderView::ResizeToContents);
    ShowTotals();
}

void TFontSizesView::ShowTotals()
{
    const TProjection& projection = Latest;
    Bitmaps->setText(tr("Bitmaps: %1").arg(WordsAndBytes(projection.BitmapWords)));
    Total->setText(tr("Total: %1 of %2: %3")
                       .arg(WordsAndBytes(projection.TotalWords), Grouped(projection.Memory.Capacity),
                            QString::fromStdString(MemoryFigureText(projection.Memory))));
    const QString colour = projection.Memory.Fits ? QString() : QStringLiteral("color: red");
    if (Total->styleSheet() != colour) // a style sheet set again is parsed again
        Total->setStyleSheet(colour);
}

QSize TFontSizesView::sizeHint() const
{
    // Room for every column and every font's row, as far as the screen allows.
    const int frame = 2 * Table_->frameWidth();
    const int width = Table_->horizontalHeader()->length() + frame + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int rows =
        Table_->horizontalHeader()->height() +
        (Table_->rowCount() > 0 ? Table_->verticalHeader()->length() : FontCount * (fontMetrics().height() + 6));
    const int sortRow = SortBy->sizeHint().height() + layout()->spacing();
    QSize size =
        QWidget::sizeHint().expandedTo(QSize(width + 24, rows + frame + sortRow + 3 * fontMetrics().height() + 40));
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    return size;
}

QString TFontSizesView::TotalText() const { return Total->text(); }

} // namespace qx::ui

#include "FontSizesView.moc"
