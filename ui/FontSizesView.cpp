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

#include <algorithm>
#include <optional>

namespace qx::ui {

QString Grouped(std::uint64_t value) { return QString::fromStdString(GroupedNumber(value)); }

namespace {

// Bytes of a length in words, as the core counts them.
std::uint64_t BytesOf(std::int64_t words) { return BytesOfWords(words); }

// A cell that shows a grouped number and sorts by its value.
class TNumberItem final : public QTableWidgetItem {
public:
    // The text is for reading and the number under UserRole is for sorting. Compared as texts,
    // "12,288" would come before "9,000".
    explicit TNumberItem(std::uint64_t value) : QTableWidgetItem(Grouped(value))
    {
        setData(Qt::UserRole, QVariant::fromValue<qulonglong>(value));
        setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }
    bool operator<(const QTableWidgetItem& other) const override
    {
        // A cell without a number under UserRole counts as 0 here, so a column sorted by value
        // needs this item type in every row.
        return data(Qt::UserRole).toULongLong() < other.data(Qt::UserRole).toULongLong();
    }
};

// One cell's content: a text, or a number shown grouped and sorted by its value.
struct TCell {
    QString Text;
    std::optional<std::uint64_t> Number;
};

// A font's row, in column order.
std::array<TCell, TFontSizesView::ColumnCount> RowOf(const TFontProjection& font)
{
    const auto number = [](std::uint64_t value) { return TCell{{}, value}; };
    const auto text = [](const QString& value) { return TCell{value, std::nullopt}; };
    return {
        number(static_cast<std::uint64_t>(font.Font)),
        // Control codes as \xNN, as qxfont shows them: a name is free bytes of the QX file.
        text(QString::fromStdString(EscapeControls(font.Name))),
        text(font.Used ? QObject::tr("yes") : QObject::tr("no")),
        text(font.Big ? QObject::tr("yes") : QObject::tr("no")),
        // A font that is not big keeps every code, as qxfont says too.
        text(KeptText(font)),
        number(static_cast<std::uint64_t>(font.WordsBefore)),
        number(BytesOf(font.WordsBefore)),
        number(static_cast<std::uint64_t>(font.WordsAfter)),
        number(BytesOf(font.WordsAfter)),
    };
}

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

// Geometry and sort are both stored under this key; with another key RestoreSettings would no
// longer find what earlier sessions saved.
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
    // `words` must not be negative: the cast to unsigned would turn -1 into an enormous size.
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
    QString text = font.Big ? KeptGroupsText(font.Choice.Groups) : QObject::tr("all");
    QStringList codes;
    if (font.Big && font.Choice.Codes.Add.any())
        codes << QObject::tr("%1 added").arg(font.Choice.Codes.Add.count());
    if (font.Choice.Codes.Drop.any())
        codes << QObject::tr("%1 dropped").arg(font.Choice.Codes.Drop.count());
    if (!codes.isEmpty())
        text += QStringLiteral("; ") + codes.join(QStringLiteral(", "));
    return text;
}

QString ProjectionText(const TMemoryUsage& memory)
{
    // The C locale keeps a point as the decimal separator whatever the user's locale is.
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
    // The columns fit their contents (FitColumns): measured when a text's width changes, not at every tick.
    Table_->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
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
    // Without the blockers setChecked would emit toggled and sort the table again from within the
    // header's own signal.
    const QSignalBlocker blockColumn(SortBy);
    const QSignalBlocker blockOrder(Descending);
    SortBy->setCurrentIndex(column);
    Descending->setChecked(order == Qt::DescendingOrder);
}

void TFontSizesView::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::FontChange) {
        Table_->verticalHeader()->setDefaultSectionSize(Table_->fontMetrics().height() + 6);
        FitColumns();
    }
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
    // A view never opened in this session has only a default or restored geometry; the stored one
    // is then left as it is.
    if (ShownOnce)
        settings.SetGeometry(SettingsName, saveGeometry());
    const QHeaderView* header = Table_->horizontalHeader();
    // The form is the column number, a space and the direction: largest "Words before" first is "5
    // desc".
    settings.SetViewState(SettingsName, QByteArray::number(header->sortIndicatorSection()) + ' ' +
                                            (header->sortIndicatorOrder() == Qt::DescendingOrder ? "desc" : "asc"));
}

