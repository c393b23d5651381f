#include "server/moments_api.h"

#include <QNetworkRequest>
#include <QLocale>
#include <QStringDecoder>
#include <algorithm>
#include <QUrl>
#include <cmath>
#include <nlohmann/json.hpp>

#include "base/l10n.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/friendly_error.h"
#include "server/net_client.h"

namespace qz {

namespace moments_json {

Json map(const Json& v) { return v.is_object() ? v : Json::object(); }

QList<Json> maps(const Json& v) {
    QList<Json> out;
    if (!v.is_array()) return out;
    for (const Json& e : v)
        if (e.is_object()) out.append(e);
    return out;
}

QString text(const Json& v) {
    // The shortest form that reads back as the same real: 640.9, not 640.89999999999998.
    if (v.is_number_float()) return QString::number(v.get<double>(), 'g', QLocale::FloatingPointShortest);
    return jsonText(v);
}

qint64 toInt(const Json& v) {
    if (v.is_number_integer() || v.is_number_float()) return jsonInt(v).value_or(0);
    if (v.is_null() || v.is_boolean()) return 0;
    // A whole number only: an optional sign and digits; "3.5", "1.7e3" and "abc" give 0.
    const QString t = text(v).trimmed();
    int i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    if (i >= t.size()) return 0;
    for (int k = i; k < t.size(); ++k)
        if (!t.at(k).isDigit() || t.at(k).unicode() > 127) return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : 0;
}

double toDouble(const Json& v) {
    if (v.is_number()) {
        const double d = v.get<double>();
        return std::isfinite(d) ? d : 0;
    }
    if (v.is_null() || v.is_boolean()) return 0;
    bool ok = false;
    const double d = text(v).trimmed().toDouble(&ok);
    return ok && std::isfinite(d) ? d : 0;
}

bool flag(const Json& obj, const char* key) {
    if (!obj.is_object()) return false;
    const auto it = obj.find(key);
    return it != obj.end() && it->is_boolean() && it->get<bool>();
}

} // namespace moments_json

namespace {

using namespace moments_json;

const Json& field(const Json& obj, const char* key) {
    static const Json null;
    if (!obj.is_object()) return null;
    const auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}

QString txt(const Json& obj, const char* key) { return text(field(obj, key)); }
qint64 num(const Json& obj, const char* key) { return toInt(field(obj, key)); }
std::string s8(const QString& s) { return s.toStdString(); }

Json personsJson(const QList<MomentPerson>& people) {
    Json a = Json::array();
    for (const MomentPerson& p : people) a.push_back(p.toJson());
    return a;
}

QStringList texts(const Json& v) {
    QStringList out;
    if (!v.is_array()) return out;
    for (const Json& e : v) out.append(text(e));
    return out;
}

} // namespace

QList<MomentPerson> momentPersons(const Json& v) {
    QList<MomentPerson> out;
    for (const Json& m : maps(v)) out.append(MomentPerson::from(m));
    return out;
}

QList<MomentTag> momentTags(const Json& v) {
    QList<MomentTag> out;
    for (const Json& m : maps(v)) out.append(MomentTag::from(m));
    return out;
}

MomentPerson MomentPerson::from(const Json& v) {
    const Json m = map(v);
    return {txt(m, "userID"), txt(m, "nickname"), txt(m, "faceURL"), flag(m, "gone")};
}

Json MomentPerson::toJson() const {
    Json o = Json::object();
    o["userID"] = s8(userID);
    o["nickname"] = s8(nickname);
    o["faceURL"] = s8(faceURL);
    o["gone"] = gone;
    return o;
}

MomentImage MomentImage::from(const Json& v) {
    const Json m = map(v);
    return {txt(m, "url"), num(m, "w"), num(m, "h")};
}

Json MomentImage::toJson() const {
    Json o = Json::object();
    o["url"] = s8(url);
    o["w"] = w;
    o["h"] = h;
    return o;
}

std::optional<MomentVideo> MomentVideo::from(const Json& v) {
    const Json m = map(v);
    MomentVideo out{txt(m, "url"), txt(m, "cover"), toDouble(field(m, "seconds")), num(m, "w"), num(m, "h")};
    if (out.url.isEmpty()) return std::nullopt;
    return out;
}

Json MomentVideo::toJson() const {
    Json o = Json::object();
    o["url"] = s8(url);
    o["cover"] = s8(cover);
    o["seconds"] = seconds;   // a real number even when whole
    o["w"] = w;
    o["h"] = h;
    return o;
}

std::optional<MomentLink> MomentLink::from(const Json& v) {
    const Json m = map(v);
    MomentLink out{txt(m, "url"), txt(m, "title"), txt(m, "image"), txt(m, "site")};
    if (out.url.isEmpty()) return std::nullopt;
    return out;
}

Json MomentLink::toJson() const {
    Json o = Json::object();
    o["url"] = s8(url);
    o["title"] = s8(title);
    o["image"] = s8(image);
    o["site"] = s8(site);
    return o;
}

MomentComment MomentComment::from(const Json& v) {
    const Json m = map(v);
    MomentComment c;
    c.id = txt(m, "id");
    c.user = MomentPerson::from(field(m, "user"));
    if (field(m, "reply").is_object()) c.reply = MomentPerson::from(field(m, "reply"));
    c.text = txt(m, "text");
    c.at = num(m, "at");
    c.mine = flag(m, "mine");
    c.canDelete = flag(m, "canDelete");
    return c;
}

Json MomentComment::toJson() const {
    Json o = Json::object();
    o["id"] = s8(id);
    o["user"] = user.toJson();
    o["reply"] = reply ? reply->toJson() : Json(nullptr);
    o["text"] = s8(text);
    o["at"] = at;
    o["mine"] = mine;
    o["canDelete"] = canDelete;
    return o;
}

Moment Moment::from(const Json& v) {
    const Json m = map(v);
    Moment p;
    p.id = txt(m, "id");
    p.author = MomentPerson::from(field(m, "author"));
    p.text = txt(m, "text");
    for (const Json& i : maps(field(m, "images"))) p.images.append(MomentImage::from(i));
    p.video = MomentVideo::from(field(m, "video"));
    p.link = MomentLink::from(field(m, "link"));
    p.at = num(m, "at");
    p.mine = flag(m, "mine");
    p.liked = flag(m, "liked");
    p.likes = momentPersons(field(m, "likes"));
    for (const Json& c : maps(field(m, "comments"))) p.comments.append(MomentComment::from(c));
    p.canInteract = flag(m, "canInteract");
    p.visibility = txt(m, "visibility");
    if (p.visibility.isEmpty()) p.visibility = QStringLiteral("public");
    p.users = momentPersons(field(m, "users"));
    p.tags = texts(field(m, "tags"));
    p.mentions = momentPersons(field(m, "mentions"));
    return p;
}

Json Moment::toJson() const {
    Json o = Json::object();
    o["id"] = s8(id);
    o["author"] = author.toJson();
    o["text"] = s8(text);
    Json imgs = Json::array();
    for (const MomentImage& i : images) imgs.push_back(i.toJson());
    o["images"] = imgs;
    o["video"] = video ? video->toJson() : Json(nullptr);
    o["link"] = link ? link->toJson() : Json(nullptr);
    o["at"] = at;
    o["mine"] = mine;
    o["liked"] = liked;
    o["likes"] = personsJson(likes);
    Json cs = Json::array();
    for (const MomentComment& c : comments) cs.push_back(c.toJson());
    o["comments"] = cs;
    o["canInteract"] = canInteract;
    o["visibility"] = s8(visibility);
    o["users"] = personsJson(users);
    Json ts = Json::array();
    for (const QString& t : tags) ts.push_back(s8(t));
    o["tags"] = ts;
    o["mentions"] = personsJson(mentions);
    return o;
}

QString Moment::thumb() const {
    if (!images.isEmpty()) return images.first().url;
    return video ? video->cover : QString();
}

MomentProfile MomentProfile::from(const Json& v) {
    const Json m = map(v);
    MomentProfile p{txt(m, "nickname"), txt(m, "faceURL"), txt(m, "cover"), txt(m, "range"), flag(m, "limited")};
    if (p.range.isEmpty()) p.range = QStringLiteral("all");
    return p;
}

MomentPage MomentPage::from(const Json& v) {
    const Json m = map(v);
    MomentPage p;
    p.profile = MomentProfile::from(field(m, "profile"));
    for (const Json& i : maps(field(m, "items"))) p.items.append(Moment::from(i));
    p.cursor = txt(m, "cursor");
    return p;
}

MomentPrefs MomentPrefs::from(const Json& v) {
    const Json m = map(v);
    MomentPrefs p;
    p.cover = txt(m, "cover");
    p.range = txt(m, "range");
    if (p.range.isEmpty()) p.range = QStringLiteral("all");
    // Strangers see my latest public posts unless I said no in so many words.
    const Json& s = field(m, "strangers");
    p.strangers = !(s.is_boolean() && !s.get<bool>());
    p.block = momentPersons(field(m, "block"));
    p.mute = momentPersons(field(m, "mute"));
    return p;
}

bool MomentPrefs::blocks(const QString& userID) const {
    return std::any_of(block.begin(), block.end(), [&](const MomentPerson& p) { return p.userID == userID; });
}

bool MomentPrefs::mutes(const QString& userID) const {
    return std::any_of(mute.begin(), mute.end(), [&](const MomentPerson& p) { return p.userID == userID; });
}

MomentTag MomentTag::from(const Json& v) {
    const Json m = map(v);
    return {txt(m, "id"), txt(m, "name"), momentPersons(field(m, "members"))};
}

MomentNotice MomentNotice::from(const Json& v) {
    const Json m = map(v);
    MomentNotice n;
    n.fromPerson = MomentPerson::from(field(m, "from"));
    n.kind = txt(m, "kind");
    n.postID = txt(m, "postID");
    n.text = txt(m, "text");
    n.postText = txt(m, "postText");
    n.thumb = txt(m, "thumb");
    n.postGone = flag(m, "postGone");
    n.at = num(m, "at");
    n.read = flag(m, "read");
    return n;
}

MomentBadge MomentBadge::from(const Json& v) {
    const Json m = map(v);
    return {num(m, "posts"), txt(m, "userID"), txt(m, "faceURL"), txt(m, "nickname"), num(m, "unread")};
}

// ---- the client ----

Json MomentsApi::unwrap(const QByteArray& body) {
    const QString unreadable = L(QStringLiteral("朋友圈暂时打不开，请稍后再试"));
    // Decoded strictly as UTF-8: a body with broken bytes is no reply of this service.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(body);
    if (utf8.hasError()) throw ChatApiException(unreadable);
    const auto json = parseJson(text);
    if (!json) throw ChatApiException(unreadable);
    const Json m = map(*json);
    const Json& code = field(m, "errCode");
    const bool ok = (code.is_number_integer() && code.get<qint64>() == 0) ||
                    (code.is_number_unsigned() && code.get<quint64>() == 0) ||
                    (code.is_number_float() && code.get<double>() == 0) ||
                    (code.is_string() && code.get_ref<const std::string&>() == "0");
    if (!ok) {
        const QString name = txt(m, "errMsg");
        const QString shown = name.trimmed().isEmpty() ? QString() : friendlyError(name);
        throw ChatApiException(shown.isEmpty() ? unreadable : shown, int(toInt(code)));
    }
    return map(field(m, "data"));
}

QUrl MomentsApi::getUrl(const QString& path, const QList<std::pair<QString, QString>>& query) {
    QUrl url = Endpoints::moments(path);
    QStringList parts;
    for (const auto& [k, v] : query)
        if (!v.isEmpty()) parts.append(QString::fromLatin1(QUrl::toPercentEncoding(k) + '=' + QUrl::toPercentEncoding(v)));
    if (!parts.isEmpty()) url.setQuery(parts.join(u'&'), QUrl::TolerantMode);
    return url;
}

QString MomentsApi::segment(const QString& id) { return QString::fromLatin1(QUrl::toPercentEncoding(id)); }

QCoro::Task<Json> MomentsApi::read(QUrl url, QByteArray verb, QByteArray body, qint64 timeoutMs) {
    QNetworkRequest req(url);
    req.setRawHeader("Content-Type", "application/json");
    req.setRawHeader("operationID", QByteArray::number(Clock::now() * 1000));
    req.setRawHeader("token", account_.token.toUtf8());
    const HttpResult r = co_await qzFetch(req, verb, body, timeoutMs);
    if (!r.ok) {
        const QString shown = friendlyError(r.errorText);
        throw ChatApiException(shown.isEmpty() ? L(QStringLiteral("网络异常，请检查")) : shown);
    }
    co_return unwrap(r.body);
}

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
QList<std::pair<QString, QString>> one(const char* key, const QString& value) {
    return {std::make_pair(QString::fromLatin1(key), value)};
}
} // namespace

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
    MomentNoticePage page;
    page.cursor = txt(data, "cursor");
    for (const Json& n : maps(field(data, "items"))) page.items.append(MomentNotice::from(n));
    co_return page;
}

