#include "base/detached_task.h"

namespace qz {

namespace {
QCoro::Task<void> swallowErrors(QCoro::Task<void> task) {
    try {
        co_await std::move(task);
    } catch (...) {
        // Nobody waits for this task: its error has nowhere to go.
    }
}
} // namespace

void detachTask(QCoro::Task<void>&& task) { swallowErrors(std::move(task)); }

} // namespace qz
