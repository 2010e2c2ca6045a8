#include "CharactersView.h"

#include "ChoiceCommands.h"
#include "FontSizesView.h"
#include "GlyphPane.h"
#include "Settings.h"
#include "editor/CodeText.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace qx::ui {

namespace {

const QString SettingsName = QStringLiteral("characters");

QString Tr(const char* text) { return QCoreApplication::translate("qx::ui::TCharactersModel", text); }

// Codes drawn as their hex code: the control codes, DEL and the C1 codes, the space, the no-break space and
// the soft hyphen, which show nothing of their own.
bool ShownAsCode(int code) { return code <= 0x20 || (code >= 0x7F && code <= 0xA0) || code == 0xAD; }

QString Hex(int code)
{
    return QStringLiteral("0x") + QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
}

// A class in words, for a cell's description; a code of the class every font keeps that its choice drops
// by itself is said to be kept only by default.
QString ClassWords(TCharClass c, TCodeMark mark)
{
    switch (c) {
    case TCharClass::Control: return Tr("control code");
    case TCharClass::Always:
        return mark == TCodeMark::Drop ? Tr("kept by every font by default") : Tr("kept by every font");
    default: break;
    }
    for (int k = 0; k < GroupCount; ++k)
        if (CharGroups[static_cast<std::size_t>(k)].Class == c)
            return GroupWords(k);
    return {};
}

// A wrapped label's minimum height is what its text takes at the label's width, so that a narrow view
// grows taller rather than cut the text.
void FitHeightToText(QLabel* label)
{
    // A label's height for a width is at least its minimum height: the text's own is asked without it.
    const int before = label->minimumHeight();
    label->setMinimumHeight(0);
    const int needed = label->heightForWidth(label->width());
    label->setMinimumHeight(needed > 0 ? needed : before);
}

// Fits a label's height again at each change of its size.
class TFitHeightOnResize final : public QObject {
public:
    explicit TFitHeightOnResize(QLabel* label) : QObject(label) { label->installEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Resize)
            FitHeightToText(static_cast<QLabel*>(watched));
        return false;
    }
};

// The view as assistive technology sees it: a window of its own, named by its title.
class TWindowAccessible final : public QAccessibleWidget {
public:
    explicit TWindowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Window) {}
};

QAccessibleInterface* CharactersViewAccessible(const QString& className, QObject* object)
{
    if (className == QLatin1String(TCharactersView::staticMetaObject.className()) && object && object->isWidgetType())
        return new TWindowAccessible(static_cast<QWidget*>(object));
    return nullptr;
}

} // namespace

void TCharactersModel::ShowFont(const TFontProjection& font, TLostRowsState lost)
{
    // The same font again (a code toggled, its glyphs read): its cells change in place, so that a screen
    // reader stays on the cell it reads. Only the cells whose figures changed are said to have changed, a
    // run of a row at a time: a tick that toggles one group repaints that group's cells, not the table.
    MakeFonts();
    if (font.Font != 0 && font.Font == Font.Font) {
        std::array<bool, CodeCount> changed{};
        for (std::size_t code = 0; code < CodeCount; ++code) {
            const TCodeFigures& was = std::as_const(Font.Chars)[code];
            const TCodeFigures& now = font.Chars[code];
            // A glyph not read yet is described by how far the reading has gone.
            changed[code] = !(was == now) || (lost != LostState && now.LostRows < 0 && now.Present);
        }
        Font = font;
        LostState = lost;
        for (std::size_t first = 0; first < CodeCount; ++first) {
            if (!changed[first])
                continue;
            std::size_t last = first;
            while (last % 16 != 15 && changed[last + 1])
                ++last;
            emit dataChanged(IndexOf(static_cast<int>(first)), IndexOf(static_cast<int>(last)));
            first = last;
        }
        return;
    }
    beginResetModel();
    Font = font;
    LostState = lost;
    endResetModel();
}

