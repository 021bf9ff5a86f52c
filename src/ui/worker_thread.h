#pragma once

// Card work off the window thread, the one way the windows do it: the work runs on a thread of
// its own while the window keeps painting, and everything it hands back (its progress, its end)
// runs queued on the window's thread, so the window's widgets and state are only ever touched
// there. One work at a time; a transfer is never cut short by the window.

#include <QObject>
#include <functional>
#include <thread>

namespace kelm {

class WorkerThread {
public:
    // owner: the window whose thread the calls come back to.
    explicit WorkerThread(QObject* owner) : owner_(owner) {}
    // Waits for a work still running: it may borrow what the owner holds. Calls it posted and
    // that have not run yet are dropped with the owner.
    ~WorkerThread();
    WorkerThread(const WorkerThread&) = delete;
    WorkerThread& operator=(const WorkerThread&) = delete;

    // True from Start until just before done runs.
    bool busy() const { return thread_.joinable(); }

    // Starts work on its own thread; done runs on the owner's thread once work has returned.
    // Ignored while a work runs.
    void Start(std::function<void()> work, std::function<void()> done);

    // From the work: runs call on the owner's thread, queued behind what is already posted.
    void Post(std::function<void()> call);

    // Start, then returns once the work has ended, with the owner's event loop going meanwhile
    // (as under a modal dialog): for commands whose caller waits for their end.
    void RunAndWait(std::function<void()> work);

private:
    QObject* owner_;
    std::thread thread_;
};

}  // namespace kelm
