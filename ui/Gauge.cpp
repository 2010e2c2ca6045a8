/*
 * Paints a two-colour bar by hand from two separate numbers: the inherited value, kept within
 * 0..100, sets the filled width, while figure_ feeds the text and may be larger. The setters store
 * what they are given and request a repaint, and paintEvent reads it all back.
 */
#include "Gauge.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include <algorithm>

namespace qx::ui {

TGauge::TGauge(QWidget* parent) : QProgressBar(parent)
{
    setRange(0, 100);
    setValue(0);
}

void TGauge::SetProgress(int progress)
{
    // Clamped before the cast, as a negative int would turn into a huge unsigned figure.
    SetProgress(progress, static_cast<std::uint64_t>(std::clamp(progress, 0, 100)));
}

void TGauge::SetProgress(int progress, std::uint64_t figure)
{
    figure_ = figure;
    setValue(std::clamp(progress, 0, 100));
    // Needed even when the value stays put: going from 137 to 150 leaves it at 100 but changes the
    // text.
    update();
}

void TGauge::SetForeColor(const QColor& color)
{
    if (color == foreColor_)
        return;
    foreColor_ = color;
    update();
}

void TGauge::SetCaption(const QString& caption)
{
    if (caption == caption_)
        return;
    caption_ = caption;
    update();
}

QString TGauge::Text() const
{
    if (caption_.isEmpty())
        return QStringLiteral("%1%").arg(figure_);
    return caption_.contains(QLatin1String("%1")) ? caption_.arg(figure_) : caption_;
}

QSize TGauge::sizeHint() const { return {100, fontMetrics().height() + 4}; }

void TGauge::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const QRect frame = rect();
    p.fillRect(frame, backColor_);
    p.setPen(palette().color(QPalette::Dark));
    // A one-pixel outline reaches one pixel past the rectangle's width and height, hence the -1.
    p.drawRect(frame.adjusted(0, 0, -1, -1));

    const QRect inner = frame.adjusted(1, 1, -1, -1);
    // Rounds down: 98 pixels at 33 give 32, and 100 fills the whole width.
    const int filledWidth = inner.width() * value() / 100;
    const QRect filled(inner.left(), inner.top(), filledWidth, inner.height());
    const QRect empty(inner.left() + filledWidth, inner.top(), inner.width() - filledWidth, inner.height());
    p.fillRect(filled, foreColor_);

    // The same centred text twice, each copy clipped to one part of the bar.
    const QString text = Text();
    p.setClipRect(empty);
    p.setPen(foreColor_);
    p.drawText(inner, Qt::AlignCenter, text);
    p.setClipRect(filled);
    p.setPen(backColor_);
    p.drawText(inner, Qt::AlignCenter, text);

    if (hasFocus()) {
        // The clip still covers just the filled part and would cut the focus frame there.
        p.setClipping(false);
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inner.adjusted(1, 1, -1, -1);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

} // namespace qx::ui