// The four fonts a cell is drawn in, made once per change rather than once per cell and paint.
void TCharactersModel::MakeFonts()
{
    const QFont base = QApplication::font();
    if (FontsMade && base == Base)
        return;
    Base = base;
    for (std::size_t k = 0; k < Fonts.size(); ++k) {
        QFont f = base;
        f.setStrikeOut((k & 1U) != 0);
        if ((k & 2U) != 0)
            f.setPointSizeF(f.pointSizeF() * 0.75);
        f.setBold((k & 4U) != 0);
        f.setUnderline((k & 4U) != 0);
        f.setItalic((k & 8U) != 0);
        Fonts[k] = f;
    }
    FontsMade = true;
}

void TCharactersModel::Clear() { ShowFont(TFontProjection{}); }

QString TCharactersModel::CellText(int code)
{
    if (ShownAsCode(code))
        return QStringLiteral("%1").arg(code, 2, 16, QLatin1Char('0')).toUpper();
    return QString(QChar(static_cast<char16_t>(code)));
}

QString TCharactersModel::CellName(int code)
{
    if (ShownAsCode(code))
        return Hex(code);
    return QStringLiteral("%1 '%2'").arg(Hex(code), QChar(static_cast<char16_t>(code)));
}

QString TCharactersModel::Description(int code) const
{
    const TCodeFigures& c = Font.Chars[static_cast<std::size_t>(code)];
    QStringList parts{ClassWords(c.Class, c.Mark)};
    if (!c.Present)
        parts << Tr("no glyph");
    else
        parts << Tr("%1 words before, %2 after")
                     .arg(Grouped(static_cast<std::uint64_t>(c.Words)),
                          Grouped(static_cast<std::uint64_t>(c.Kept ? c.WordsAfter : 0)));
    switch (c.Mark) {
    case TCodeMark::Add: parts << Tr("kept by itself"); break;
    case TCodeMark::Drop: parts << Tr("dropped by itself"); break;
    case TCodeMark::None:
        if (c.Class == TCharClass::Control)
            parts << Tr("never kept");
        else if (c.Class == TCharClass::Always)
            parts << (c.Kept ? Tr("kept") : Tr("dropped"));
        else
            parts << (c.Kept ? Tr("kept with its group") : Tr("dropped with its group"));
        break;
    }
    if (AskedByText(code))
        parts << (c.Present ? Tr("a text asks for it")
                            : Tr("a text asks for it and the font has no glyph for it: the target shows nothing"));
    if (c.LostRows > 0)
        parts << (c.LostRows == 1 ? Tr("1 row has set bits the conversion drops")
                                  : Tr("%1 rows have set bits the conversion drops")
                                        .arg(Grouped(static_cast<std::uint64_t>(c.LostRows))));
    else if (c.LostRows < 0 && c.Present)
        parts << (LostState == TLostRowsState::Reading
                      ? Tr("its rows are being read for set bits the conversion drops")
                      : Tr("its rows were not read for set bits the conversion drops"));
    return CellName(code) + QStringLiteral(": ") + parts.join(QStringLiteral("; "));
}

