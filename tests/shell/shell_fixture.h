#pragma once
// The shell suite's shared fixture: a host on the real messenger that records every call on the
// "mivora/media" channel and answers from a table (unknown methods are not implemented), the file
// chooser and file helpers the picking tests share, and the grab of a view to a PNG.

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QWidget>
#include <algorithm>
#include <functional>

#include <QCoro/QCoroTask>

#include "messenger.h"
#include "method_channel.h"
#include "qz_test.h"
#include "shell/platform_bridge.h"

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

// Saves a picture of the view as <name>.png in the folder KX_GRAB_DIR names (nothing without it),
// to look at what the tests drew.
inline void saveGrab(QWidget* w, const QString& name) {
    if (const QByteArray dir = qgetenv("KX_GRAB_DIR"); !dir.isEmpty())
        w->grab().save(QString::fromLocal8Bit(dir) + u'/' + name + QStringLiteral(".png"));
}

} // namespace qz::test
