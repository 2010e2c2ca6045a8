#pragma once

#include "Worker.h"
#include "editor/EditorState.h"
#include "formats/FileSystem.h"
#include "formats/QxError.h"
#include "generate/Generate.h"

#include <QObject>
#include <QString>

namespace qx::ui {

// How a run ended.
enum class TRunEnd {
    Written,   // both outputs are in place
    Cancelled, // stopped on request: nothing written
    Changed,   // a file of the job changed on disk: nothing written
    Failed,    // any other fault: nothing written
};

struct TRunOutcome {
    TRunEnd End = TRunEnd::Failed;
    TGenerateResult Result; // when Written
    QString Error;          // the fault as the user reads it ("<file>: <message>"), when not Written
    QString ChangedFile;    // the job's file that changed, when Changed
};

// A failed run's fault as the window says it: the error as the core gives it, but where the lock beside
// the outputs (the first file a run makes) cannot be made for want of rights, the folder, which is what
// the user can mend.
QString RunFaultText(const QxError& error, const std::string& qxFileName);

// One Generate run off the GUI thread (TWorker), as the window starts it: the core's whole job on files, the
// wait for another run's lock included, on a copy of the editor state. It reports through queued signals,
// so the window repaints and answers throughout; Cancel asks the core to stop at its next check, which
// comes within a bounded amount of work.
class TGenerateRun : public QObject {
    Q_OBJECT

public:
    // `projection` is the job's, as the window showed it and checked it before the run: the run writes
    // that output, or fails.
    TGenerateRun(const TEditorState& job, const TProjection& projection, TFileSystem& fs, QObject* parent = nullptr);
    // Cancels a run still going and waits for it to end.
    ~TGenerateRun() override;
    TGenerateRun(const TGenerateRun&) = delete;
    TGenerateRun& operator=(const TGenerateRun&) = delete;

    void Start();
    void Cancel() { Worker.Stop(); }
    bool Running() const { return Worker.Running(); }
    bool CancelRequested() const { return Worker.StopRequested(); }
    // How it ended; valid once Finished has come.
    const TRunOutcome& Outcome() const { return Result; }

signals:
    // Another run on the job holds its lock: this one waits for it.
    void Waiting();
    // The pass has reached `position` (0..ProgressSteps - 1): said at most every few milliseconds, and
    // always for the last step.
    void Progress(int position);
    // The run is over (in the window's thread): see Outcome.
    void Finished();

private:
    void Run(); // in the worker thread

    TEditorState Job;
    TProjection Projection;
    TFileSystem& Fs;
    TRunOutcome Result;
    TWorker Worker; // last: it ends the run before the rest goes
};

// The files a run wrote and what they take, as the window reports it: "Wrote demo_t.fnt (4.2 MiB) and
// demo_t.qx (21.1 KiB); memory 42.8 MiB of 31.0 MiB (137%)".
QString WrittenText(const TGenerateResult& result);

} // namespace qx::ui
