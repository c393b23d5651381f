#pragma once
// Shared pieces of the terms, update and announcement tests: a backend with the app pointed at it,
// a host on the other end of the channel, and a recorder of the links the app hands to the browser.

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <nlohmann/json.hpp>

#include "../server/server_fixture.h"
#include "dev_fixture.h"
#include "method_channel.h"
#include "qz_test.h"
#include "bridge/platform_bridge.h"

namespace qz::test {

// Catches every http(s) and mailto link the app opens instead of starting a browser.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    UrlRecorder() {
        for (const char* s : {"http", "https", "mailto"}) QDesktopServices::setUrlHandler(QString::fromLatin1(s), this, "record");
    }
    ~UrlRecorder() override {
        for (const char* s : {"http", "https", "mailto"}) QDesktopServices::unsetUrlHandler(QString::fromLatin1(s));
    }
    QList<QUrl> urls;

public Q_SLOTS:
    void record(const QUrl& url) { urls.append(url); }
};

// The host's end of "mivora/media": records calls and answers from a table (others: not implemented).
struct HostDouble {
    MessengerPair pair;
    MethodChannel channel{pair.host(), QStringLiteral("mivora/media")};
    QList<MethodCall> calls;
    QHash<QString, Value> answers;

    HostDouble() {
        bindHostMessenger(pair.app());
        channel.setMethodCallHandler([this](const MethodCall& c, const MethodResult& r) {
            calls.append(c);
            if (answers.contains(c.method)) r.success(answers.value(c.method));
            else r.notImplemented();
        });
    }
    ~HostDouble() { bindHostMessenger(nullptr); }
    QList<MethodCall> callsOf(const QString& method) const {
        QList<MethodCall> out;
        for (const MethodCall& c : calls)
            if (c.method == method) out.append(c);
        return out;
    }
};

// A backend and the app's endpoints and stores pointed at it.
struct Backend {
    dev::TestServer srv;
    OriginScope origin{srv.origin()};
    StoreSandbox store;

    void setWindows(const QString& version, const QString& min = {}, const QString& url = {}) {
        dev::Json doc = srv->versionDocument();
        dev::Json win = dev::Json::object();
        win["version"] = version.toStdString();
        if (!min.isEmpty()) win["min"] = min.toStdString();
        win["url"] = url.toStdString();
        doc["windows"] = win;
        srv->setVersionDocument(doc);
    }
    void setTerms(const dev::Json& version) {
        dev::Json doc = srv->versionDocument();
        doc["terms"] = dev::Json::object();
        doc["terms"]["version"] = version;
        srv->setVersionDocument(doc);
    }
    int versionRequests() { return int(srv.server().requestsTo(QStringLiteral("/qz-version.json")).size()); }
};

} // namespace qz::test
