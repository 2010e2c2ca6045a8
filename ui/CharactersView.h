#pragma once

#include "generate/GlyphBits.h"
#include "generate/Projection.h"

#include <QAbstractTableModel>
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QWidget>

#include <array>

#include <vector>

class QCheckBox;
class QLabel;
class QPushButton;

namespace qx::ui {

class TGlyphPane;
class TSettings;

// Where a window of `size` (its frame included) goes beside `main` (the main window's frame) on a screen
// whose free area is `screen`: right of it where there is room, else left of it, else on the side with
// more room; always within the screen, as far as the window's size allows.
QPoint PlaceBeside(const QRect& main, const QSize& size, const QRect& screen);

// The code a user typed to go to: a character ("A", "é": its code, up to 255) or a code in hex ("0x41",
// "0X7f"); -1 for anything else.
int TypedCode(const QString& text);

// How far the window has read the job's glyphs for the set bits the conversion drops (off the GUI thread:
// TLostRowsRead). Until they are read, a code's LostRows is -1 and its font's LostKnown false.
enum class TLostRowsState {
    NotRead, // not yet: the view has not been shown for this job, or a Generate run goes on
    Reading,
    Read, // as far as the font data file could be read
};

// The 256 codes of one font as a 16 x 16 table (row = high hex digit, column = low one), read from the
// projection's character model: each cell shows the character (Latin-1; its hex code for control and
// blank codes), dimmed when the font has no glyph for it, struck out and greyed when the choice drops it,
// tinted when its rows hold set bits the conversion drops. Its tooltip and accessible description give the
// code's figures (a glyph's rows not yet read say so); its accessible name holds the code in hex and the
// character ("0x3A ':'").
class TCharactersModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    using QAbstractTableModel::QAbstractTableModel;

    void ShowFont(const TFontProjection& font, TLostRowsState lost = TLostRowsState::Read);
    void Clear();
    bool HasFont() const { return Font.Font != 0; }
    const TFontProjection& FontShown() const { return Font; }

    static int CodeAt(const QModelIndex& index) { return index.row() * 16 + index.column(); }
    // Whether a text the font's choice names asks for `code` (TFontChoice::TextCodes).
    bool AskedByText(int code) const { return Font.Choice.TextCodes.test(static_cast<std::size_t>(code)); }
    QModelIndex IndexOf(int code) const { return index(code / 16, code % 16); }

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 16; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : 16; }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

    // The cell's text ("A", or "0x1F" for a control or blank code), name and description.
    static QString CellText(int code);
    static QString CellName(int code);
    QString Description(int code) const;

    // The glyphs drawn in the cells instead of the characters (one picture per code, a null one where
    // there is none to draw), or none: the characters.
    void SetGlyphImages(std::vector<QImage> images);
    const QImage* GlyphImageOf(int code) const;
    bool DrawsGlyphs() const { return !Glyphs.empty(); }

private:
    void MakeFonts();

    TFontProjection Font;
    TLostRowsState LostState = TLostRowsState::Read;
    // The application's font (Base) as a cell shows it: struck out [1], smaller for codes shown in hex
    // [2], bold and underlined for a code chosen by itself [4], italic for a code a text asks for [8], and
    // their sums.
    QFont Base;
    std::array<QFont, 16> Fonts;
    bool FontsMade = false;
    std::vector<QImage> Glyphs;
};

// Draws a cell: the glyph's picture scaled where the model has one and the cell is large enough, else
// the character; a mark in its corner where the code's rows hold set bits the conversion drops, so that
// the amber background is not the only sign.
class TCharacterCellDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// The table itself: arrow keys move, Shift with them selects the codes from where it started in code
// order (not a rectangle), Space toggles the selected codes, a click toggles one code and Shift+click the
// range from the current cell.
class TCharactersTable final : public QTableView {
    Q_OBJECT

public:
    explicit TCharactersTable(QWidget* parent = nullptr);

