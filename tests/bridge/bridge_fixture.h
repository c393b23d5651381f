#pragma once
// The bridge suite's shared fixture: a host on the real messenger that records every call on the
// "mivora/media" channel and answers from a table (unknown methods are not implemented), and the
// file chooser and file helpers the picking tests share.

#include <QFile>
#include <QHash>
#include <QSemaphore>
#include <QSet>
#include <QThreadPool>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>

#include <QCoro/QCoroTask>

#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"

namespace qz::test {

struct FakeHost {
    MessengerPair pair;
    MethodChannel channel{pair.host(), QStringLiteral("mivora/media")};
    QList<MethodCall> calls;
    QHash<QString, std::function<void(const MethodCall&, const MethodResult&)>> answers;

    FakeHost() {
        bindHostMessenger(pair.app());
        channel.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            calls.append(c);
            auto it = answers.constFind(c.method);
            if (it == answers.constEnd()) r.notImplemented();
            else it.value()(c, r);
        });
    }
    ~FakeHost() { bindHostMessenger(nullptr); }
    FakeHost(const FakeHost&) = delete;
    FakeHost& operator=(const FakeHost&) = delete;

    void answer(const QString& method, Value v) {
        answers[method] = [v](const MethodCall&, const MethodResult& r) { r.success(v); };
    }
    void fail(const QString& method, const QString& code, const QString& message = QStringLiteral("failed")) {
        answers[method] = [code, message](const MethodCall&, const MethodResult& r) { r.error(code, message); };
    }
    int count(const QString& method) const {
        return int(std::count_if(calls.begin(), calls.end(), [&](const MethodCall& c) { return c.method == method; }));
    }
    bool waitCalls(int n) { return waitUntil([&] { return calls.size() >= n; }, 5000); }
};

// The host's end of the call channel beside a FakeHost, recording what the app tells it; it
// answers with no value, or from answers, and fails the methods in failing.
struct CallChannel {
    MethodChannel channel;
    QList<MethodCall> calls;
    QHash<QString, Value> answers;
    QSet<QString> failing;
    // Runs on each call before it is answered (a host whose answers change with what it was asked).
    std::function<void(const MethodCall&)> onCall;
    explicit CallChannel(FakeHost& host) : channel(host.pair.host(), QStringLiteral("mivora/call")) {
        channel.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            calls << c;
            if (onCall) onCall(c);
            if (failing.contains(c.method)) r.error(QStringLiteral("failed"));
            else r.success(answers.value(c.method));
        });
    }
    // A call from the host into the app.
    void tell(const QString& method, const Value& argument = {}) { channel.invokeMethodNoReply(method, argument); }
    QStringList methods() const {
        QStringList out;
        for (const MethodCall& c : calls) out << c.method;
        return out;
    }
    // The sounds the app set as the ringtone, in order.
    QStringList ringtones() const {
        QStringList out;
        for (const MethodCall& c : calls)
            if (c.method == u"setRingtone") out << c.arguments["sound"].toString();
        return out;
    }
};

// Stands in for the app lock's outside mark: how many picks are under way, and how many began.
struct OutsideCount {
    int depth = 0;
    int begun = 0;
    OutsideCount() {
        setOutsideMark([this] {
            ++depth;
            ++begun;
            return std::function<void()>([this] { --depth; });
        });
    }
    ~OutsideCount() { setOutsideMark({}); }
    OutsideCount(const OutsideCount&) = delete;
    OutsideCount& operator=(const OutsideCount&) = delete;
};

// Keeps every thread of the global pool busy while it lives, so work handed to the pool waits:
// a call that hands its work over returns unfinished for sure, one that works in place does not.
class BusyPool {
public:
    BusyPool() {
        QThreadPool* pool = QThreadPool::globalInstance();
        count_ = pool->maxThreadCount();
        for (int i = 0; i < count_; ++i)
            pool->start([gates = gates_] {
                gates->started.release();
                gates->open.acquire();
            });
        gates_->started.acquire(count_);
    }
    ~BusyPool() { release(); }
    BusyPool(const BusyPool&) = delete;
    BusyPool& operator=(const BusyPool&) = delete;
    void release() {
        if (std::exchange(released_, true)) return;
        gates_->open.release(count_);
    }

private:
    // Shared with the workers, which may still be leaving the gate when this is gone.
    struct Gates {
        QSemaphore started;
        QSemaphore open;
    };
    std::shared_ptr<Gates> gates_ = std::make_shared<Gates>();
    int count_ = 0;
    bool released_ = false;
};

// A file of that size in dir (sparse: no real disk use); empty when it could not be made.
inline QString makeFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
    QFile f(dir.filePath(name));
    if (!f.open(QIODevice::WriteOnly) || !f.resize(size)) return {};
    return f.fileName();
}

// A file chooser for setFileChooserForTesting that answers chosenFile() and keeps the filter it
// was asked with in chooserFilter().
inline QString& chosenFile() {
    static QString chosen;
    return chosen;
}
inline QString& chooserFilter() {
    static QString filter;
    return filter;
}
inline QCoro::Task<QString> chooseGiven(QString, QString filter) {
    chooserFilter() = filter;
    const QString chosen = chosenFile(); // a copy: the chosen path stays for the comparisons
    co_return chosen;
}
inline QCoro::Task<QString> chooseNothing(QString, QString) { co_return QString(); }
// The same for a pick of several files (setFilesChooserForTesting): answers chosenFiles().
inline QStringList& chosenFiles() {
    static QStringList chosen;
    return chosen;
}
inline QCoro::Task<QStringList> chooseGivenFiles(QString, QString filter) {
    chooserFilter() = filter;
    const QStringList chosen = chosenFiles();
    co_return chosen;
}

} // namespace qz::test
