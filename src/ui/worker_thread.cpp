#include "ui/worker_thread.h"

#include <QEventLoop>
#include <QMetaObject>
#include <utility>

namespace kelm {

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) thread_.join();
}

void WorkerThread::Start(std::function<void()> work, std::function<void()> done) {
    if (busy()) return;
    thread_ = std::thread([this, work = std::move(work), done = std::move(done)]() mutable {
        work();
        Post([this, done = std::move(done)] {
            // The work has returned: the join only waits for the thread's last instructions.
            if (thread_.joinable()) thread_.join();
            if (done) done();
        });
    });
}

void WorkerThread::Post(std::function<void()> call) {
    QMetaObject::invokeMethod(owner_, std::move(call), Qt::QueuedConnection);
}

void WorkerThread::RunAndWait(std::function<void()> work) {
    QEventLoop loop;
    Start(std::move(work), [&loop] { loop.quit(); });
    // The quit is posted, so it cannot come before the loop runs.
    loop.exec();
}

}  // namespace kelm