QVariant TCharactersModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || !HasFont())
        return {};
    const int code = CodeAt(index);
    const TCodeFigures& c = Font.Chars[static_cast<std::size_t>(code)];
    switch (role) {
    case Qt::DisplayRole: return CellText(code);
    case Qt::AccessibleTextRole: return CellName(code);
    case Qt::ToolTipRole:
    case Qt::AccessibleDescriptionRole: return Description(code);
    case Qt::TextAlignmentRole: return int(Qt::AlignCenter);
    case Qt::FontRole:
        // Chosen by itself: bold and underlined, whatever the colours.
        // Asked for by a text: italic.
        return Fonts[(!c.Kept && c.Present ? 1U : 0U) + (ShownAsCode(code) ? 2U : 0U) +
                     (c.Mark != TCodeMark::None ? 4U : 0U) + (AskedByText(code) ? 8U : 0U)];
    case Qt::ForegroundRole:
        // No glyph: dimmed, still readable on the grey of a dropped code (about 4.9:1, and 6.7:1 on white).
        return c.Present ? QApplication::palette().color(QPalette::Active, QPalette::Text) : QColor(0x5c, 0x5c, 0x5c);
    case Qt::BackgroundRole:
        if (AskedByText(code) && !c.Present)
            return QColor(0xff, 0xc8, 0xc8); // a text asks for it and the font has no glyph: the target shows nothing
        if (c.LostRows > 0 && c.Kept)
            return QColor(0xff, 0xd8, 0x8c); // kept, but the target does not get all its set bits
        if (!c.Kept)
            return QColor(0xdc, 0xdc, 0xdc);
        return {};
    default: return {};
    }
}

QVariant TCharactersModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    const QString digit = QString::number(section, 16).toUpper();
    return orientation == Qt::Horizontal ? QStringLiteral("_%1").arg(digit) : QStringLiteral("%1_").arg(digit);
}

Qt::ItemFlags TCharactersModel::flags(const QModelIndex& index) const
{
    if (!index.isValid() || !HasFont())
        return Qt::NoItemFlags;
    // Control codes are never kept and cannot be chosen, but can be looked at.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void TCharactersModel::SetGlyphImages(std::vector<QImage> images)
{
    Glyphs = std::move(images);
    emit dataChanged(index(0, 0), index(15, 15), {Qt::DecorationRole});
}

const QImage* TCharactersModel::GlyphImageOf(int code) const
{
    if (code < 0 || static_cast<std::size_t>(code) >= Glyphs.size() || Glyphs[static_cast<std::size_t>(code)].isNull())
        return nullptr;
    return &Glyphs[static_cast<std::size_t>(code)];
}

void TCharacterCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const
{
    const auto* model = qobject_cast<const TCharactersModel*>(index.model());
    const int code = TCharactersModel::CodeAt(index);
    const QImage* glyph = model ? model->GlyphImageOf(code) : nullptr;
    const QRect room = option.rect.adjusted(2, 2, -2, -2);
    // The picture at a whole number of pixels per bit where it fits; shrunk where the cell is smaller. A
    // row far wider than the glyph is high (big fonts' rows are hundreds of bits) is fitted to the cell
    // each way: the format says nothing of a pixel's shape on the target. Too small a cell: the character.
    const bool drawGlyph = glyph && room.width() >= 12 && room.height() >= 10;
    if (!drawGlyph) {
        QStyledItemDelegate::paint(painter, option, index);
    } else {
        QStyleOptionViewItem plain = option;
        initStyleOption(&plain, index);
        plain.text.clear();
        plain.icon = {};
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &plain, painter, widget);
        const double scale = std::min(static_cast<double>(room.width()) / glyph->width(),
                                      static_cast<double>(room.height()) / glyph->height());
        const double whole = scale >= 1 ? std::floor(scale) : scale;
        QSize size(static_cast<int>(glyph->width() * whole), static_cast<int>(glyph->height() * whole));
        if (size.height() * 2 < room.height())
            size = room.size();
        const QRect target(room.center() - QPoint(size.width() / 2, size.height() / 2), size);
        painter->save();
        painter->setRenderHint(QPainter::SmoothPixmapTransform, whole < 1);
        painter->drawImage(target, *glyph);
        painter->restore();
        if (!model->FontShown().Chars[static_cast<std::size_t>(code)].Kept) {
            // Dropped: struck out, as the character is.
            painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
            painter->drawLine(room.left(), room.center().y(), room.right(), room.center().y());
        }
    }
    if (model && model->HasFont()) {
        const TCodeFigures& c = model->FontShown().Chars[static_cast<std::size_t>(code)];
        if (c.LostRows > 0 && c.Kept) {
            // A corner mark: a dark triangle with a light "!" in it.
            const int side = std::max(7, option.rect.height() / 3);
            const QPoint corner = option.rect.topRight();
            const QPolygon triangle{corner, corner + QPoint(-side, 0), corner + QPoint(0, side)};
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            painter->setBrush(QColor(0x80, 0x30, 0x00));
            painter->drawPolygon(triangle);
            painter->restore();
        }
    }
}

QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& screen)
{
    const int gap = 8;
    const int right = main.right() + 1 + gap, left = main.left() - gap - size.width();
    int x = 0;
    if (right + size.width() <= screen.right() + 1)
        x = right;
    else if (left >= screen.left())
        x = left;
    else
        x = screen.right() + 1 - main.right() >= main.left() - screen.left() ? screen.right() + 1 - size.width()
                                                                             : screen.left();
    int y = main.top();
    x = std::max(screen.left(), std::min(x, screen.right() + 1 - size.width()));
    y = std::max(screen.top(), std::min(y, screen.bottom() + 1 - size.height()));
    return {x, y};
}

int TypedCode(const QString& text)
{
    if (text.size() > 2 && (text.startsWith(QLatin1String("0x")) || text.startsWith(QLatin1String("0X")))) {
        bool ok = false;
        const int code = text.mid(2).toInt(&ok, 16);
        return ok && code >= 0 && code <= 0xFF && text.size() <= 4 ? code : -1;
    }
    if (text.size() == 1 && text[0].unicode() <= 0xFF)
        return text[0].unicode();
    return -1;
}

TCharactersTable::TCharactersTable(QWidget* parent) : QTableView(parent)
{
    setItemDelegate(new TCharacterCellDelegate(this));
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setTabKeyNavigation(false); // Tab leaves the table, as in the rest of the window
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    verticalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setMinimumSectionSize(fontMetrics().horizontalAdvance(QStringLiteral("MM")) + 6);
    // Rows as low as the text: all sixteen show in a window of a small screen at a large scale.
    verticalHeader()->setMinimumSectionSize(fontMetrics().height() + 2);
    // Never so small that a row or a column of codes hides behind a scroll bar.
    setMinimumSize(horizontalHeader()->minimumSectionSize() * 17 + 2 * frameWidth() + 4,
                   verticalHeader()->minimumSectionSize() * 17 + 2 * frameWidth() + 4);
    auto* copy = new QAction(tr("&Copy Codes"), this);
    copy->setObjectName(QStringLiteral("CopyCodes"));
    copy->setShortcuts(QKeySequence::Copy);
    copy->setShortcutContext(Qt::WidgetShortcut);
    connect(copy, &QAction::triggered, this, &TCharactersTable::CopyCodes);
    addAction(copy);
    setContextMenuPolicy(Qt::ActionsContextMenu);
}

// The selected codes in code order, the current one first when nothing else is selected.
static QList<int> SelectedCodes(const QTableView* table)
{
    QList<int> codes;
    for (const QModelIndex& i : table->selectionModel()->selectedIndexes())
        codes << TCharactersModel::CodeAt(i);
    if (codes.isEmpty() && table->currentIndex().isValid())
        codes << TCharactersModel::CodeAt(table->currentIndex());
    std::sort(codes.begin(), codes.end());
    return codes;
}

QString TCharactersTable::SelectedCodesText() const
{
    TCodeSet codes;
    for (const int code : SelectedCodes(this))
        codes.set(static_cast<std::size_t>(code));
    return QString::fromStdString(CodeRangesText(codes));
}

void TCharactersTable::CopyCodes() const
{
    if (const QString text = SelectedCodesText(); !text.isEmpty())
        QApplication::clipboard()->setText(text);
}

