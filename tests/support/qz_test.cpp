/*
 * Both waits rest on one loop that runs events until a condition holds or the time is up. For a
 * task, the condition is a flag set by a wrapping coroutine, which also carries the task's
 * exception out.
 */
#include "qz_test.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>

namespace qz::test {

bool detail::spin(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        // processEvents() does not delete objects released with deleteLater() at this loop level,
        // so each round does it here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

void await(QCoro::Task<void>&& task, int timeoutMs) {
    std::exception_ptr error;
    bool done = false;
    // The lambda captures nothing: its parameters are kept in the coroutine's frame, while
    // captures would belong to the lambda object.
    auto runner = [](QCoro::Task<void> t, std::exception_ptr* err, bool* flag) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
            *err = std::current_exception();
        }
        *flag = true;
    };
    auto wrapper = runner(std::move(task), &error, &done);
    if (!detail::spin([&] { return done; }, timeoutMs)) throw Timeout("task did not finish in time");
    if (error) std::rethrow_exception(error);
}

bool waitUntil(const std::function<bool()>& pred, int timeoutMs) { return detail::spin(pred, timeoutMs); }

QString sourcePath(const QString& relative) {
    QString root = qEnvironmentVariable("MIVORA_SOURCE_DIR");
    if (root.isEmpty()) root = QStringLiteral(MIVORA_SOURCE_DIR_DEFAULT);
    return QDir(root).filePath(relative);
}

} // namespace qz::test
