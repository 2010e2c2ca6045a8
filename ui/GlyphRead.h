#pragma once

#include "Worker.h"
#include "editor/EditorState.h"
#include "formats/FileSystem.h"
#include "generate/GlyphBits.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <vector>

namespace qx::ui {

// Glyphs read from the job's font data file for the Characters view, off the GUI thread (TWorker) on a
// copy of the job: one code's glyph for the glyph pane, or every glyph of a font small enough for a
// grid cell. A glyph too large to draw is not read: the fault says so. A read cancelled gives nothing.
class TGlyphRead final : public QObject {
    Q_OBJECT

public:
    // The largest glyph the pane draws, the largest a grid cell draws, and the most words a font's grid
    // reads in all.
    static constexpr std::int64_t MaxGlyphWords = std::int64_t{1} << 20;
    static constexpr std::int64_t MaxCellGlyphWords = 4096;
    static constexpr std::int64_t MaxGridWords = std::int64_t{1} << 22;
    // `code` -1: every glyph of the font, for its grid.
    TGlyphRead(const TEditorState& editor, int font, int code, TFileSystem& fs, QObject* parent = nullptr);
    ~TGlyphRead() override;
    TGlyphRead(const TGlyphRead&) = delete;
    TGlyphRead& operator=(const TGlyphRead&) = delete;

    void Start();
    void Cancel() { Worker.Stop(); }
    bool Cancelled() const { return Worker.StopRequested(); }

    // Once Finished has come.
    int Font() const { return FontIndex; }
    int Code() const { return CodeRead; }
    const TGlyphBits& Glyph() const { return One; }
    // Every code's glyph; one too large for a cell, empty or unreadable has no rows.
    const std::vector<TGlyphBits>& Grid() const { return All; }
    const QString& Error() const { return Fault; }

signals:
    void Finished();

private:
    void Read(); // in the worker thread

    TEditorState Editor;
    int FontIndex;
    int CodeRead;
    TFileSystem& Fs;
    TGlyphBits One;
    std::vector<TGlyphBits> All;
    QString Fault;
    TWorker Worker; // last: it ends the read before the rest goes
};

} // namespace qx::ui
