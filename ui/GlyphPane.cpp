/*
 * Draws a glyph's bits as coloured cells at a chosen zoom and shows its figures, a legend and the
 * bit order around them. The pane owns the glyph, the zoom, the order and the fit flag; a change
 * to them ends in Refresh, which hands the state to the canvas and rewrites the labels. The canvas
 * holds a bare pointer into the pane's glyph, so that call must follow before the next paint.
 * Wheel and button input travels back to the pane, which picks the next zoom. Painting and
 * tooltips ask the glyph for a pixel with the same order, so they agree.
 */
#include "GlyphPane.h"

#include "FontSizesView.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <array>

namespace qx::ui {

namespace {

const QColor SetColour(0x1a, 0x1a, 0x1a);
const QColor ClearColour(0xff, 0xff, 0xff);
const QColor DroppedColour(0xd6, 0x3a, 0x1f); // set in the font data, never reaches the target
const QColor CroppedColour(0xb4, 0xb4, 0xb4);
const QColor WordLineColour(0x3d, 0x6d, 0xc4);
const QColor GridColour(0xd8, 0xd8, 0xd8);

// The zooms Ctrl+plus and Ctrl+minus step through: pixels per bit, or (negative) bits per pixel.
constexpr std::array<int, 16> Zooms{-8, -4, -2, 1, 2, 3, 4, 5, 6, 8, 10, 12, 16, 24, 32, 64};

// A negative count shows as 0: cast to unsigned as it is, -1 would read as a number of twenty
// digits.
QString Count(std::int64_t n) { return Grouped(static_cast<std::uint64_t>(std::max<std::int64_t>(n, 0))); }

// A swatch of the legend: the pixel as the canvas draws it at a readable zoom.
QPixmap Swatch(TPixel pixel, int size)
{
    QPixmap map(size, size);
    map.fill(Qt::transparent);
    QPainter p(&map);
    PaintPixels(p, QRect(0, 0, size, size), pixel);
    p.setPen(Qt::gray);
    // A one-pixel pen covers one pixel more than the size given, so size - 1 keeps the frame
    // inside: at 12 it runs from pixel 0 to 11.
    p.drawRect(0, 0, size - 1, size - 1);
    return map;
}

} // namespace

void PaintPixels(QPainter& painter, const QRect& rect, TPixel pixel)
{
    switch (pixel) {
    case TPixel::Clear: painter.fillRect(rect, ClearColour); break;
    case TPixel::Set: painter.fillRect(rect, SetColour); break;
    case TPixel::Dropped:
        painter.fillRect(rect, DroppedColour);
        // A pattern brush paints just its lines and leaves the gaps alone, so the colour filled
        // first shows through; the two fills can't change places.
        painter.fillRect(rect, QBrush(Qt::white, Qt::BDiagPattern));
        break;
    case TPixel::Cropped:
        painter.fillRect(rect, CroppedColour);
        painter.fillRect(rect, QBrush(QColor(0x80, 0x80, 0x80), Qt::Dense6Pattern));
        break;
    }
}

QImage GlyphImage(const TGlyphBits& glyph, TBitOrder order)
{
    const std::int64_t width = glyph.Width(), rows = glyph.Figures.Rows;
    // An empty glyph, or one over 4096 bits on a side, gives a null image, which the caller must
    // test for. The limit keeps a picture at 4096 * 4096 * 4 bytes, 64 MiB, at most.
    if (width <= 0 || rows <= 0 || width > 4096 || rows > 4096)
        return {};
    QImage image(static_cast<int>(width), static_cast<int>(rows), QImage::Format_RGB32);
    for (std::int64_t y = 0; y < rows; ++y) {
        // The cast holds because Format_RGB32 stores each pixel as one 32-bit QRgb; another format
        // would need other code here.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::int64_t x = 0; x < width; ++x) {
            switch (glyph.Pixel(y, x, order)) {
            case TPixel::Clear: line[x] = ClearColour.rgb(); break;
            case TPixel::Set: line[x] = SetColour.rgb(); break;
            case TPixel::Dropped: line[x] = DroppedColour.rgb(); break;
            case TPixel::Cropped: line[x] = CroppedColour.rgb(); break;
            }
        }
    }
    return image;
}

