#include "server/push_sync.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "server/json_util.h"
#include "server/endpoints.h"

namespace qz {

namespace {
// The last accepted preferences per user; lives as long as the process, so the first call after a
// start is always sent.
QHash<QString, QString>& sentPrefs() {
    static QHash<QString, QString> map;
    return map;
}

// Preferences wait their turn per user: one post at a time, and a change made while one is on its
// way is sent after it (the newest only). Two posts in flight could land in either order, and a
// change back to the last accepted values would be taken as already sent while the other change
// was still going out.
struct PrefsWanted {
    QString signature;
    Json body;
    QString token;
};
struct PrefsLane {
    bool busy = false;
    std::optional<PrefsWanted> wanted;
};
QHash<QString, PrefsLane>& prefsLanes() {
    static QHash<QString, PrefsLane> lanes;
    return lanes;
}

} // namespace

PushSync::Hooks& PushSync::hooks() {
    static Hooks h;
    return h;
}

QString PushSync::sentPrefsSignature(const QString& userID) { return sentPrefs().value(userID); }

void PushSync::resetForTesting() {
    sentPrefs().clear();
    prefsLanes().clear();
    hooks() = Hooks{};
}

QCoro::Task<bool> PushSync::post(QString path, Json body, std::optional<QString> token) {
    try {
        const QUrl url = Endpoints::call(path);
        const QString bearer = token.value_or(QString());
        const Json reply = co_await ChatApi::post(url, std::move(body), bearer, kPostTimeoutMs);
        ChatApi::requireOk(reply);
        co_return true;
    } catch (...) {
        co_return false;
    }
}

static QString pushDeviceID() {
    auto& h = PushSync::hooks();
    if (!h.pushDeviceID) return {};
    try {
        return h.pushDeviceID();
    } catch (...) {
        return {};
    }
}

QCoro::Task<void> PushSync::desk(Session session, bool active) {
    Json body = Json::object();
    body["userID"] = toStd(session.userID);
    body["active"] = active;
    const QString route = QStringLiteral("/push/desk");
    co_await post(route, std::move(body), session.token);
}

QCoro::Task<void> PushSync::prefs(Session session, bool alerts, QStringList muted, QString sound) {
    std::sort(muted.begin(), muted.end());
    const QString signature = (alerts ? QStringLiteral("true") : QStringLiteral("false")) + QLatin1Char('|') + sound +
                              QLatin1Char('|') + muted.join(QLatin1Char(','));
    Json list = Json::array();
    for (const auto& key : muted) list.push_back(toStd(key));
    Json body = Json::object();
    body["userID"] = toStd(session.userID);
    body["muted"] = std::move(list);
    body["alerts"] = alerts;
    if (!sound.isEmpty()) body["sound"] = toStd(sound);
    const QString user = session.userID;
    prefsLanes()[user].wanted = PrefsWanted{signature, std::move(body), session.token};
    if (prefsLanes()[user].busy) co_return;
    prefsLanes()[user].busy = true;
    // No reference into the lanes is held across a wait: a test reset may empty them meanwhile.
    while (std::optional<PrefsWanted> next = std::exchange(prefsLanes()[user].wanted, std::nullopt)) {
        const auto it = sentPrefs().constFind(user);
        if (it != sentPrefs().constEnd() && *it == next->signature) continue;
        const QString route = QStringLiteral("/push/prefs");
        const std::optional<QString> token = next->token;
        if (co_await post(route, std::move(next->body), token)) sentPrefs().insert(user, next->signature);
    }
    prefsLanes()[user].busy = false;
}

QCoro::Task<void> PushSync::read(Session session, QString thread) {
    Json body = Json::object();
    body["thread"] = toStd(thread);
    body["rid"] = toStd(pushDeviceID());
    body["userID"] = toStd(session.userID);
    const QString route = QStringLiteral("/push/read");
    co_await post(route, std::move(body), session.token);
}

QCoro::Task<void> PushSync::registerDevice(Session session) {
    const QString rid = pushDeviceID();
    if (rid.isEmpty()) co_return;
    bool hide = false;
    if (hooks().passcodeSet) {
        try {
            hide = hooks().passcodeSet();
        } catch (...) {
        }
    }
    Json body = Json::object();
    body["rid"] = toStd(rid);
    body["userID"] = toStd(session.userID);
    body["hide"] = hide;
    const QString route = QStringLiteral("/push/device");
    co_await post(route, std::move(body), session.token);
}

QCoro::Task<void> PushSync::keepOnly(QStringList userIDs) {
    QStringList ids;
    for (const auto& id : userIDs)
        if (!id.isEmpty() && !ids.contains(id)) ids.append(id);
    if (ids.isEmpty()) co_return;
    const QString rid = pushDeviceID();
    if (rid.isEmpty()) co_return;
    Json list = Json::array();
    for (const auto& id : ids) list.push_back(toStd(id));
    Json body = Json::object();
    body["rid"] = toStd(rid);
    body["userIDs"] = std::move(list);
    const QString route = QStringLiteral("/push/device/keep");
    co_await post(route, std::move(body), std::nullopt);
}

QCoro::Task<void> PushSync::drop(Session session) {
    const QString rid = pushDeviceID();
    if (rid.isEmpty()) co_return;
    Json body = Json::object();
    body["rid"] = toStd(rid);
    body["userID"] = toStd(session.userID);
    body["remove"] = true;
    const QString route = QStringLiteral("/push/device");
    co_await post(route, std::move(body), session.token);
}

} // namespace qz
