#pragma once
// The test harness: QZ_TEST registers a QtTest class into its folder's one executable; the
// helpers wait for a task or a signal with a deadline instead of sleeping.

#include <QObject>
#include <QSignalSpy>
#include <QPixmap>
#include <QTest>
// QCOMPARE on a JSON value looks at every qCompare overload, the qfloat16 one too, and a JSON
// value asks whether it converts to each argument type: qfloat16 must be complete here.
#include <QtCore/qfloat16.h>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "clock.h"
#include "value.h"

namespace qz::test {

using Factory = std::function<QObject*()>;
bool registerTest(const char* name, Factory factory);

// Thrown (and reported as a failure) when a wait passes its deadline.
struct Timeout : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Spins the event loop until the task is done or timeoutMs passes (then throws Timeout).
// Exceptions of the task are rethrown here.
template <typename T> T await(QCoro::Task<T>&& task, int timeoutMs = 10000);
void await(QCoro::Task<void>&& task, int timeoutMs = 10000);

// Spins the event loop until pred() holds; false on timeout.
bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 10000);

// Path of a file under the source tree (for fixtures).
QString sourcePath(const QString& relative);

namespace detail {
bool spin(const std::function<bool()>& done, int timeoutMs);
}

template <typename T> T await(QCoro::Task<T>&& task, int timeoutMs) {
    std::optional<T> result;
    std::exception_ptr error;
    bool done = false;
    auto runner = [](QCoro::Task<T> t, std::optional<T>* out, std::exception_ptr* err, bool* flag) -> QCoro::Task<void> {
        try {
            out->emplace(co_await std::move(t));
        } catch (...) {
            *err = std::current_exception();
        }
        *flag = true;
    };
    auto wrapper = runner(std::move(task), &result, &error, &done);
    if (!detail::spin([&] { return done; }, timeoutMs)) throw Timeout("task did not finish in time");
    if (error) std::rethrow_exception(error);
    return std::move(*result);
}

// Saves a picture of the view as <name>.png in the folder KX_GRAB_DIR names (nothing without it),
// to look at what the tests drew.
inline void saveGrab(QWidget* w, const QString& name) {
    if (const QByteArray dir = qgetenv("KX_GRAB_DIR"); !dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

} // namespace qz::test

// Registers a test class; the class must be default-constructible. Write it at the start of a line
// (the build reads these lines to name one CTest entry per class).
#define QZ_TEST(Cls) \
    static const bool qz_test_registered_##Cls = ::qz::test::registerTest(#Cls, [] { return static_cast<QObject*>(new Cls); });

// Inside a test function: awaits a task, failing the test on timeout or on an unexpected exception.
#define QZ_AWAIT(expr) ::qz::test::await((expr))

// Value comparison with a readable failure.
#define QZ_COMPARE_VALUE(actual, expected)                                                                     \
    do {                                                                                                       \
        const ::qz::Value a_ = (actual), e_ = (expected);                                                      \
        if (a_ != e_) QFAIL(qPrintable(QStringLiteral("got %1, expected %2").arg(a_.debugString(), e_.debugString()))); \
    } while (0)
