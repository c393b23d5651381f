/*
 * Asks the service how accounts and groups stand and turns the answers into records and
 * user-facing notices. Single lookups by user ID or email go through one GET helper, while list
 * lookups first drop empty and repeated IDs and then share one POST helper. Both helpers turn an
 * exception or unusable reply into nullopt, which callers must keep apart from an empty or normal
 * result. The notice builders make no request and work only from an AccountStanding already at
 * hand.
 */
#include "server/account_guard.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <QUrlQuery>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "server/endpoints.h"
#include "server/net_client.h"
#include "server/server_clock.h"
#include "base/l10n.h"

namespace qz {

namespace {
// The code may come as a number or as text, so 0 and "0" both pass. A reply without errCode counts
// as failed, and so does a fractional number such as 0.0.
bool okCode(const Json& reply) {
    const auto it = reply.find("errCode");
    if (it == reply.end()) return false;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<qint64>() == 0;
    return it->is_string() && it->get<std::string>() == "0";
}
// Keeps the first occurrence of each ID and the order of the input: b, empty, a, b gives b, a. The
// set makes the repeat check cheap on long lists, and the list carries the order.
QStringList distinctIDs(const QStringList& ids) {
    QStringList out;
    QSet<QString> seen;
    for (const QString& id : ids)
        if (!id.isEmpty() && !seen.contains(id)) {
            seen.insert(id);
            out.append(id);
        }
    return out;
}
} // namespace

// The one support address of the app (a setting), so every notice names the same one.
QString AccountGuard::supportEmail() {
    const QString env = qEnvironmentVariable("MIVORA_SUPPORT_EMAIL");
    // A variable that is set but empty counts as unset, so the notices never end without an
    // address.
    return env.isEmpty() ? QStringLiteral("support@mivora.app") : env;
}

// A value that is no object yields the defaults, that is status "normal" with both times 0.
AccountStanding AccountStanding::from(const Json& v) {
    AccountStanding s;
    if (!v.is_object()) return s;
    const auto st = v.find("status");
    // An absent or null status keeps "normal"; another value is taken as text unchecked, so an
    // unknown word makes muted(), banned() and deleted() all false.
    if (st != v.end() && !st->is_null()) s.status = jsonText(*st);
    s.until = jsonInt(v, "until", 0);
    s.reset = jsonInt(v, "reset", 0);
    return s;
}

// The parameters are taken by value because the coroutine outlives the caller's expression while
// the request is awaited; references could dangle by then.
QCoro::Task<std::optional<AccountStanding>> AccountGuard::get(QString key, QString value) {
    try {
        QUrl url = Endpoints::call(QStringLiteral("/account/state"));
        QUrlQuery q;
        q.addQueryItem(key, QString::fromUtf8(QUrl::toPercentEncoding(value)));
        url.setQuery(q);
        QNetworkRequest req(url);
        const QByteArray verb = "GET";
        const QByteArray none;
        const HttpResult r = co_await qzFetch(req, verb, none, kTimeoutMs);
        if (!r.ok) co_return std::nullopt;
        // The reset time it brings is on the server's clock, which its Date tells.
        ServerClock::note(r.headers);
        const auto reply = parseJson(r.body);
        if (!reply || !reply->is_object() || !okCode(*reply)) co_return std::nullopt;
        const auto data = reply->find("data");
        // A successful reply without data is an answer too: the null Json becomes a normal
        // standing, not nullopt.
        co_return AccountStanding::from(data == reply->end() ? Json() : *data);
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<AccountStanding>> AccountGuard::ofUser(QString userID) {
    const QString key = QStringLiteral("userID");
    co_return co_await get(key, userID);
}

QCoro::Task<std::optional<AccountStanding>> AccountGuard::ofEmail(QString email) {
    const QString key = QStringLiteral("email");
    const QString address = email.trimmed().toLower();
    co_return co_await get(key, address);
}

// Sends {key: ids} and hands back the object at data.states, still unparsed, because the two
// callers read its values differently. Each level is checked before the next is opened, and a
// missing one ends in nullopt.
QCoro::Task<std::optional<Json>> AccountGuard::states(QString path, QString key, QStringList ids) {
    try {
        Json list = Json::array();
        for (const QString& id : ids) list.push_back(id.toStdString());
        Json body = Json::object();
        body[key.toStdString()] = list;
        QNetworkRequest req(Endpoints::call(path));
        req.setRawHeader("Content-Type", "application/json");
        const QByteArray verb = "POST";
        const QByteArray bytes = toJsonBytes(body);
        const HttpResult r = co_await qzFetch(req, verb, bytes, kTimeoutMs);
        if (!r.ok) co_return std::nullopt;
        const auto reply = parseJson(r.body);
        if (!reply || !reply->is_object()) co_return std::nullopt;
        const auto data = reply->find("data");
        if (data == reply->end() || !data->is_object()) co_return std::nullopt;
        const auto st = data->find("states");
        if (st == data->end() || !st->is_object()) co_return std::nullopt;
        co_return *st;
    } catch (...) {
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<QHash<QString, AccountStanding>>> AccountGuard::restricted(QStringList userIDs) {
    const QStringList ids = distinctIDs(userIDs);
    QHash<QString, AccountStanding> out;
    // With no usable ID the answer is known without a request: an empty hash, not nullopt.
    if (ids.isEmpty()) co_return out;
    const QString path = QStringLiteral("/account/states");
    const QString key = QStringLiteral("userIDs");
    const auto st = co_await states(path, key, ids);
    if (!st) co_return std::nullopt;
    // The hash holds what the service listed, not one entry per requested ID. A listed value that
    // is no object still gets an entry with a normal standing, so test the standing and not just
    // the key's presence.
    for (auto it = st->begin(); it != st->end(); ++it)
        out.insert(QString::fromStdString(it.key()), AccountStanding::from(it.value()));
    co_return out;
}

QCoro::Task<std::optional<QHash<QString, GroupHold>>> AccountGuard::groupHolds(QStringList groupIDs) {
    const QStringList ids = distinctIDs(groupIDs);
    QHash<QString, GroupHold> out;
    if (ids.isEmpty()) co_return out;
    const QString path = QStringLiteral("/group/states");
    const QString key = QStringLiteral("groupIDs");
    const auto st = co_await states(path, key, ids);
    if (!st) co_return std::nullopt;
    for (auto it = st->begin(); it != st->end(); ++it) {
        const Json& v = it.value();
        // Unlike in restricted(), a malformed entry is left out here, so its group looks the same
        // as one the service did not list.
        if (!v.is_object()) continue;
        GroupHold h;
        const auto muted = v.find("adminMuted");
        if (muted != v.end() && muted->is_array())
            for (const Json& m : *muted) h.adminMuted.insert(jsonText(m));
        h.hold = jsonText(v, "hold");
        out.insert(QString::fromStdString(it.key()), h);
    }
    co_return out;
}

QString AccountGuard::support() { return L(QStringLiteral("如有疑问，请联系官方客服：%s"), supportEmail()); }

// Two texts cover all cases: everything but "deleted" gets the restricted-login wording, even a
// normal standing. Call it only once gone() holds.
GoneNotice AccountGuard::goneNotice(const AccountStanding& s) {
    if (s.deleted())
        return {L(QStringLiteral("这个账号已被注销，不能再登录。")) + support(), L(QStringLiteral("账号已注销"))};
    return {L(QStringLiteral("这个账号已被限制登录。")) + support(), L(QStringLiteral("账号异常"))};
}

QString AccountGuard::mutedNote(const AccountStanding& s) {
    // An end time above 0 is read as milliseconds since the epoch and named in the text; 0 means
    // no end is known, and the note then says only "for now". The status itself is not looked at,
    // so check muted() before calling.
    if (s.until > 0) {
        const QDateTime at = QDateTime::fromMSecsSinceEpoch(s.until);
        const QDateTime now = QDateTime::fromMSecsSinceEpoch(Clock::now());
        const QString time = at.toString(QStringLiteral("HH:mm"));
        // The flag is true when the mute ends in a different year from the current one, as with an
        // end in January seen in December. Both dates are in local time, like the HH:mm above.
        const QString date = qzDate(at, at.date().year() != now.date().year());
        return L(QStringLiteral("账号异常，%s 前不能发消息。"), date + QLatin1Char(' ') + time) + support();
    }
    return L(QStringLiteral("账号异常，暂时不能发消息。")) + support();
}

} // namespace qz