void TCharactersTable::keyboardSearch(const QString& search)
{
    // What is typed within the keyboard interval goes together ("0", "0x", "0x4", "0x41"); what makes no
    // code with it starts again.
    if (model() == nullptr || search.isEmpty())
        return;
    if (!TypedAt.isValid() || TypedAt.elapsed() > QApplication::keyboardInputInterval())
        Typed.clear();
    TypedAt.restart();
    Typed += search;
    int code = TypedCode(Typed);
    if (code < 0 && !(Typed.size() == 2 && Typed.compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0)) {
        Typed = search;
        code = TypedCode(Typed);
    }
    if (code >= 0)
        setCurrentIndex(model()->index(code / 16, code % 16));
}

void TCharactersTable::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && (event->modifiers() & ~Qt::ShiftModifier) == Qt::NoModifier) {
        QList<int> codes = SelectedCodes(this);
        // The current cell decides the state the others take.
        if (currentIndex().isValid()) {
            codes.removeAll(TCharactersModel::CodeAt(currentIndex()));
            codes.prepend(TCharactersModel::CodeAt(currentIndex()));
        }
        if (!codes.isEmpty())
            emit ToggleCodes(codes);
        event->accept();
        return;
    }
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int start = Anchor;
    Extending = extend;
    QTableView::keyPressEvent(event);
    Extending = false;
    if (extend && start >= 0 && currentIndex().isValid()) {
        const int now = TCharactersModel::CodeAt(currentIndex());
        SelectCodes(std::min(start, now), std::max(start, now));
    }
}

void TCharactersTable::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (!Extending && current.isValid())
        Anchor = TCharactersModel::CodeAt(current);
    emit CurrentCodeChanged(current.isValid() ? TCharactersModel::CodeAt(current) : -1);
}

// Selects the codes first..last in code order: whole rows between the partial first and last.
void TCharactersTable::SelectCodes(int first, int last)
{
    QItemSelection range;
    for (int row = first / 16; row <= last / 16; ++row) {
        const int from = std::max(first, row * 16), to = std::min(last, row * 16 + 15);
        range.select(model()->index(row, from % 16), model()->index(row, to % 16));
    }
    selectionModel()->select(range, QItemSelectionModel::ClearAndSelect);
}

void TCharactersTable::mousePressEvent(QMouseEvent* event)
{
    const QModelIndex at = indexAt(event->position().toPoint());
    const bool extend = (event->modifiers() & Qt::ShiftModifier) != 0;
    const int start = Anchor;
    Extending = extend;
    QTableView::mousePressEvent(event);
    Extending = false;
    if (!at.isValid() || event->button() != Qt::LeftButton)
        return;
    const int code = TCharactersModel::CodeAt(at);
    QList<int> codes{code};
    if (extend && start >= 0) {
        // The range in code order from the cell the range starts at to this one.
        const int first = std::min(code, start), last = std::max(code, start);
        for (int c = first; c <= last; ++c)
            if (c != code)
                codes << c;
        SelectCodes(first, last);
    }
    emit ToggleCodes(codes);
}

