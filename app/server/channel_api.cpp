/*
 * Carries channel operations to the service and turns the replies into typed records. An operation
 * builds a JSON body and passes it to call(), which adds the channel path and hands over to
 * qzService; that function sends the request, watches for refused tokens and throws on failure.
 * What comes back is a data object, possibly empty, which a static reader or a record's fromJson
 * then parses. The readers skip or default malformed parts, except that a sync without its channel
 * list throws. The only state is the session given at construction.
 */
#include "server/channel_api.h"

#include <QDateTime>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

#include "server/json_util.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/friendly_error.h"
#include "server/net_client.h"
#include "server/token_refusals.h"
#include "base/l10n.h"

namespace qz {

namespace {
// Starting from an explicit array makes an empty list go out as [] and not as null.
Json seqList(const QList<qint64>& seqs) {
    Json a = Json::array();
    for (qint64 s : seqs) a.push_back(s);
    return a;
}
// Accepts 0, 0.0 and the text "0" as success. A reply without errCode is a failure, and so is
// other text, even "0.0".
bool channelReplyOk(const Json& reply) {
    const auto it = reply.find("errCode");
    if (it == reply.end()) return false;
    if (it->is_number_integer() || it->is_number_unsigned()) return it->get<qint64>() == 0;
    if (it->is_number_float()) return it->get<double>() == 0.0;
    return it->is_string() && it->get<std::string>() == "0";
}
} // namespace

// The shared POST for service paths. It throws for a transport failure, for a body that is no JSON
// object and for a non-zero result code, each with a text fit to show the user.
QCoro::Task<Json> qzService(Session session, QString path, Json body) {
    // The order matters: first wait until TokenRefusals has settled this token, then demand that
    // it is live. Checking first could act on a state that is still changing.
    co_await TokenRefusals::settled(session.token);
    TokenRefusals::requireLive(session.token);
    QNetworkRequest req(Endpoints::call(path));
    req.setRawHeader("Content-Type", "application/json");
    // The ID is the current clock value times 1000, so 1700000000000 becomes "1700000000000000".
    req.setRawHeader("operationID", QByteArray::number(Clock::now() * 1000));
    req.setRawHeader("token", session.token.toUtf8());
    const QByteArray bytes = toJsonBytes(body);
    const QByteArray verb = "POST";
    const HttpResult r = co_await qzFetch(req, verb, bytes, ChatApi::kTimeoutMs);
    if (!r.ok) throw ChatApiException(L(QStringLiteral("网络异常，请检查")));
    const auto reply = parseJson(r.body);
    if (!reply || !reply->is_object())
        throw ChatApiException(L(QStringLiteral("服务器返回了无法解析的内容（HTTP %s）"), QString::number(r.status)));
    // Must run before the result check below, which throws: a refused token arrives as an error
    // reply and would otherwise go unrecorded.
    TokenRefusals::noteReply(session.token, *reply);
    if (!channelReplyOk(*reply)) {
        const QString text = friendlyError(jsonText(*reply, "errMsg"));
        // The generic text steps in when the service's message leads to no wording, so the
        // exception is never blank.
        throw ChatApiException(text.isEmpty() ? L(QStringLiteral("请求失败")) : text);
    }
    const auto data = reply->find("data");
    // Absent, null or non-object data becomes {}, which lets the readers call find() without
    // checking the type again.
    co_return data != reply->end() && data->is_object() ? *data : Json::object();
}

// op is appended as it stands and may hold a slash: "invite/reset" goes to /channel/invite/reset.
// The session is copied into qzService's parameter, so the request has its own.
QCoro::Task<Json> ChannelApi::call(QString op, Json body) {
    const QString path = QStringLiteral("/channel/") + op;
    co_return co_await qzService(session_, path, std::move(body));
}

ChannelSync ChannelApi::syncFrom(const Json& data) {
    ChannelSync out;
    const auto channels = data.find("channels");
    // An empty array is valid and means the account has no channels; only a missing or non-array
    // list throws. The other parts of the reply are optional and leave their fields empty.
    if (channels == data.end() || !channels->is_array())
        throw ChatApiException(L(QStringLiteral("服务器返回了无法解析的内容（HTTP %s）"), QStringLiteral("200")));
    for (const Json& c : *channels)
        if (c.is_object()) out.channels.append(ChannelInfo::fromJson(c));
    const auto posts = data.find("posts");
    if (posts != data.end() && posts->is_object()) {
        for (auto it = posts->begin(); it != posts->end(); ++it) {
            QList<ChannelPost> list;
            if (it.value().is_array())
                for (const Json& p : it.value())
                    if (p.is_object()) list.append(ChannelPost::fromJson(p));
            // The channel gets its key even when its value is no array or holds no usable post. A
            // key in posts therefore does not promise a post behind it.
            out.posts.insert(QString::fromStdString(it.key()), list);
        }
    }
    const auto resets = data.find("resets");
    // resets is a set, so a repeated ID collapses into one; gone below is a list and keeps the
    // reply's order and repeats.
    if (resets != data.end() && resets->is_array())
        for (const Json& r : *resets) out.resets.insert(jsonText(r));
    const auto gone = data.find("gone");
    if (gone != data.end() && gone->is_array())
        for (const Json& g : *gone) out.gone.append(jsonText(g));
    return out;
}

// A reply without a posts array gives an empty page, which callers cannot tell from a page that
// truly has no posts.
ChannelPage ChannelApi::pageFrom(const Json& data) {
    ChannelPage page;
    const auto posts = data.find("posts");
    if (posts != data.end() && posts->is_array())
        for (const Json& p : *posts)
            if (p.is_object()) page.posts.append(ChannelPost::fromJson(p));
    return page;
}

QMap<qint64, qint64> ChannelApi::viewsFrom(const Json& data) {
    QMap<qint64, qint64> out;
    const auto views = data.find("views");
    if (views == data.end() || !views->is_object()) return out;
    for (auto it = views->begin(); it != views->end(); ++it) {
        bool ok = false;
        // JSON object keys are text, so sequence numbers have to be parsed back. From {"12": 340,
        // "x": 5} only 12 with 340 remains.
        const qint64 seq = QString::fromStdString(it.key()).toLongLong(&ok);
        // A readable key with an unreadable count is kept with 0 views, not dropped.
        if (ok) out.insert(seq, jsonInt(it.value()).value_or(0));
    }
    return out;
}

// Reads the people array shared by the subscriber and removed lists. Entries that are no objects
// are skipped, so the result can be shorter than the array.
QList<ChannelSubscriber> ChannelApi::peopleFrom(const Json& data) {
    QList<ChannelSubscriber> out;
    const auto people = data.find("people");
    if (people == data.end() || !people->is_array()) return out;
    for (const Json& p : *people)
        if (p.is_object())
            out.append({jsonText(p, "userID"), jsonText(p, "nickname"), jsonText(p, "face"), jsonInt(p, "at", 0)});
    return out;
}

QList<qint64> ChannelApi::seqsFrom(const Json& data) {
    QList<qint64> out;
    const auto seqs = data.find("seqs");
    // An entry that cannot be read as a number becomes 0 and keeps its place, so the list is as
    // long as the reply's array.
    if (seqs != data.end() && seqs->is_array())
        for (const Json& s : *seqs) out.append(jsonInt(s).value_or(0));
    return out;
}

// Builds the body for a new post. The text is included for every kind, while the media and album
// parts depend on the checks below.
Json ChannelApi::postBody(const QString& channelID, const QString& cid, const QString& kind, const QString& text,
                          const PostMedia& m) {
    Json b = Json::object();
    b["channelID"] = toStd(channelID);
    b["cid"] = toStd(cid);
    b["kind"] = toStd(kind);
    b["text"] = toStd(text);
    // For kind "text" the file fields of m are ignored, even if filled. Other kinds send the whole
    // media object, with zeros and empty strings for what is unknown.
    if (kind != QLatin1String("text")) {
        Json media = Json::object();
        media["url"] = toStd(m.url);
        media["name"] = toStd(m.name);
        media["size"] = m.size;
        media["secs"] = m.seconds;
        media["w"] = m.width;
        media["h"] = m.height;
        b["media"] = media;
    }
    // An album needs both an ID and at least two items, so a lone picture with albumCount 1 goes
    // out as an ordinary post. The check does not depend on kind.
    if (!m.albumID.isEmpty() && m.albumCount > 1) {
        Json album = Json::object();
        album["id"] = toStd(m.albumID);
        album["idx"] = m.albumIndex;
        album["cnt"] = m.albumCount;
        b["album"] = album;
    }
    return b;
}

QCoro::Task<ChannelSync> ChannelApi::sync(QMap<QString, qint64> vers) {
    // vers maps a channel ID to the version the caller holds, for example {"c1": 7}. With nothing
    // held it is sent as {}, not null.
    Json v = Json::object();
    for (auto it = vers.cbegin(); it != vers.cend(); ++it) v[toStd(it.key())] = it.value();
    Json body = Json::object();
    body["vers"] = v;
    const QString op = QStringLiteral("sync");
    const Json data = co_await call(op, std::move(body));
    co_return syncFrom(data);
}

QCoro::Task<ChannelPage> ChannelApi::posts(QString channelID, qint64 before) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    // Zero, the default, means no bound, so the key is left out instead of sending 0 as a sequence
    // number.
    if (before > 0) body["before"] = before;
    const QString op = QStringLiteral("posts");
    const Json data = co_await call(op, std::move(body));
    co_return pageFrom(data);
}

