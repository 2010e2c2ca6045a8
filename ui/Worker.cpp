#include "Worker.h"

#include <QThread>

#include <utility>

namespace qx::ui {

TWorker::~TWorker()
{
    if (Thread) {
        Request.Request();
        Thread->wait();
    }
}

void TWorker::Start(std::function<void()> work)
{
    if (Thread)
        return;
    Thread = QThread::create(std::move(work));
    Thread->setParent(this);
    // The thread's end is seen in the window's thread, after everything the work stored.
    connect(Thread, &QThread::finished, this, &TWorker::Finished);
    Thread->start();
}

bool TWorker::Running() const { return Thread && !Thread->isFinished(); }

} // namespace qx::ui
