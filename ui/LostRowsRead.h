#pragma once

#include "Worker.h"
#include "editor/EditorState.h"
#include "formats/FileSystem.h"

#include <QObject>
#include <QString>

#include <cstdint>

namespace qx::ui {

// The job's big fonts' glyphs read for the set bits the conversion drops (the core's ReadLostRows), off
// the GUI thread (TWorker) on a copy of the job: on a large font data file this takes as long as reading
// the big fonts' part of it. Cancel stops it at its next buffer of words; a read that was stopped gives
// nothing. The window applies what it found only to the job it was started for (`job`, the window's count
// of its imports).
class TLostRowsRead final : public QObject {
    Q_OBJECT

public:
    TLostRowsRead(const TEditorState& editor, std::uint64_t job, TFileSystem& fs, QObject* parent = nullptr);
    // Stops a read still going and waits for it to end.
    ~TLostRowsRead() override;
    TLostRowsRead(const TLostRowsRead&) = delete;
    TLostRowsRead& operator=(const TLostRowsRead&) = delete;

    void Start();
    void Cancel() { Worker.Stop(); }

    // Once Finished has come: the job it read, whether it was stopped, the fault that ended it (as the
    // user reads it, a changed file too; empty when it read to the end), the job's file that was not the
    // one imported (then nothing was found) and what it found.
    std::uint64_t Job() const { return JobNumber; }
    bool Cancelled() const { return Worker.StopRequested(); }
    const QString& Error() const { return Fault; }
    const QString& ChangedFile() const { return Changed; }
    const TPerFont<TFontLostRows>& Lost() const { return Found; }

signals:
    void Finished();

private:
    void Read(); // in the worker thread

    TEditorState Editor;
    std::uint64_t JobNumber;
    TFileSystem& Fs;
    TPerFont<TFontLostRows> Found{};
    QString Fault;
    QString Changed;
    TWorker Worker; // last: it ends the read before the rest goes
};

} // namespace qx::ui
