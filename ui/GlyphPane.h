#pragma once

#include "generate/GlyphBits.h"

#include <QImage>
#include <QString>
#include <QWidget>

#include <optional>

class QCheckBox;
class QLabel;
class QScrollArea;
class QToolButton;

namespace qx::ui {

// How a pixel of a glyph is drawn, here and in the grid's cells: set bits dark, clear ones light, set
// bits the conversion drops in a colour and a hatch (so that colour is not the only sign), the words a
// negative start crops shaded.
void PaintPixels(class QPainter& painter, const QRect& rect, TPixel pixel);
// The glyph as a picture of one image pixel per bit, for a grid cell to draw scaled.
QImage GlyphImage(const TGlyphBits& glyph, TBitOrder order);

// The glyph itself, row by row, in the order chosen: `zoom` pixels per bit (a negative zoom -N: one pixel
// for N bits each way, the glyph scaled down).
class TGlyphCanvas final : public QWidget {
    Q_OBJECT

public:
    explicit TGlyphCanvas(QWidget* parent = nullptr);

    // `zoom` pixels per bit across, `tall` (at least `zoom`) down.
    void SetGlyph(const TGlyphBits* glyph, TBitOrder order, int zoom, int tall);
    int Shrink() const { return ZoomX < 0 ? -ZoomX : 1; }
    QSize sizeHint() const override;
    // What the bit under `at` is, for its tooltip: "Row 3, word 2, bit 6: set, dropped by the conversion";
    // empty off the glyph.
    QString BitText(const QPoint& at) const;

signals:
    // Ctrl with the wheel: up zooms in.
    void WheelZoom(bool in);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const TGlyphBits* Glyph = nullptr;
    TBitOrder Order = TBitOrder::Stream;
    int ZoomX = 1;
    int ZoomY = 1;
    QImage Picture; // the glyph at one pixel a bit, drawn scaled down at a negative zoom
};

// The Characters view's glyph pane: the current code's glyph drawn from its bits, as the target gets
// them, at a zoom that fits (Ctrl+wheel, Ctrl+plus and Ctrl+minus zoom; Fit fits again), its figures,
// a legend and the bit order, which a box turns to most significant bit first.
class TGlyphPane final : public QWidget {
    Q_OBJECT

public:
    // Pixels per bit; a negative zoom -N shows N bits a pixel each way (for a glyph larger than the pane).
    static constexpr int MinZoom = -8;
    static constexpr int MaxZoom = 64;

    explicit TGlyphPane(QWidget* parent = nullptr);

    // Shows `glyph`, named `name` ("0x41 'A'"); `kept`: the choice keeps the code, so that the words
    // after the conversion are what the output gets.
    void ShowGlyph(const TGlyphBits& glyph, const QString& name, bool kept);
    // Whether the choice keeps the glyph shown (its words after the conversion are the output's or none).
    void SetKept(bool kept);
    // Shows no glyph, and why ("No glyph", a read's fault).
    void ShowNothing(const QString& why);
    bool HasGlyph() const { return Glyph.has_value(); }
    const TGlyphBits* Shown() const { return Glyph ? &*Glyph : nullptr; }

    TBitOrder Order() const { return Order_; }
    void SetOrder(TBitOrder order);
    int Zoom() const { return Zoom_; }
    bool Fitting() const { return Fit; }
    void ZoomIn();
    void ZoomOut();
    void FitZoom();

    // The figures as the pane writes them, the sentence on the bit order and the accessible description.
    QString FiguresText() const;
    QString OrderText() const;
    TGlyphCanvas* Canvas() const { return Canvas_; }
    QCheckBox* OrderBox() const { return MsbFirst; }

signals:
    void OrderChanged(TBitOrder order);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void SetZoom(int zoom, bool fit);
    int FittingZoom() const;
    int FittingHeight() const;
    void Refresh();

    std::optional<TGlyphBits> Glyph;
    QString Name;
    bool Kept = false;
    QString Nothing;
    TBitOrder Order_ = TBitOrder::Stream;
    int Zoom_ = 8;
    bool Fit = true;
    TGlyphCanvas* Canvas_ = nullptr;
    QScrollArea* Scroll = nullptr;
    QLabel* Heading = nullptr;
    QLabel* Figures = nullptr;
    QLabel* OrderNote = nullptr;
    QCheckBox* MsbFirst = nullptr;
    QToolButton* ZoomInButton = nullptr;
    QToolButton* ZoomOutButton = nullptr;
    QToolButton* FitButton = nullptr;
};

} // namespace qx::ui
