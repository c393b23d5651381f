/*
 * Turns calls on the moments service into HTTP requests and their JSON answers into the typed
 * records. Each public method builds a path, and a query or a JSON body, then goes through get()
 * or postTo() into read(), which sends the request with the account's token and hands the reply
 * body to unwrap(). What unwrap() returns is the "data" object, which the records' lenient readers
 * turn into the result. Failures leave as exceptions, so a returned record with empty fields means
 * the answer lacked them. After its wait a method uses its own locals and static or free
 * functions, not the client object.
 */
#include "server/moments_api.h"

#include <QNetworkRequest>
#include <QStringDecoder>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/friendly_error.h"
#include "server/net_client.h"
#include "server/token_refusals.h"

namespace qz {

namespace {

using namespace moments_json;


// Entries are converted, not filtered: a null becomes "" and keeps its place, so ["a", null] gives
// two texts. Anything but a list gives an empty list.
QStringList thumbTexts(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json& e : v) out.append(text(e));
    return out;
}

} // namespace

// ---- the client ----

Json MomentsApi::unwrap(const QByteArray& body) {
    const QString unreadable = L(QStringLiteral("朋友圈暂时打不开，请稍后再试"));
    // Decoded strictly as UTF-8: a body with broken bytes is no reply of this service.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    // The flag is set by the decoding above, so it can be tested only now. As the decoder is
    // stateless, a character cut off at the end of the body counts as an error too.
    if (utf8.hasError()) throw ChatApiException(unreadable);
    const auto json = parseJson(text);
    if (!json) throw ChatApiException(unreadable);
    const Json m = map(*json);
    const Json& code = memberOf(m, "errCode");
    // Success needs an explicit zero: 0, 0.0 or exactly "0". A reply without errCode yields null
    // here and fails, even when it carries "data".
    const bool ok = (code.is_number_integer() && code.get<qint64>() == 0) ||
                    (code.is_number_unsigned() && code.get<quint64>() == 0) ||
                    (code.is_number_float() && code.get<double>() == 0) ||
                    (code.is_string() && code.get_ref<const std::string&>() == "0");
    if (!ok) {
        const QString name = memberText(m, "errMsg");
        // A blank errMsg, or one that friendlyError turns into nothing, falls back to the general
        // text, so the exception has something to show. The code travels with it: an errCode of
        // "1501" arrives as 1501, a missing one as 0.
        const QString shown = name.trimmed().isEmpty() ? QString() : friendlyError(name);
        throw ChatApiException(shown.isEmpty() ? unreadable : shown, int(toInt(code)));
    }
    // A "data" that is missing, null or a list becomes {}, so callers can look up members without
    // checking its type.
    return map(memberOf(m, "data"));
}

// Keys and values are encoded before they are joined, so an "&" or "=" inside a value can't split
// the query: cursor "a+b&c" becomes "cursor=a%2Bb%26c". Tolerant mode keeps these escapes instead
// of encoding their "%" again.
QUrl MomentsApi::getUrl(const QString& path, const QList<std::pair<QString, QString>>& query) {
    QUrl url = Endpoints::moments(path);
    QStringList parts;
    for (const auto& [k, v] : query)
        if (!v.isEmpty()) parts.append(QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v)));
    if (!parts.isEmpty()) url.setQuery(parts.join(u'&'), QUrl::TolerantMode);
    return url;
}

// Percent-encoding yields plain ASCII, so the Latin-1 conversion loses nothing. A user id "a/b"
// becomes "a%2Fb" and stays one step of the path.
QString MomentsApi::segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

