#pragma once

#include <QColor>
#include <QProgressBar>

#include <cstdint>

namespace qx::ui {

// A horizontal bar that fills from the left to a progress of 0..100 and prints that progress as "N%"
// in its middle. The text takes the background colour where it lies over the filled part and the bar
// colour where it lies over the empty part, so it stays readable at any progress and in any bar colour.
// It is a progress bar of range 0..100 underneath, so assistive technology reads it as one, with its value.
class TGauge : public QProgressBar {
    Q_OBJECT

public:
    explicit TGauge(QWidget* parent = nullptr);

    int Progress() const { return value(); }
    // Clamped to 0..100.
    void SetProgress(int progress);
    // The bar at `progress` (clamped to 0..100) and the text at `figure`, which may pass 100 ("137%").
    void SetProgress(int progress, std::uint64_t figure);
    QColor ForeColor() const { return foreColor_; }
    void SetForeColor(const QColor& color);
    // What the figure is, shown with it: "Last output: %1%" puts the figure in place of %1; a caption
    // without %1 is shown alone (no figure to show). Empty: the figure alone, "N%".
    void SetCaption(const QString& caption);
    QString Text() const;
    QString text() const override { return Text(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor foreColor_ = Qt::black;
    QColor backColor_ = Qt::white;
    std::uint64_t figure_ = 0;
    QString caption_;
};

} // namespace qx::ui