TGlyphCanvas::TGlyphCanvas(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlyphCanvas"));
    // Qt no longer clears the background before a paint, so paintEvent must fill the whole exposed
    // area itself, also when there is no glyph.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Keeps the pointer, not a copy: the glyph must outlive its use here, and the call must be
// repeated when the glyph changes, since Picture and the size derive from it. `zoom` must not be
// 0, as painting and BitText divide by it.
void TGlyphCanvas::SetGlyph(const TGlyphBits* glyph, TBitOrder order, int zoom, int tall)
{
    Glyph = glyph;
    Order = order;
    ZoomX = zoom;
    // Scaled down, both directions shrink alike and `tall` is ignored. Otherwise a pixel is never
    // lower than it is wide: zoom 3 with tall 10 gives 3 by 10, with tall 2 it gives 3 by 3.
    ZoomY = zoom < 0 ? zoom : std::max(zoom, tall);
    // Built once here so that a repaint while scrolling only scales it; at a positive zoom the
    // bits are drawn directly and the old picture is released.
    Picture = glyph && zoom < 0 ? GlyphImage(*glyph, order) : QImage();
    const QSize size = sizeHint();
    // The scroll area does not resize its widget, so the canvas sets its own size, and the scroll
    // ranges follow from it.
    setFixedSize(size);
    update();
}

QSize TGlyphCanvas::sizeHint() const
{
    if (!Glyph)
        return {1, 1};
    const auto side = [](std::int64_t n, int zoom) {
        // Scaled down, the division rounds up so that the last few bits still get a pixel: 10 bits
        // at -4 give (10 + 4 - 1) / 4 = 3.
        const std::int64_t pixels = zoom < 0 ? (n + -zoom - 1) / -zoom : n * zoom;
        // The extra pixel holds the closing grid line: 32 bits at zoom 8 take 257 pixels. The
        // clamp comes before the cast, so a huge glyph can't overflow int.
        return static_cast<int>(std::clamp<std::int64_t>(pixels + 1, 1, 1 << 22));
    };
    return {side(Glyph->Width(), ZoomX), side(Glyph->Figures.Rows, ZoomY)};
}

void TGlyphCanvas::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.fillRect(event->rect(), palette().color(QPalette::Window));
    if (!Glyph || Glyph->Figures.Rows <= 0)
        return;
    const QRect area = event->rect();
    if (ZoomX < 0) {
        // Scaled down: each pixel blends the bits it stands for (a dropped bit tints it); a glyph too large
        // for one picture shows every Nth bit.
        const int shrink = -ZoomX;
        if (!Picture.isNull()) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The target size is fractional to keep the scale exact: 10 bits at a shrink of 4
            // cover 2.5 pixels, not 3.
            p.drawImage(QRectF(0, 0, static_cast<double>(Picture.width()) / shrink,
                               static_cast<double>(Picture.height()) / shrink),
                        Picture);
            return;
        }
        // Takes the top left bit of each block: at a shrink of 4, the pixel at x 2, y 1 shows bit
        // 8 of row 4. The products are 64-bit, so they can't overflow before the comparison.
        for (int y = area.top(); y <= area.bottom() && std::int64_t{y} * shrink < Glyph->Figures.Rows; ++y)
            for (int x = area.left(); x <= area.right() && std::int64_t{x} * shrink < Glyph->Width(); ++x)
                PaintPixels(p, QRect(x, y, 1, 1),
                            Glyph->Pixel(std::int64_t{y} * shrink, std::int64_t{x} * shrink, Order));
        return;
    }
    // Only the bits in the part to paint: a glyph may be thousands of pixels wide.
    const std::int64_t width = Glyph->Width(), rows = Glyph->Figures.Rows;
    // From exposed pixels to bits, both ends included: at zoom 8, pixels 20 to 50 touch bits 2 to
    // 6. The upper limit matters at the closing line, where pixel 256 of a 32-bit row would
    // otherwise ask for bit 32.
    const std::int64_t x0 = std::max<std::int64_t>(0, area.left() / ZoomX);
    const std::int64_t x1 = std::min<std::int64_t>(width - 1, area.right() / ZoomX);
    const std::int64_t y0 = std::max<std::int64_t>(0, area.top() / ZoomY);
    const std::int64_t y1 = std::min<std::int64_t>(rows - 1, area.bottom() / ZoomY);
    const auto px = [this](std::int64_t x) { return static_cast<int>(x * ZoomX); };
    const auto py = [this](std::int64_t y) { return static_cast<int>(y * ZoomY); };
    // Lines cost each cell a pixel both ways, so they wait until the smaller side has at least 5.
    const bool grid = std::min(ZoomX, ZoomY) >= 5;
    for (std::int64_t y = y0; y <= y1; ++y)
        for (std::int64_t x = x0; x <= x1; ++x) {
            const QRect cell(px(x), py(y), ZoomX, ZoomY);
            // With a grid, the cell leaves its left column and top row to the lines: at zoom 8,
            // bit 2 spans pixels 16 to 23, its line is at 16 and its fill starts at 17.
            PaintPixels(p, grid ? cell.adjusted(1, 1, 0, 0) : cell, Glyph->Pixel(y, x, Order));
        }
    if (!grid)
        return; // no line over the bits themselves
    p.setPen(GridColour);
    // One line more than there are bits, to close the last cell; at the glyph's edge it falls on
    // the extra pixel from sizeHint.
    for (std::int64_t x = x0; x <= x1 + 1; ++x)
        p.drawLine(px(x), py(y0), px(x), py(y1 + 1));
    for (std::int64_t y = y0; y <= y1 + 1; ++y)
        p.drawLine(px(x0), py(y), px(x1 + 1), py(y));
    // Where one word of a row ends and the next begins: its grid line in another colour.
    p.setPen(WordLineColour);
    // Drawn after the grey lines so as to cover them. The glyph's outer edges stay grey: counting
    // starts at word 1, and for a width of 64 the loop reaches word 2 but 64 < 64 fails, leaving
    // the one line at bit 32.
    for (std::int64_t word = std::max<std::int64_t>(1, x0 / 32); word * 32 <= x1 + 1; ++word)
        if (word * 32 < width)
            p.drawLine(px(word * 32), py(y0), px(word * 32), py(y1 + 1));
}