TCharactersView::TCharactersView(QWidget* parent) : QWidget(parent, Qt::Window)
{
    static const bool accessibleAsWindow = [] {
        QAccessible::installFactory(CharactersViewAccessible);
        return true;
    }();
    Q_UNUSED(accessibleAsWindow);
    setObjectName(QStringLiteral("CharactersView"));
    setWindowTitle(tr("Characters"));
    Title = new QLabel(this);
    Title->setObjectName(QStringLiteral("CharactersTitle"));
    Title->setWordWrap(true);
    Model_ = new TCharactersModel(this);
    Table_ = new TCharactersTable(this);
    Table_->setObjectName(QStringLiteral("CharactersTable"));
    Table_->setModel(Model_);
    Table_->setAccessibleName(tr("Characters"));
    Title->setBuddy(Table_);
    Lost = new QLabel(this);
    Lost->setObjectName(QStringLiteral("CharactersLost"));
    Lost->setWordWrap(true);
    Lost->setTextFormat(Qt::PlainText);
    Reset = new QPushButton(tr("&Reset to groups"), this);
    Reset->setObjectName(QStringLiteral("ResetToGroups"));
    Reset->setToolTip(tr("Forget the codes this font keeps or drops by themselves: it keeps what its groups say"));
    auto* legend = new QLabel(tr("Click or Space: keep or drop a code; Shift: a range; type a character or 0x41 to "
                                 "go to it; Ctrl+C copies the codes. Grey and struck out: dropped; grey text: no "
                                 "glyph; bold and underlined: chosen by itself; amber with a dark corner: set bits "
                                 "the conversion drops."),
                              this);
    legend->setObjectName(QStringLiteral("CharactersLegend"));
    legend->setWordWrap(true);
    GlyphsInGrid = new QCheckBox(tr("Draw the &glyphs in the grid"), this);
    GlyphsInGrid->setObjectName(QStringLiteral("GlyphsInGrid"));
    GlyphsInGrid->setToolTip(tr("Each cell draws its code's glyph from its bits where the cell is large enough, "
                                "instead of the character"));
    Pane_ = new TGlyphPane(this);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(GlyphsInGrid, 1);
    buttons->addWidget(Reset, 0, Qt::AlignTop);
    auto* grid = new QVBoxLayout;
    grid->addWidget(Title);
    grid->addWidget(Table_, 1);
    grid->addWidget(Lost);
    grid->addWidget(legend);
    grid->addLayout(buttons);
    auto* layout = new QHBoxLayout(this);
    layout->addLayout(grid, 1);
    layout->addWidget(Pane_, 1);
    setTabOrder(Table_, GlyphsInGrid);
    setTabOrder(GlyphsInGrid, Reset);
    for (QLabel* label : {Title, Lost, legend})
        new TFitHeightOnResize(label);
    for (QLabel* label : Pane_->findChildren<QLabel*>())
        if (label->wordWrap())
            new TFitHeightOnResize(label);

    connect(Table_, &TCharactersTable::ToggleCodes, this, [this](const QList<int>& codes) {
        if (LatestFont != 0)
            emit ToggleCodes(LatestFont, codes);
    });
    connect(Table_, &TCharactersTable::CurrentCodeChanged, this, [this] { AskForGlyph(); });
    connect(Reset, &QPushButton::clicked, this, [this] {
        if (LatestFont != 0)
            emit ResetToGroups(LatestFont);
    });
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::Close) + QList{QKeySequence(Qt::Key_Escape)})
        connect(new QShortcut(key, this), &QShortcut::activated, this, &QWidget::close);
    ConnectGlyphControls();
    Fill();
}

// The pane's zoom keys from anywhere in the view, its bit order and the grid's glyphs, kept in the settings.
void TCharactersView::ConnectGlyphControls()
{
    for (const QKeySequence& key :
         QKeySequence::keyBindings(QKeySequence::ZoomIn) + QList{QKeySequence(Qt::CTRL | Qt::Key_Equal)})
        connect(new QShortcut(key, this), &QShortcut::activated, Pane_, &TGlyphPane::ZoomIn);
    for (const QKeySequence& key : QKeySequence::keyBindings(QKeySequence::ZoomOut))
        connect(new QShortcut(key, this), &QShortcut::activated, Pane_, &TGlyphPane::ZoomOut);
    connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_0), this), &QShortcut::activated, Pane_,
            &TGlyphPane::FitZoom);
    connect(Pane_, &TGlyphPane::OrderChanged, this, [this](TBitOrder order) {
        TSettings().SetMostSignificantBitFirst(order == TBitOrder::MostSignificantFirst);
        MakeGridImages();
    });
    connect(GlyphsInGrid, &QCheckBox::toggled, this, [this](bool on) {
        TSettings().SetGlyphsInGrid(on);
        if (on && LatestFont != 0 && GridFont != LatestFont)
            emit GridGlyphsWanted(LatestFont);
        MakeGridImages();
    });
    {
        const TSettings settings;
        Pane_->SetOrder(settings.MostSignificantBitFirst() ? TBitOrder::MostSignificantFirst : TBitOrder::Stream);
        const QSignalBlocker quiet(GlyphsInGrid);
        GlyphsInGrid->setChecked(settings.GlyphsInGrid());
    }
}

