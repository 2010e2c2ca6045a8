#pragma once

#include "generate/Projection.h"

#include <QWidget>

#include <array>
#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QTableWidget;
class QTableWidgetItem;

namespace qx::ui {

// A count as every figure of the window shows it: "34,455,656".
QString Grouped(std::uint64_t value);
// A font's size in words and in bytes, as the window writes it: "12,288 words (49,152 bytes)".
QString WordsAndBytes(std::int64_t words);
// The groups a big font keeps, by the names qxfont gives them ("digits, upper"; "none").
QString KeptGroupsText(const TFontOptions& kept);
// A font's Kept column: its groups ("all" for a font that is not big), then the codes its choice adds and
// drops by themselves ("digits, upper; 2 added, 1 dropped").
QString KeptText(const TFontProjection& font);
// The projection for the status bar: "Projected 16.2 MiB of 31.0 MiB (52%)".
QString ProjectionText(const TMemoryUsage& memory);

class TSettings;

// The "Font sizes" window: every font of the job with its size before and after the Generate pass, as the
// core projects them for the current options, then the bitmaps and the total. Not modal; the main window
// shows each new projection in it. The table sorts by any column: a click on its heading, or "Sort by" and
// "Descending" from the keyboard. Esc and the desktop's Close key (Ctrl+W) close it.
class TFontSizesView : public QWidget {
    Q_OBJECT

public:
    enum EColumn {
        ColFont,
        ColName,
        ColUsed,
        ColBig,
        ColKept,
        ColWordsBefore,
        ColBytesBefore,
        ColWordsAfter,
        ColBytesAfter,
        ColumnCount
    };

    explicit TFontSizesView(QWidget* parent = nullptr);

    void ShowProjection(const TProjection& projection);
    void Clear();
    // Shows the latest projection now, shown or not, every column fitted to its contents (before the view
    // works out its size). In between, a column only widens where a new text needs it.
    void Refresh();

    QTableWidget* Table() const { return Table_; }
    QString TotalText() const;
    QComboBox* SortColumn() const { return SortBy; }
    QCheckBox* SortDescending() const { return Descending; }

    // Its geometry and sort, kept between sessions. Restoring a geometry makes it the one the view shows
    // at first; without one the view takes the size its contents need.
    void SaveSettings(TSettings& settings) const;
    void RestoreSettings(const TSettings& settings);
    // A geometry from the settings, or the one the view had when it was last shown in this session.
    bool HasKeptGeometry() const { return KeptGeometry || ShownOnce; }

    QSize sizeHint() const override;

protected:
    // A hidden view is not refreshed: it shows the latest projection when it is shown.
    void showEvent(QShowEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QTableWidget* Table_ = nullptr;
    QLabel* Bitmaps = nullptr;
    QLabel* Total = nullptr;
    QComboBox* SortBy = nullptr;
    QCheckBox* Descending = nullptr;
    bool KeptGeometry = false;
    bool ShownOnce = false; // only a geometry the user has seen is kept
    TProjection Latest;     // the projection to show
    bool Stale = false;     // the table does not show Latest yet
    // Each font's cells, by font and column, wherever the sort has put their rows.
    std::vector<std::array<QTableWidgetItem*, ColumnCount>> Cells;
    std::array<int, ColumnCount> Widest{}; // the widest text each column has held since it was fitted

    void ShowSort(int column, Qt::SortOrder order);
    void Fill();
    void FillAnew();
    void FitColumn(int column);
    void FitColumns();
    void GrowToColumns();
    void ShowTotals();
};

} // namespace qx::ui