QCoro::Task<QStringList> MomentsApi::thumbs(QString userID) {
    const QString path = QStringLiteral("/thumbs/") + segment(userID);
    const Json data = co_await get(path);
    co_return texts(field(data, "thumbs"));
}

QCoro::Task<std::optional<MomentLink>> MomentsApi::link(QString url) {
    const QString path = QStringLiteral("/link");
    const auto query = one("url", url);
    const Json data = co_await get(path, query);
    co_return MomentLink::from(data);
}

QCoro::Task<QList<MomentTag>> MomentsApi::tags() {
    const QString path = QStringLiteral("/tags");
    const Json data = co_await get(path);
    co_return momentTags(field(data, "tags"));
}

QCoro::Task<MomentPrefs> MomentsApi::prefs() {
    const QString path = QStringLiteral("/prefs");
    const Json data = co_await get(path);
    co_return MomentPrefs::from(data);
}

QCoro::Task<Moment> MomentsApi::create(Json body) {
    const QString path = QStringLiteral("/post");
    const Json data = co_await postTo(path, body, kCreateTimeoutMs);
    co_return Moment::from(data);
}

QCoro::Task<Moment> MomentsApi::comment(QString id, QString text, QString replyTo) {
    Json body = Json::object();
    body["text"] = s8(text);
    body["replyTo"] = s8(replyTo);
    const QString path = QStringLiteral("/post/") + id + QStringLiteral("/comment");
    const Json data = co_await postTo(path, body);
    co_return Moment::from(data);
}