void TFontSizesView::RestoreSettings(const TSettings& settings)
{
    // restoreGeometry returns false for data it can't use, and the view then counts as having no
    // kept geometry.
    if (const QByteArray geometry = settings.Geometry(SettingsName); !geometry.isEmpty())
        KeptGeometry = restoreGeometry(geometry);
    // Stored text may be missing or damaged. An empty value fails in toInt, "9 asc" is past the
    // last column, 8, and "5" alone has too few parts; each leaves the sort as it was. With two
    // parts, a direction other than "desc" means ascending.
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
    Cells.clear();
    FitColumns();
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
    if (Cells.size() != projection.Fonts.size()) {
        FillAnew();
    } else {
        // The same fonts: only the cells whose figures changed are set (a tick changes one font's kept
        // groups and sizes), and a column is measured again only when a text is wider than any it held:
        // the columns do not move at every tick, which would repaint the whole table. Another job (other
        // names, fonts used or big) fits every column anew.
        std::array<bool, ColumnCount> wider{};
        bool anotherJob = false;
        const QFontMetrics metrics = Table_->fontMetrics();
        for (std::size_t f = 0; f < Cells.size(); ++f) {
            const auto row = RowOf(projection.Fonts[f]);
            for (std::size_t c = 0; c < ColumnCount; ++c) {
                QTableWidgetItem* item = Cells[f][c];
                const TCell& cell = row[c];
                const QString text = cell.Number ? Grouped(*cell.Number) : cell.Text;
                if (item->text() == text)
                    continue;
                anotherJob = anotherJob || c == ColName || c == ColUsed || c == ColBig;
                if (const int width = metrics.horizontalAdvance(text); width > Widest[c]) {
                    Widest[c] = width;
                    wider[c] = true;
                }
                if (cell.Number) // the value first: a sorted column sorts again when its text changes
                    item->setData(Qt::UserRole, QVariant::fromValue<qulonglong>(*cell.Number));
                item->setText(text);
            }
        }
        if (anotherJob)
            FitColumns();
        else
            for (int c = 0; c < ColumnCount; ++c)
                if (wider[static_cast<std::size_t>(c)])
                    FitColumn(c);
        GrowToColumns();
    }
    ShowTotals();
}

// A column made wider by a tick pushes none behind a scroll bar where all were in sight: the view grows
// by as much, as far as the screen has room (a view already wider than the screen grows anyway).
void TFontSizesView::GrowToColumns()
{
    if (!isVisible())
        return;
    const int missing = Table_->horizontalHeader()->length() - Table_->viewport()->width();
    if (missing <= 0)
        return;
    int width = this->width() + missing;
    if (const QScreen* screen = this->screen(); screen && this->width() <= screen->availableSize().width())
        width = std::min(width, screen->availableSize().width());
    if (width > this->width())
        resize(width, height());
}

void TFontSizesView::FillAnew()
{
    const TProjection& projection = Latest;
    // Filled unsorted, then sorted again as the user chose; the columns are measured once, after.
    Table_->setSortingEnabled(false);
    Table_->setRowCount(static_cast<int>(projection.Fonts.size()));
    Cells.assign(projection.Fonts.size(), {});
    for (std::size_t f = 0; f < projection.Fonts.size(); ++f) {
        const auto row = RowOf(projection.Fonts[f]);
        for (std::size_t c = 0; c < ColumnCount; ++c) {
            QTableWidgetItem* item = row[c].Number ? new TNumberItem(*row[c].Number) : TextItem(row[c].Text);
            Table_->setItem(static_cast<int>(f), static_cast<int>(c), item);
            Cells[f][c] = item;
        }
    }
    Table_->setSortingEnabled(true);
    FitColumns();
}

// A column as wide as its widest cell or its heading, up to the header's maximum (a long name is elided),
// as Qt measures them.
void TFontSizesView::FitColumn(int column)
{
    const QHeaderView* header = Table_->horizontalHeader();
    const int content = std::max(static_cast<const QAbstractItemView*>(Table_)->sizeHintForColumn(column),
                                 header->sectionSizeHint(column));
    Table_->setColumnWidth(column, std::min(content, header->maximumSectionSize()));
}

void TFontSizesView::FitColumns()
{
    const QFontMetrics metrics = Table_->fontMetrics();
    for (int c = 0; c < ColumnCount; ++c) {
        int widest = 0;
        for (const auto& row : Cells)
            widest = std::max(widest, metrics.horizontalAdvance(row[static_cast<std::size_t>(c)]->text()));
        Widest[static_cast<std::size_t>(c)] = widest;
        FitColumn(c);
    }
}

void TFontSizesView::Refresh()
{
    if (Stale)
        Fill();
    FitColumns();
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
    // Leaves room for a vertical scroll bar, so that one appearing does not cover the last column.
    const int width = Table_->horizontalHeader()->length() + frame + style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Before any projection there are no rows to measure, so the height is estimated for FontCount
    // rows of text.
    const int rows =
        Table_->horizontalHeader()->height() +
        (Table_->rowCount() > 0 ? Table_->verticalHeader()->length() : FontCount * (fontMetrics().height() + 6));
    const int sortRow = SortBy->sizeHint().height() + layout()->spacing();
    QSize size =
        QWidget::sizeHint().expandedTo(QSize(width + 24, rows + frame + sortRow + 3 * fontMetrics().height() + 40));
    // At most nine tenths of the free screen area: 1920 by 1080 allows 1728 by 972. Multiplying
    // before dividing keeps the fraction from being lost in integers.
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    return size;
}

QString TFontSizesView::TotalText() const { return Total->text(); }

} // namespace qx::ui

#include "FontSizesView.moc"