    // The selected codes (the current one when none is), as the command line and the job file write
    // them: "0x41-0x43,0x61".
    QString SelectedCodesText() const;
    // Puts SelectedCodesText on the clipboard.
    void CopyCodes() const;
    // Typing goes to a code: a character, or "0x" and its hex digits.
    void keyboardSearch(const QString& search) override;

signals:
    // The user asked to toggle `codes`: each to the opposite of whether the first is kept now.
    void ToggleCodes(const QList<int>& codes);
    void CurrentCodeChanged(int code);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

private:
    void SelectCodes(int first, int last);
    int Anchor = -1;        // where a Shift range starts: the current cell, unless Shift moved it
    bool Extending = false; // Shift is moving the current cell
    QString Typed;          // what was typed to go to a code, within the keyboard interval
    QElapsedTimer TypedAt;
};

// View > Characters: the selected big font's codes, beside the main window, with Reset to groups. The
// main window shows each new projection in it while it shows; hidden, it is not refreshed.
class TCharactersView final : public QWidget {
    Q_OBJECT

public:
    explicit TCharactersView(QWidget* parent = nullptr);

    // Shows font `font` of `projection` (0: no big font selected), its glyphs read as far as `lost` says;
    // `lostFault`: the fault that ended the last read before its end (empty when none did).
    void ShowProjection(const TProjection& projection, int font, const QString& fontLabel,
                        TLostRowsState lost = TLostRowsState::Read, const QString& lostFault = {});
    // The line under the table: what the conversion drops of the kept glyphs, or that it is being read.
    QString LostNote() const;

    TCharactersModel* Model() const { return Model_; }
    TCharactersTable* Table() const { return Table_; }
    QPushButton* ResetButton() const { return Reset; }
    TGlyphPane* Pane() const { return Pane_; }
    QCheckBox* GlyphsBox() const { return GlyphsInGrid; }
    QString Heading() const;
    // The font shown (0: none) and the code of the current cell (-1: none).
    int FontShown() const { return LatestFont; }
    int CurrentCode() const;

    // The glyph of the current cell, read for the pane (CurrentCodeChanged asks for it), or why it could
    // not be; one of another font or code than the current one is of no use and dropped.
    void ShowGlyph(int font, int code, const TGlyphBits& glyph);
    void ShowGlyphFault(int font, int code, const QString& fault);
    // The glyphs of every code of `font`, for the grid's cells (GlyphsWanted asks for them); a glyph not
    // read has no rows.
    void ShowGridGlyphs(int font, const std::vector<TGlyphBits>& glyphs);
    // Another job: the glyphs shown are of no use any more; they are asked for again.
    void ForgetGlyphs();

    void SaveSettings(TSettings& settings) const;
    void RestoreSettings(const TSettings& settings);
    bool HasKeptGeometry() const { return KeptGeometry || ShownOnce; }
    QSize sizeHint() const override;

signals:
    void ToggleCodes(int font, const QList<int>& codes);
    void ResetToGroups(int font);
    // The pane needs the glyph of `code` of `font`; the grid needs every glyph of `font`.
    void GlyphWanted(int font, int code);
    void GridGlyphsWanted(int font);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void Fill();
    void ConnectGlyphControls();
    void AskForGlyph();
    void MakeGridImages();

    TCharactersModel* Model_ = nullptr;
    TCharactersTable* Table_ = nullptr;
    QLabel* Title = nullptr;
    QLabel* Lost = nullptr;
    QPushButton* Reset = nullptr;
    TGlyphPane* Pane_ = nullptr;
    QCheckBox* GlyphsInGrid = nullptr;
    std::vector<TGlyphBits> GridGlyphs; // of GridFont, for the cells
    int GridFont = 0;
    int GlyphAsked = -1; // font * 256 + code of the glyph the pane waits for
    bool NewJob = false; // the glyphs shown were of the job before
    TProjection Latest;
    int LatestFont = 0;
    QString LatestLabel;
    TLostRowsState LatestLost = TLostRowsState::Read;
    QString LatestFault;
    bool Stale = false;
    bool KeptGeometry = false;
    bool ShownOnce = false;
};

} // namespace qx::ui