// Asks for the posts near seq. Unlike the bound in posts(), seq is sent whatever its value.
QCoro::Task<ChannelPage> ChannelApi::around(QString channelID, qint64 seq) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    const QString op = QStringLiteral("around");
    const Json data = co_await call(op, std::move(body));
    co_return pageFrom(data);
}

QCoro::Task<ChannelInfo> ChannelApi::info(QString channelID, QString invite) {
    Json body = Json::object();
    // A channel can be looked up by ID or by invite. Each is sent only when given, and both go out
    // if the caller passes both.
    if (!channelID.isEmpty()) body["channelID"] = toStd(channelID);
    if (!invite.isEmpty()) body["invite"] = toStd(invite);
    const QString op = QStringLiteral("info");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

// cid is the caller's own ID for the post and is passed through unchanged. The returned record is
// read from the reply, not assembled from the arguments.
QCoro::Task<ChannelPost> ChannelApi::post(QString channelID, QString cid, QString kind, QString text, PostMedia media) {
    Json body = postBody(channelID, cid, kind, text, media);
    const QString op = QStringLiteral("post");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelPost::fromJson(data);
}

QCoro::Task<ChannelPost> ChannelApi::edit(QString channelID, qint64 seq, QString text) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    body["text"] = toStd(text);
    const QString op = QStringLiteral("edit");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelPost::fromJson(data);
}

