#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>

namespace qx::ui {

// What the window remembers between sessions, in the user's settings: QSettings under the organisation
// and application names the program sets at start (tests point QSettings at a file of their own). Make
// one where it is needed; every instance reads and writes the same store.
class TSettings {
public:
    static constexpr int MaxRecentFiles = 8;

    // The folder of the last job imported; empty before the first.
    QString LastFolder() const;
    void SetLastFolder(const QString& folder);

    // The jobs imported, the latest first, without repeats, at most MaxRecentFiles.
    QStringList RecentFiles() const;
    // Puts `file` (made absolute) first.
    void AddRecentFile(const QString& file);
    void RemoveRecentFile(const QString& file);
    void ClearRecentFiles();

    // A window's geometry (QWidget::saveGeometry) and a view's state (such as a header's sort), by name;
    // empty when none was kept.
    QByteArray Geometry(const QString& window) const;
    void SetGeometry(const QString& window, const QByteArray& geometry);
    QByteArray ViewState(const QString& view) const;
    void SetViewState(const QString& view, const QByteArray& state);

    // The answer kept for a question the user told not to ask again (`question` is a short key such as
    // "over-capacity"); empty while the question is still to be asked.
    QString RememberedAnswer(const QString& question) const;
    void RememberAnswer(const QString& question, const QString& answer);
    // The question before writing an output that does not fit the target's memory: the answer kept for
    // it, WriteAnswer or FitAnswer, or empty while it is asked (also for a value this program does not
    // know, as a hand-edited file may hold). Setting it empty asks again.
    static constexpr const char* WriteAnswer = "write";
    static constexpr const char* FitAnswer = "fit";
    QString OverCapacityAnswer() const;
    void SetOverCapacityAnswer(const QString& answer);

    // How the Characters view draws glyphs: each word most significant bit first (else in the order the
    // conversion streams a row), and in the grid's cells (else each code's character).
    bool MostSignificantBitFirst() const;
    void SetMostSignificantBitFirst(bool msbFirst);
    bool GlyphsInGrid() const;
    void SetGlyphsInGrid(bool glyphs);

private:
    QSettings Store;
};

} // namespace qx::ui
