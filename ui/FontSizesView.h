#pragma once

#include "generate/Projection.h"

#include <QWidget>

class QLabel;
class QTableWidget;

namespace qx::ui {

// A font's size in words and in bytes, as the window writes it: "12,288 words (49,152 bytes)".
QString WordsAndBytes(std::int64_t words);
// The groups a big font keeps, by the names qxfont gives them ("digits, upper"; "none").
QString KeptGroupsText(const TFontOptions& kept);
// The projection for the status bar: "Projected 16.2 MiB of 31.0 MiB (52%)".
QString ProjectionText(const TMemoryUsage& memory);

// The "Font sizes" window: every font of the job with its size before and after the Generate pass, as the
// core projects them for the current options, then the bitmaps and the total. Not modal; the main window
// shows each new projection in it. The table sorts by any column.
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

    QTableWidget* Table() const { return Table_; }
    QString TotalText() const;

    QSize sizeHint() const override;

private:
    QTableWidget* Table_ = nullptr;
    QLabel* Bitmaps = nullptr;
    QLabel* Total = nullptr;
};

} // namespace qx::ui