// Returns the sequence numbers listed in the reply, not those asked for, so a caller should drop
// only the returned ones. A reply without the list gives an empty result.
QCoro::Task<QList<qint64>> ChannelApi::deletePosts(QString channelID, QList<qint64> seqs) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seqs"] = seqList(seqs);
    const QString op = QStringLiteral("delete");
    const Json data = co_await call(op, std::move(body));
    co_return seqsFrom(data);
}

// The reply is read as the channel's record, not the post's, so callers refresh the channel from
// it.
QCoro::Task<ChannelInfo> ChannelApi::pin(QString channelID, qint64 seq) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    const QString op = QStringLiteral("pin");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

// Returns the post as the service reports it after the reaction, so callers need not count
// reactions themselves.
QCoro::Task<ChannelPost> ChannelApi::react(QString channelID, qint64 seq, QString emoji) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    body["emoji"] = toStd(emoji);
    const QString op = QStringLiteral("react");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelPost::fromJson(data);
}

// Carries two lists in one request, seen and seqs, and both are sent even when empty. The result
// covers the posts named in the reply, which need not match either list.
QCoro::Task<QMap<qint64, qint64>> ChannelApi::views(QString channelID, QList<qint64> seen, QList<qint64> seqs) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seen"] = seqList(seen);
    body["seqs"] = seqList(seqs);
    const QString op = QStringLiteral("views");
    const Json data = co_await call(op, std::move(body));
    co_return viewsFrom(data);
}