// The one road to the network for get() and postTo(). It either returns the unwrapped "data" or
// throws.
QCoro::Task<Json> MomentsApi::read(QUrl url, QByteArray verb, QByteArray body, qint64 timeoutMs) {
    // The client may be gone by the time an answer comes (its session ended): nothing of it is
    // read after the first wait.
    const QString token = account_.token;
    // The check follows the wait, so it judges the token as it stands right before sending. An
    // exception from either line leaves before a request is built.
    co_await TokenRefusals::settled(token);
    TokenRefusals::requireLive(token);
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", QByteArray::number(Clock::now() * 1000));
    req.setRawHeader("token", token.toUtf8());
    // r.ok means that a whole reply came, whatever its HTTP status; the status isn't looked at
    // here, and errCode in the body decides. The deadline covers the redirects as well: if the
    // first hop takes 4000 of 15000 ms, 11000 remain for the rest.
    const HttpResult r = co_await qzFetch(req, verb, body, timeoutMs);
    // No reply came, so there is no server code, and nothing is noted about the token.
    if (!r.ok) {
        const QString shown = friendlyError(r.errorText);
        throw ChatApiException(shown.isEmpty() ? L(QStringLiteral("网络异常，请检查")) : shown);
    }
    Json data;
    try {
        data = unwrap(r.body);
    } catch (const ChatApiException& e) {
        // Only replies that unwrap() rejects reach this point. The refusal is recorded against the
        // copied token before the same exception goes on to the caller with its text and code
        // intact.
        TokenRefusals::note(token, TokenRefusals::endOf(e.serverCode(), QString()));
        throw;
    }
    co_return data;
}

// Path and query are taken by value so that the coroutine owns them while it is suspended;
// references to a caller's temporaries could dangle.
QCoro::Task<Json> MomentsApi::get(QString path, QList<std::pair<QString, QString>> query) {
    const QUrl url = getUrl(path, query);
    const QByteArray verb = "GET";
    const QByteArray none;
    const Json data = co_await read(url, verb, none, kTimeoutMs);
    co_return data;
}

QCoro::Task<Json> MomentsApi::postTo(QString path, Json body, qint64 timeoutMs) {
    const QUrl url = Endpoints::moments(path);
    const QByteArray verb = "POST";
    // The body is serialised before the wait, so nothing the caller does to its own JSON later can
    // change what is sent.
    const QByteArray payload = toJsonBytes(body);
    const Json data = co_await read(url, verb, payload, timeoutMs);
    co_return data;
}

// GCC 12 destroys temporaries of a co_await expression twice: every argument is a local first.

QCoro::Task<MomentBadge> MomentsApi::badge() {
    const QString path = QStringLiteral("/badge");
    const Json data = co_await get(path);
    co_return MomentBadge::from(data);
}

namespace {
// An empty value is dropped again by getUrl(), so a call with the default cursor sends no query at
// all.
QList<std::pair<QString, QString>> one(const char* key, const QString& value) {
    return {std::make_pair(QString::fromLatin1(key), value)};
}
} // namespace

// To go on, pass the cursor of the page before; once that is "", stop, because an empty cursor
// asks the same as a first call.
QCoro::Task<MomentPage> MomentsApi::feed(QString cursor) {
    const QString path = QStringLiteral("/feed");
    const auto query = one("cursor", cursor);
    const Json data = co_await get(path, query);
    co_return MomentPage::from(data);
}

QCoro::Task<MomentPage> MomentsApi::user(QString userID, QString cursor) {
    const QString path = QStringLiteral("/user/") + segment(userID);
    const auto query = one("cursor", cursor);
    const Json data = co_await get(path, query);
    co_return MomentPage::from(data);
}

QCoro::Task<Moment> MomentsApi::post(QString id) {
    const QString path = QStringLiteral("/post/") + id;
    const Json data = co_await get(path);
    co_return Moment::from(data);
}

QCoro::Task<MomentNoticePage> MomentsApi::inbox(QString cursor) {
    const QString path = QStringLiteral("/inbox");
    const auto query = one("cursor", cursor);
    const Json data = co_await get(path, query);
    // The notice page has no reader of its own and is put together here. Items that aren't objects
    // are skipped.
    MomentNoticePage page;
    page.cursor = memberText(data, "cursor");
    for (const Json& n : maps(memberOf(data, "items"))) page.items.append(MomentNotice::from(n));
    co_return page;
}

QCoro::Task<QStringList> MomentsApi::thumbs(QString userID) {
    const QString path = QStringLiteral("/thumbs/") + segment(userID);
    const Json data = co_await get(path);
    co_return thumbTexts(memberOf(data, "thumbs"));
}

// The whole "data" is read as the link. An answer without a url gives no value rather than an
// error. The address asked about is encoded as a query value, so its own "?" and "&" stay part of
// it.
QCoro::Task<std::optional<MomentLink>> MomentsApi::link(QString url) {
    const QString path = QStringLiteral("/link");
    const auto query = one("url", url);
    const Json data = co_await get(path, query);
    co_return MomentLink::from(data);
}