QCoro::Task<Moment> MomentsApi::like(QString id, bool liked) {
    const QString path = QStringLiteral("/post/") + id + (liked ? QStringLiteral("/like") : QStringLiteral("/unlike"));
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    co_return Moment::from(data);
}

QCoro::Task<void> MomentsApi::deletePost(QString id) {
    const QString path = QStringLiteral("/post/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    co_await postTo(path, body);
}

QCoro::Task<std::optional<Moment>> MomentsApi::deleteComment(QString id) {
    const QString path = QStringLiteral("/comment/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    if (field(data, "id").is_null()) co_return std::nullopt;
    co_return Moment::from(data);
}

QCoro::Task<QList<MomentTag>> MomentsApi::saveTag(QString id, QStringList members, QString name) {
    Json body = Json::object();
    body["id"] = s8(id);
    body["name"] = s8(name);
    Json ids = Json::array();
    for (const QString& m : members) ids.push_back(s8(m));
    body["members"] = ids;
    const QString path = QStringLiteral("/tags");
    const Json data = co_await postTo(path, body);
    co_return momentTags(field(data, "tags"));
}

QCoro::Task<QList<MomentTag>> MomentsApi::deleteTag(QString id) {
    const QString path = QStringLiteral("/tags/") + id + QStringLiteral("/delete");
    const Json body = Json::object();
    const Json data = co_await postTo(path, body);
    co_return momentTags(field(data, "tags"));
}

QCoro::Task<void> MomentsApi::report(QString postID, QString commentID, QString reason) {
    Json body = Json::object();
    body["postID"] = s8(postID);
    body["commentID"] = s8(commentID);
    body["reason"] = s8(reason);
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
    const Json data = co_await postTo(path, partial);
    co_return MomentPrefs::from(data);
}

} // namespace qz
