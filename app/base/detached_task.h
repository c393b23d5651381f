#pragma once
// Starting a coroutine that nobody awaits (a click handler's request, a page's refresh).

#include <QCoro/QCoroTask>

namespace qz {

// Runs the task to its end; an error it ends with has nowhere to go and is swallowed.
void detachTask(QCoro::Task<void>&& task);

} // namespace qz