QCoro::Task<QList<MomentTag>> MomentsApi::tags() {
    const QString path = QStringLiteral("/tags");
    const Json data = co_await get(path);
    co_return momentTags(memberOf(data, "tags"));
}

QCoro::Task<MomentPrefs> MomentsApi::prefs() {
    const QString path = QStringLiteral("/prefs");
    const Json data = co_await get(path);
    co_return MomentPrefs::from(data);
}

QCoro::Task<Moment> MomentsApi::create(Json body) {
    const QString path = QStringLiteral("/post");
    // Creating gets 30000 ms instead of the usual 15000. A timeout says only that no full answer
    // came in time, not that the post wasn't made.
    const Json data = co_await postTo(path, body, kCreateTimeoutMs);
    co_return Moment::from(data);
}

QCoro::Task<Moment> MomentsApi::comment(QString id, QString text, QString replyTo) {
    Json body = Json::object();
    body["text"] = toStd(text);
    // Without a replyTo the member is still sent, as "".
    body["replyTo"] = toStd(replyTo);
    const QString path = QStringLiteral("/post/") + id + QStringLiteral("/comment");
    const Json data = co_await postTo(path, body);
    co_return Moment::from(data);
}

QCoro::Task<Moment> MomentsApi::like(QString id, bool liked) {
    const QString path = QStringLiteral("/post/") + id + (liked ? QStringLiteral("/like") : QStringLiteral("/unlike"));
    // An explicit object, because a default Json would be sent as null.
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    co_return Moment::from(data);
}

QCoro::Task<void> MomentsApi::deletePost(QString id) {
    const QString path = QStringLiteral("/post/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    // The answer's data is dropped, but the wait still matters: a refusal by the service is thrown
    // from here.
    co_await postTo(path, body);
}

QCoro::Task<std::optional<Moment>> MomentsApi::deleteComment(QString id) {
    const QString path = QStringLiteral("/comment/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    // A null or missing "id" means that the answer holds no post, which the caller must be able to
    // tell from a post with empty fields. An "id" of "" isn't null and still gives a Moment.
    if (memberOf(data, "id").is_null()) co_return std::nullopt;
    co_return Moment::from(data);
}

QCoro::Task<QList<MomentTag>> MomentsApi::saveTag(QString id, QStringList members, QString name) {
    Json body = Json::object();
    body["id"] = toStd(id);
    body["name"] = toStd(name);
    // Starts as a list so that a tag without members is sent as [] and not as null.
    Json ids = Json::array();
    for (const QString& m : members) ids.push_back(toStd(m));
    body["members"] = ids;
    const QString path = QStringLiteral("/tags");
    const Json data = co_await postTo(path, body);
    co_return momentTags(memberOf(data, "tags"));
}

QCoro::Task<QList<MomentTag>> MomentsApi::deleteTag(QString id) {
    const QString path = QStringLiteral("/tags/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    // The result is the tag list found in the answer; if "tags" is missing, it is empty and no
    // error is raised.
    co_return momentTags(memberOf(data, "tags"));
}

QCoro::Task<void> MomentsApi::report(QString postID, QString commentID, QString reason) {
    // Both ids are sent each time; one that the caller leaves empty goes out as "".
    Json body = Json::object();
    body["postID"] = toStd(postID);
    body["commentID"] = toStd(commentID);
    body["reason"] = toStd(reason);
    const QString path = QStringLiteral("/report");
    co_await postTo(path, body);
}

QCoro::Task<void> MomentsApi::readInbox() {
    const QString path = QStringLiteral("/inbox/read");
    const Json body = Json::object();
    co_await postTo(path, body);
}

QCoro::Task<void> MomentsApi::seen() {
    const QString path = QStringLiteral("/seen");
    const Json body = Json::object();
    co_await postTo(path, body);
}

QCoro::Task<MomentPrefs> MomentsApi::setPrefs(Json partial) {
    const QString path = QStringLiteral("/prefs");
    // The caller's members go out unchanged. The returned prefs come from the answer alone, so a
    // member missing there takes its default, not its earlier value.
    const Json data = co_await postTo(path, partial);
    co_return MomentPrefs::from(data);
}

} // namespace qz
