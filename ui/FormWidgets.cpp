/*
 * Keyboard handling and painting that differ from stock Qt widgets in one narrow case each. The
 * list and the label test for their case first and hand everything else to the base class. The
 * arrow-key filter is a separate object that installs itself on the widgets it is given, so they
 * need no subclass.
 */
#include "FormWidgets.h"

#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

namespace qx::ui {

TBigFontsList::TBigFontsList(QWidget* parent) : QListWidget(parent) {}

void TBigFontsList::keyPressEvent(QKeyEvent* event)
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
            // Current row and selection change in one call; other keys leave row at -1 and reach
            // the base class.
            setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
            event->accept();
            return;
        }
    }
    QListWidget::keyPressEvent(event);
}

TVerticalArrowKeys::TVerticalArrowKeys(const QList<QWidget*>& widgets, QObject* parent)
    : QObject(parent), Widgets(widgets)
{
    for (QWidget* w : Widgets)
        w->installEventFilter(this);
}

bool TVerticalArrowKeys::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if ((key->key() != Qt::Key_Up && key->key() != Qt::Key_Down) || key->modifiers() != Qt::NoModifier)
        return false;
    // Geometry is relative to the parent, so these heights compare correctly only among widgets
    // with the same parent.
    const int from = static_cast<QWidget*>(watched)->geometry().center().y();
    const bool down = key->key() == Qt::Key_Down;
    QWidget* best = nullptr;
    for (QWidget* w : Widgets) {
        const int y = w->geometry().center().y();
        if (!w->isEnabled() || !w->isVisible() || (down ? y <= from : y >= from))
            continue;
        // Keeps the nearest candidate: from centre 10 with others at 30 and 50, Down picks 30, or
        // 50 if 30 is disabled.
        if (!best || (down ? y < best->geometry().center().y() : y > best->geometry().center().y()))
            best = w;
    }
    if (best)
        best->setFocus(down ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Consumed even without a target; otherwise the widget's own arrow handling could move the
    // focus.
    return true;
}

void TElidedLabel::paintEvent(QPaintEvent* event)
{
    const QRect room = contentsRect();
    if (fontMetrics().horizontalAdvance(text()) <= room.width()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    style()->drawItemText(&painter, room, static_cast<int>(alignment()), palette(), isEnabled(),
                          fontMetrics().elidedText(text(), Qt::ElideRight, room.width()), foregroundRole());
}

} // namespace qx::ui