void TCharactersView::ShowProjection(const TProjection& projection, int font, const QString& fontLabel,
                                     TLostRowsState lost, const QString& lostFault)
{
    LatestFault = lostFault;
    Latest = projection;
    LatestFont = font >= 1 && font <= static_cast<int>(projection.Fonts.size()) ? font : 0;
    LatestLabel = fontLabel;
    LatestLost = lost;
    Stale = true;
    if (isVisible())
        Fill();
}

void TCharactersView::Fill()
{
    Stale = false;
    const QModelIndex current = Table_->currentIndex();
    if (LatestFont == 0) {
        Model_->Clear();
        GridGlyphs.clear();
        GridFont = 0;
        Model_->SetGlyphImages({});
        Pane_->ShowNothing(tr("No big font selected."));
        Title->setText(tr("&Characters: no big font selected"));
        Lost->clear();
        Reset->setEnabled(false);
        FitHeightToText(Title);
        FitHeightToText(Lost);
        return;
    }
    const TFontProjection& font = Latest.Fonts[static_cast<std::size_t>(LatestFont - 1)];
    const bool otherFont = NewJob || Model_->FontShown().Font != LatestFont;
    NewJob = false;
    Model_->ShowFont(font, LatestLost);
    if (otherFont) {
        GridGlyphs.clear();
        GridFont = 0;
        Model_->SetGlyphImages({});
        if (GlyphsInGrid->isChecked())
            emit GridGlyphsWanted(LatestFont);
    }
    // The font's name as it is: an '&' in it is no key (the title's own '&' gives Alt+C).
    Title->setText(tr("&Characters of font %1 (%2)")
                       .arg(LatestFont)
                       .arg(QString(LatestLabel).replace(QLatin1Char('&'), QStringLiteral("&&"))));
    Lost->setText(LostNote());
    Reset->setEnabled(!font.Choice.Codes.Empty());
    FitHeightToText(Title);
    FitHeightToText(Lost);
    // The cell the user was on stays current after a toggle.
    Table_->setCurrentIndex(current.isValid() ? Model_->index(current.row(), current.column()) : Model_->IndexOf(0x41));
    // The same glyph after a tick: only whether the choice keeps it may have changed; it is read again for
    // another font or code only.
    if (const int code = CurrentCode(); code >= 0 && GlyphAsked == LatestFont * 256 + code && Pane_->HasGlyph())
        Pane_->SetKept(font.Chars[static_cast<std::size_t>(code)].Kept);
    AskForGlyph();
}

int TCharactersView::CurrentCode() const
{
    const QModelIndex current = Table_->currentIndex();
    return LatestFont != 0 && current.isValid() ? TCharactersModel::CodeAt(current) : -1;
}

void TCharactersView::AskForGlyph()
{
    const int code = CurrentCode();
    if (code < 0) {
        Pane_->ShowNothing({});
        return;
    }
    if (GlyphAsked == LatestFont * 256 + code && Pane_->HasGlyph())
        return;
    GlyphAsked = LatestFont * 256 + code;
    emit GlyphWanted(LatestFont, code);
}

void TCharactersView::ShowGlyph(int font, int code, const TGlyphBits& glyph)
{
    if (font != LatestFont || code != CurrentCode())
        return;
    Pane_->ShowGlyph(glyph, TCharactersModel::CellName(code),
                     Model_->FontShown().Chars[static_cast<std::size_t>(code)].Kept);
}

