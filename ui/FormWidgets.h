#pragma once

// The window's own variants of Qt's controls: the big-font list, the keys among the option boxes and the
// status that ends in an ellipsis.

#include <QLabel>
#include <QList>
#include <QListWidget>
#include <QObject>

namespace qx::ui {

// The big-font list. Right after an import it has no selection; the first arrow key, Home, End or page
// key then selects the row it lands on (the first or the last), where the view alone would move from the
// row it marks as current without selecting it, or not move at all.
class TBigFontsList final : public QListWidget {
public:
    explicit TBigFontsList(QWidget* parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Up and Down move the focus among `widgets` in their order on screen, from top to bottom, skipping those
// that cannot take it; at the top or the bottom the focus stays.
class TVerticalArrowKeys final : public QObject {
public:
    TVerticalArrowKeys(const QList<QWidget*>& widgets, QObject* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> Widgets;
};

// A label that, when its room is too narrow for its text, draws the text cut short behind an ellipsis
// instead of cut off mid-word ("Waiting for another r"). Its text, as read by tests and assistive
// technology, stays whole.
class TElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace qx::ui