// The reverse of the mapping in paintEvent, from a point on the canvas to a bit.
QString TGlyphCanvas::BitText(const QPoint& at) const
{
    // Negative points are refused first because division rounds toward zero: at zoom 8, -3 / 8 is
    // 0 and would name the first bit.
    if (!Glyph || at.x() < 0 || at.y() < 0)
        return {};
    // At zoom 8, pixel 20 is bit 2; at -4, pixel 3 is bit 12, the first of the four it stands for.
    const std::int64_t x = ZoomX < 0 ? std::int64_t{at.x()} * -ZoomX : at.x() / ZoomX;
    const std::int64_t row = ZoomY < 0 ? std::int64_t{at.y()} * -ZoomY : at.y() / ZoomY;
    // The closing grid line's pixel maps to one past the last bit and so ends here.
    if (x >= Glyph->Width() || row >= Glyph->Figures.Rows)
        return {};
    QString what;
    switch (Glyph->Pixel(row, x, Order)) {
    case TPixel::Clear: what = tr("clear"); break;
    case TPixel::Set: what = tr("set"); break;
    case TPixel::Dropped: what = tr("set, dropped by the conversion"); break;
    case TPixel::Cropped: what = tr("cropped by the negative start"); break;
    }
    // The order turns the bits round within a word but leaves the words in place, so the bit
    // number depends on it and the word number does not.
    return tr("Row %1, word %2, bit %3: %4").arg(row).arg(PixelWord(x)).arg(PixelBit(x, Order)).arg(what);
}