QCoro::Task<void> ChannelApi::read(QString channelID, qint64 seq) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    const QString op = QStringLiteral("read");
    // The data is dropped, but waiting still matters: a refusal or network failure is thrown to
    // the caller from here. The other operations without a result work the same way.
    co_await call(op, std::move(body));
}

QCoro::Task<ChannelInfo> ChannelApi::join(QString channelID) {
    Json body = Json::object();
    // An empty ID is left out of the body rather than sent as an empty string.
    if (!channelID.isEmpty()) body["channelID"] = toStd(channelID);
    const QString op = QStringLiteral("join");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

QCoro::Task<void> ChannelApi::leave(QString channelID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    const QString op = QStringLiteral("leave");
    co_await call(op, std::move(body));
}

QCoro::Task<void> ChannelApi::dismiss(QString channelID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    const QString op = QStringLiteral("dismiss");
    co_await call(op, std::move(body));
}

QCoro::Task<void> ChannelApi::mute(QString channelID, bool muted) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    // One operation serves both directions: true mutes the channel and false unmutes it.
    body["muted"] = muted;
    const QString op = QStringLiteral("mute");
    co_await call(op, std::move(body));
}

QCoro::Task<void> ChannelApi::report(QString channelID, qint64 seq, QString reason) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["seq"] = seq;
    body["reason"] = toStd(reason);
    const QString op = QStringLiteral("report");
    co_await call(op, std::move(body));
}

QCoro::Task<ChannelInfo> ChannelApi::create(QString name, QString about, bool isPublic) {
    Json body = Json::object();
    // Outer spaces are cut before sending, so "  News " becomes "News". A name of spaces alone
    // goes out empty, and refusing it is left to the service.
    body["name"] = toStd(name.trimmed());
    body["about"] = toStd(about.trimmed());
    body["public"] = isPublic;
    const QString op = QStringLiteral("create");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

QCoro::Task<ChannelInfo> ChannelApi::update(QString channelID, Json fields) {
    // Anything but an object is replaced by {}, because setting a string key on an array or a
    // plain value would throw inside the JSON library.
    Json body = fields.is_object() ? fields : Json::object();
    // Set after the copied fields so that the argument wins over a channelID that fields may
    // carry.
    body["channelID"] = toStd(channelID);
    const QString op = QStringLiteral("update");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

// The channel record in the reply is returned; callers should replace their copy with it, since an
// invite they held before may be outdated.
QCoro::Task<ChannelInfo> ChannelApi::resetInvite(QString channelID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    const QString op = QStringLiteral("invite/reset");
    const Json data = co_await call(op, std::move(body));
    co_return ChannelInfo::fromJson(data);
}

// The page number is sent as given, with kPageSize entries asked for per page.
QCoro::Task<SubscriberPage> ChannelApi::subscribers(QString channelID, int page) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["page"] = page;
    body["size"] = kPageSize;
    const QString op = QStringLiteral("subscribers");
    const Json data = co_await call(op, std::move(body));
    // total comes from the reply and is not the length of people: a page of 50 may come with a
    // total of 130. It is 0 when the reply names none.
    co_return SubscriberPage{peopleFrom(data), jsonInt(data, "total", 0)};
}

QCoro::Task<QList<ChannelSubscriber>> ChannelApi::removed(QString channelID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    // Only the first page is asked for, so the request covers at most kPageSize removed people and
    // the result carries no total.
    body["page"] = 1;
    body["size"] = kPageSize;
    const QString op = QStringLiteral("removed");
    const Json data = co_await call(op, std::move(body));
    co_return peopleFrom(data);
}

QCoro::Task<void> ChannelApi::remove(QString channelID, QString userID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["userID"] = toStd(userID);
    const QString op = QStringLiteral("remove");
    co_await call(op, std::move(body));
}

// Counterpart of remove(), with the same body sent to another operation; the userID can be taken
// from the list removed() returns.
QCoro::Task<void> ChannelApi::letBack(QString channelID, QString userID) {
    Json body = Json::object();
    body["channelID"] = toStd(channelID);
    body["userID"] = toStd(userID);
    const QString op = QStringLiteral("letback");
    co_await call(op, std::move(body));
}

} // namespace qz