void TCharactersView::ShowGlyphFault(int font, int code, const QString& fault)
{
    if (font != LatestFont || code != CurrentCode())
        return;
    Pane_->ShowNothing(tr("The glyph of %1 cannot be drawn: %2").arg(TCharactersModel::CellName(code), fault));
}

void TCharactersView::ShowGridGlyphs(int font, const std::vector<TGlyphBits>& glyphs)
{
    if (font != LatestFont)
        return;
    GridFont = font;
    GridGlyphs = glyphs;
    MakeGridImages();
}

void TCharactersView::ForgetGlyphs()
{
    GridGlyphs.clear();
    GridFont = 0;
    GlyphAsked = -1;
    Model_->SetGlyphImages({});
    Pane_->ShowNothing({});
    NewJob = true; // the next fill is of another font, whatever its number
}

void TCharactersView::MakeGridImages()
{
    if (!GlyphsInGrid->isChecked() || GridFont != LatestFont || GridGlyphs.empty()) {
        Model_->SetGlyphImages({});
        return;
    }
    std::vector<QImage> images;
    images.reserve(GridGlyphs.size());
    for (const TGlyphBits& glyph : GridGlyphs)
        images.push_back(GlyphImage(glyph, Pane_->Order()));
    Model_->SetGlyphImages(std::move(images));
}

QString TCharactersView::LostNote() const
{
    if (LatestFont == 0)
        return {};
    const TFontProjection& font = Latest.Fonts[static_cast<std::size_t>(LatestFont - 1)];
    if (font.LostKnown)
        return font.LostRows == 0 ? tr("No kept glyph has set bits the conversion drops.")
                                  : QString::fromStdString(LostBitsNote(font));
    switch (LatestLost) {
    case TLostRowsState::Reading: return tr("Reading the glyphs for set bits the conversion drops...");
    case TLostRowsState::NotRead:
        return tr("The glyphs are read for set bits the conversion drops once Generate is over.");
    case TLostRowsState::Read: break;
    }
    // The read failed, or some kept glyphs lie beyond what the font data file holds or behind offsets the
    // pass refuses: the note says which.
    const QString read = QString::fromStdString(LostBitsNote(font));
    return (read.isEmpty() ? QString() : read + QLatin1Char('\n')) +
           QString::fromStdString(UnreadGlyphsNote(font, LatestFault.toStdString()));
}

QString TCharactersView::Heading() const
{
    QString heading = Title->text();
    if (const qsizetype marker = heading.indexOf(QLatin1Char('&')); marker >= 0)
        heading.remove(marker, 1); // the mnemonic's
    return heading.replace(QStringLiteral("&&"), QStringLiteral("&"));
}

void TCharactersView::showEvent(QShowEvent* event)
{
    ShownOnce = true;
    if (Stale)
        Fill();
    QWidget::showEvent(event);
}

void TCharactersView::SaveSettings(TSettings& settings) const
{
    if (ShownOnce)
        settings.SetGeometry(SettingsName, saveGeometry());
}

void TCharactersView::RestoreSettings(const TSettings& settings)
{
    if (const QByteArray geometry = settings.Geometry(SettingsName); !geometry.isEmpty())
        KeptGeometry = restoreGeometry(geometry);
}

QSize TCharactersView::sizeHint() const
{
    const QFontMetrics fm = fontMetrics();
    const int cell = std::max(fm.horizontalAdvance(QStringLiteral("MMM")), fm.height() * 2);
    // The grid and, beside it, the pane.
    QSize size(17 * cell + 60 + 28 * fm.height(), 17 * (fm.height() + 10) + 6 * fm.height() + 40);
    size = size.expandedTo(QWidget::sizeHint());
    if (const QScreen* screen = this->screen())
        size = size.boundedTo(screen->availableSize() * 9 / 10);
    return size;
}

} // namespace qx::ui
