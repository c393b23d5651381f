#include "ui_queue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <deque>
#include <exception>

namespace qz {
namespace {

const QEvent::Type kWakeEvent = QEvent::Type(QEvent::registerEventType());

// Receives the wake events on the UI thread. Lives as a child of the window it was set on.
class UiWaker : public QObject {
public:
    using QObject::QObject;
    ~UiWaker() override;
    bool event(QEvent* e) override {
        if (e->type() != kWakeEvent) return QObject::event(e);
        DrainUiQueue();
        return true;
    }
};

QMutex& queueLock() {
    static QMutex m;
    return m;
}
std::deque<UiTask>& queue() {
    static std::deque<UiTask> q;
    return q;
}

// The wake target has its own lock: posting a wake must never race with the target's
// destruction, and the queue's lock is never held while a wake is posted.
QMutex& wakeLock() {
    static QMutex m;
    return m;
}
UiWaker* waker = nullptr; // guarded by wakeLock()

UiWaker::~UiWaker() {
    QMutexLocker l(&wakeLock());
    if (waker == this) waker = nullptr;
}

} // namespace

void PostToUi(UiTask task) {
    {
        QMutexLocker l(&queueLock());
        queue().push_back(std::move(task));
    }
    QMutexLocker l(&wakeLock());
    if (waker) QCoreApplication::postEvent(waker, new QEvent(kWakeEvent));
}

void DrainUiQueue() {
    for (;;) {
        UiTask task;
        {
            QMutexLocker l(&queueLock());
            if (queue().empty()) return;
            task = std::move(queue().front());
            queue().pop_front();
        }
        // A failing task must not take the others (or the event loop) down with it.
        try {
            if (task) task();
        } catch (const std::exception& e) {
            qWarning("mivora: a UI task failed: %s", e.what());
        } catch (...) {
            qWarning("mivora: a UI task failed");
        }
    }
}

void SetUiWindow(QObject* window) {
    UiWaker* old = nullptr;
    {
        QMutexLocker l(&wakeLock());
        old = waker;
        waker = nullptr;
    }
    delete old; // its destructor takes the wake lock; not held here
    if (!window) return;
    auto* w = new UiWaker(window);
    QMutexLocker l(&wakeLock());
    waker = w;
}

} // namespace qz