bool TGlyphCanvas::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        if (const QString text = BitText(help->pos()); !text.isEmpty())
            QToolTip::showText(help->globalPos(), text, this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

void TGlyphCanvas::wheelEvent(QWheelEvent* event)
{
    // A purely horizontal turn has no direction to zoom in, so it goes the same way as a wheel
    // without Ctrl.
    if ((event->modifiers() & Qt::ControlModifier) == 0 || event->angleDelta().y() == 0) {
        QWidget::wheelEvent(event); // the scroll area scrolls
        return;
    }
    // Only the sign of the turn counts: each event is one step, however large its delta.
    emit WheelZoom(event->angleDelta().y() > 0);
    // Accepted, so that the same turn does not also scroll the area around the canvas.
    event->accept();
}

TGlyphPane::TGlyphPane(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("GlyphPane"));
    setAccessibleName(tr("Glyph"));
    Heading = new QLabel(this);
    Heading->setObjectName(QStringLiteral("GlyphHeading"));
    Heading->setTextFormat(Qt::PlainText);
    // Made without a parent, because setWidget below gives it to the scroll area, which then
    // deletes it.
    Canvas_ = new TGlyphCanvas;
    Scroll = new QScrollArea(this);
    Scroll->setObjectName(QStringLiteral("GlyphScroll"));
    Scroll->setWidget(Canvas_);
    Scroll->setWidgetResizable(false);
    Scroll->setAlignment(Qt::AlignCenter);
    Scroll->setFocusPolicy(Qt::NoFocus);
    Scroll->setMinimumSize(120, 120);
    const auto button = [this](const QString& text, const QString& name, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setText(text);
        b->setObjectName(name);
        b->setToolTip(tip);
        b->setAccessibleName(tip);
        // Reached with Tab, but a click leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        return b;
    };
    ZoomOutButton = button(QStringLiteral("\u2212"), QStringLiteral("GlyphZoomOut"), tr("Zoom out (Ctrl+minus)"));
    ZoomInButton = button(QStringLiteral("+"), QStringLiteral("GlyphZoomIn"), tr("Zoom in (Ctrl+plus)"));
    FitButton = button(tr("Fit"), QStringLiteral("GlyphFit"), tr("Zoom to fit the pane (Ctrl+0)"));
    MsbFirst = new QCheckBox(tr("&Most significant bit first"), this);
    MsbFirst->setObjectName(QStringLiteral("GlyphMsbFirst"));
    MsbFirst->setToolTip(tr("Draw each word from bit 31 to bit 0 instead of the order the conversion streams a row"));
    OrderNote = new QLabel(this);
    OrderNote->setObjectName(QStringLiteral("GlyphOrder"));
    OrderNote->setWordWrap(true);
    Figures = new QLabel(this);
    Figures->setObjectName(QStringLiteral("GlyphFigures"));
    Figures->setWordWrap(true);
    Figures->setTextFormat(Qt::PlainText);
    Figures->setTextInteractionFlags(Qt::TextSelectableByMouse);

    auto* legend = new QGridLayout;
    // Follows the font's height so that the swatch matches its text, with a floor of 12 to keep
    // the hatches readable.
    const int swatch = std::max(12, fontMetrics().height());
    const std::array<std::pair<TPixel, QString>, 4> entries{{
        {TPixel::Set, tr("set")},
        {TPixel::Clear, tr("clear")},
        {TPixel::Dropped, tr("set, dropped by the conversion")},
        {TPixel::Cropped, tr("cropped by the negative start")},
    }};
    for (std::size_t k = 0; k < entries.size(); ++k) {
        auto* icon = new QLabel(this);
        icon->setPixmap(Swatch(entries[k].first, swatch));
        auto* text = new QLabel(entries[k].second, this);
        text->setWordWrap(true);
        legend->addWidget(icon, static_cast<int>(k), 0, Qt::AlignTop);
        legend->addWidget(text, static_cast<int>(k), 1);
    }
    legend->setColumnStretch(1, 1);

    auto* tools = new QHBoxLayout;
    tools->addWidget(ZoomOutButton);
    tools->addWidget(ZoomInButton);
    tools->addWidget(FitButton);
    tools->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Heading);
    layout->addWidget(Scroll, 1);
    layout->addLayout(tools);
    layout->addWidget(MsbFirst);
    layout->addWidget(OrderNote);
    layout->addLayout(legend);
    layout->addWidget(Figures);

    connect(ZoomInButton, &QToolButton::clicked, this, &TGlyphPane::ZoomIn);
    connect(ZoomOutButton, &QToolButton::clicked, this, &TGlyphPane::ZoomOut);
    connect(FitButton, &QToolButton::clicked, this, &TGlyphPane::FitZoom);
    connect(Canvas_, &TGlyphCanvas::WheelZoom, this, [this](bool in) { in ? ZoomIn() : ZoomOut(); });
    // A toggle of the box is what emits OrderChanged; a direct call of SetOrder moves the box
    // silently, so a listener that sets the order does not hear its own change.
    connect(MsbFirst, &QCheckBox::toggled, this, [this](bool msb) {
        SetOrder(msb ? TBitOrder::MostSignificantFirst : TBitOrder::Stream);
        emit OrderChanged(Order_);
    });
    // Must stay last: it runs Refresh, which uses the labels, buttons and canvas made above.
    ShowNothing({});
}

void TGlyphPane::ShowGlyph(const TGlyphBits& glyph, const QString& name, bool kept)
{
    // A copy, so the caller's glyph may go away after the call; the canvas is pointed at this one.
    Glyph = glyph;
    Name = name;
    Kept = kept;
    Nothing.clear();
    // While fitting, each new glyph gets a zoom for its own size; a zoom chosen by hand carries
    // over from glyph to glyph.
    if (Fit)
        Zoom_ = FittingZoom();
    Refresh();
}

void TGlyphPane::SetKept(bool kept)
{
    if (kept == Kept)
        return;
    Kept = kept;
    Refresh();
}

