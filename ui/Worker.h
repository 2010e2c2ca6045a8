#pragma once

#include "generate/Generate.h"

#include <QObject>

#include <functional>

class QThread;

namespace qx::ui {

// Work off the GUI thread, as the window does it: one function run once in a thread of its own, with a
// request to stop that the work looks at in its safe points. Finished comes in the window's thread once
// the work is over, after everything it stored; the window repaints and answers throughout.
class TWorker final : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    // Asks work still going to stop and waits for it to end: whatever the work uses must outlive this.
    ~TWorker() override;
    TWorker(const TWorker&) = delete;
    TWorker& operator=(const TWorker&) = delete;

    // Starts `work` (once; later calls do nothing).
    void Start(std::function<void()> work);
    void Stop() { Request.Request(); }
    const TStopRequest& StopRequest() const { return Request; }
    bool StopRequested() const { return Request.Requested(); }
    bool Running() const;

signals:
    void Finished();

private:
    TStopRequest Request;
    QThread* Thread = nullptr;
};

} // namespace qx::ui
