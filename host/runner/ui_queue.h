#pragma once
// The one bridge from worker threads back to the UI thread: tasks run there one at a time, each
// exactly once, in the order their posts took the queue's lock.

#include <functional>

class QObject;

namespace qz {

using UiTask = std::function<void()>;

// Any thread. Queues the task and wakes the UI thread when a wake target is set; a task posted
// before that waits for the first later drain.
void PostToUi(UiTask task);

// UI thread only. Runs queued tasks until the queue is empty, including tasks that the running
// tasks post themselves. A drain that finds the queue empty does nothing.
void DrainUiQueue();

// UI thread only. Wakes go to a helper object living as a child of `window` (so they stop when the
// window goes); null stops waking. Tasks stay queued either way.
void SetUiWindow(QObject* window);

} // namespace qz