void TGlyphPane::ShowNothing(const QString& why)
{
    // The canvas still points at the old glyph until Refresh hands it null, so nothing may paint
    // between the two.
    Glyph.reset();
    Name.clear();
    Nothing = why;
    Refresh();
}

void TGlyphPane::SetOrder(TBitOrder order)
{
    Order_ = order;
    if (MsbFirst->isChecked() != (order == TBitOrder::MostSignificantFirst)) {
        // Without the blocker, the box's toggled signal would call back into SetOrder and emit
        // OrderChanged for a change that came from code.
        const QSignalBlocker quiet(MsbFirst);
        MsbFirst->setChecked(order == TBitOrder::MostSignificantFirst);
    }
    Refresh();
}

// The one way in for zooms from the buttons, the wheel and Fit; `fit` says whether later glyphs
// are to be fitted too.
void TGlyphPane::SetZoom(int zoom, bool fit)
{
    Fit = fit;
    Zoom_ = std::clamp(zoom, MinZoom, MaxZoom);
    // 0 is no scale and would be divided by, and -1 would mean one bit per pixel, which is what 1
    // already says.
    if (Zoom_ == 0 || Zoom_ == -1)
        Zoom_ = 1;
    Refresh();
}

void TGlyphPane::ZoomIn()
{
    // The first step above the current zoom, which need not be a step itself: a fitted 7 goes to
    // 8, and so does 6. Past the last step the zoom stays at the maximum, but fitting still ends.
    const auto next = std::upper_bound(Zooms.begin(), Zooms.end(), Zoom_);
    SetZoom(next == Zooms.end() ? MaxZoom : *next, false);
}

void TGlyphPane::ZoomOut()
{
    // Finds the first step not below the current zoom and takes the one before it: from 8 or from
    // a fitted 7 that is 6.
    const auto below = std::lower_bound(Zooms.begin(), Zooms.end(), Zoom_);
    SetZoom(below == Zooms.begin() ? MinZoom : *(below - 1), false);
}

void TGlyphPane::FitZoom() { SetZoom(FittingZoom(), true); }

// The largest zoom at which the whole glyph shows in the pane: whole pixels per bit where it fits at one,
// else as few bits per pixel as make it fit (at most eight).
int TGlyphPane::FittingZoom() const
{
    // With nothing to measure, the zoom stays as it is; this also keeps the divisions below off
    // zero.
    if (!Glyph || Glyph->Figures.Rows <= 0 || Glyph->Width() <= 0)
        return Zoom_;
    // The canvas is a pixel larger than its bits each way, so a glyph filling the viewport exactly
    // would bring up scroll bars.
    const QSize room = Scroll->viewport()->size() - QSize(2, 2);
    const std::int64_t across = room.width() / Glyph->Width();
    const std::int64_t down = room.height() / Glyph->Figures.Rows;
    // With room for 400 by 300 pixels, a glyph of 32 by 48 bits gets min(12, 6) = 6. The result
    // may lie between the steps of ZoomIn and ZoomOut.
    if (across >= 1 && down >= 1)
        return static_cast<int>(std::min<std::int64_t>(std::min(across, down), MaxZoom));
    // Smallest shrink first, so that the most detail survives: 1000 bits in 400 pixels fail at 2
    // (800) and pass at 4 (1600). If 8 fails too, the canvas scrolls.
    for (const int shrink : {2, 4, 8})
        if (Glyph->Width() <= std::int64_t{room.width()} * shrink &&
            Glyph->Figures.Rows <= std::int64_t{room.height()} * shrink)
            return -shrink;
    return MinZoom;
}

// Fitted, a glyph whose rows are far wider than it is high (big fonts' rows are hundreds of bits) gets
// taller pixels, up to eight times their width, to fill the pane's height: the format says nothing of a
// pixel's shape on the target. Zoomed by hand, pixels are square.
int TGlyphPane::FittingHeight() const
{
    if (!Glyph || Glyph->Figures.Rows <= 0 || Zoom_ < 1)
        return Zoom_;
    // Room for a horizontal scroll bar is set aside whether or not one shows, so its appearing
    // can't push the last rows out. With 302 pixels and a bar of 14, 40 rows get 286 / 40 = 7
    // each.
    const std::int64_t down =
        (Scroll->viewport()->height() - 2 - Scroll->horizontalScrollBar()->sizeHint().height()) / Glyph->Figures.Rows;
    // The lower bound wins when the rows are many, so a pixel is never flatter than square; at
    // zoom 1 the height lies between 1 and 8.
    return static_cast<int>(std::clamp<std::int64_t>(down, Zoom_, std::int64_t{Zoom_} * 8));
}

void TGlyphPane::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Fit && Glyph)
        Refresh();
}

QString TGlyphPane::OrderText() const
{
    return Order_ == TBitOrder::Stream
               ? tr("Left to right as the conversion streams a row: bit 0 of word 0 is the leftmost pixel, bit 31 of "
                    "a word is followed by bit 0 of the next. What a bit means on the target's screen the format "
                    "does not say.")
               : tr("Each word from its most significant bit: bit 31 of word 0 is the leftmost pixel, words left to "
                    "right. What a bit means on the target's screen the format does not say.");
}

QString TGlyphPane::FiguresText() const
{
    if (!Glyph)
        return Nothing;
    const TGlyphFigures& f = Glyph->Figures;
    QStringList lines;
    lines << tr("Rows: %1 of %2 words (%3 pixels)").arg(Count(f.Rows), Count(f.RowWords), Count(Glyph->Width()));
    lines << (f.TrailingWords > 0
                  ? tr("Words: %1, of which %2 past the last whole row").arg(Count(f.Words), Count(f.TrailingWords))
                  : tr("Words: %1").arg(Count(f.Words)));
    // Tested before Kept: when no text uses the font, that is the reason given, whatever the
    // choice says of the code.
    if (!f.Used)
        lines << tr("Words after: none: no text entry uses this font");
    else if (!Kept)
        lines << tr("Words after: none: the choice drops this code (%1 when kept)").arg(Count(f.WordsAfter));
    else
        lines << tr("Words after: %1").arg(Count(f.WordsAfter));
    // Rows lose bits in a big font's conversion, so for other fonts the line gives the reason
    // instead of a bare 0.
    if (!f.Big)
        lines << tr("Rows that lose bits: none: the font is not big, its rows are copied as they are");
    else
        lines << (f.LostBits == 1
                      ? tr("Rows that lose bits: %1 (1 set bit dropped by the conversion)").arg(Count(f.LostRows))
                      : tr("Rows that lose bits: %1 (%2 set bits dropped by the conversion)")
                            .arg(Count(f.LostRows), Count(f.LostBits)));
    if (f.CroppedWords > 0)
        lines << tr("Cropped: the first %1 of each row's words, by the negative start").arg(Count(f.CroppedWords));
    return lines.join(QLatin1Char('\n'));
}

// Brings every widget in line with the pane's fields. It changes none of those fields, so it can
// be called again at no risk to the state.
void TGlyphPane::Refresh()
{
    // A glyph may exist without one whole row. Then the canvas gets null and hides and the zoom
    // buttons go grey, but the heading and the figures still describe it.
    const bool shown = Glyph && Glyph->Figures.Rows > 0;
    Heading->setText(Glyph ? tr("Glyph of %1").arg(Name) : tr("Glyph"));
    Canvas_->SetGlyph(shown ? &*Glyph : nullptr, Order_, Zoom_, Fit ? FittingHeight() : Zoom_);
    Canvas_->setVisible(shown);
    const QString figures = FiguresText();
    Figures->setText(Glyph && Glyph->Figures.Rows == 0
                         ? tr("No whole row: nothing to draw.") + QLatin1Char('\n') + figures
                         : figures);
    OrderNote->setText(OrderText());
    FitButton->setEnabled(shown);
    ZoomInButton->setEnabled(shown && Zoom_ < MaxZoom);
    ZoomOutButton->setEnabled(shown && Zoom_ > MinZoom);
    // For assistive technology: the figures and the count of dropped bits, in one description.
    QString description = QString(figures).replace(QLatin1Char('\n'), QStringLiteral("; "));
    // Added even for a font that is not big, whose figures do not state a number of dropped bits.
    if (Glyph)
        description +=
            QStringLiteral("; ") + (Glyph->Figures.LostBits == 1
                                        ? tr("1 set bit the conversion drops")
                                        : tr("%1 set bits the conversion drops").arg(Count(Glyph->Figures.LostBits)));
    setAccessibleName(Glyph ? tr("Glyph of %1").arg(Name) : tr("Glyph"));
    setAccessibleDescription(description);
    // The canvas carries the same name and description as the pane, so a screen reader gets them
    // from either one.
    Canvas_->setAccessibleName(accessibleName());
    Canvas_->setAccessibleDescription(description);
}

} // namespace qx::ui
