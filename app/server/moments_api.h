#pragma once
// The moments records and the client of the moments service for one signed-in account. Every value
// from the server passes through the lenient readers: a malformed reply gives records with empty
// fields, never an error. Every failed request reaches the caller as ChatApiException with a
// finished text.

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrlQuery>
#include <optional>
#include <utility>

#include <QCoro/QCoroTask>
#include <nlohmann/json.hpp>

#include "server/chat_api.h"
#include "server/json_util.h"

namespace qz {

// The lenient readers: never throw, every ill-typed value takes its default.
namespace moments_json {
Json map(const Json& v);           // the value when it is an object, else {}
QList<Json> maps(const Json& v);   // the objects of a list, in order; others skipped
QString text(const Json& v);       // "" for null, else the value's text form
qint64 toInt(const Json& v);       // integers as they are, reals truncated, whole-number text; else 0
double toDouble(const Json& v);    // any number; a text read as a real; else 0
bool flag(const Json& obj, const char* key);   // true only for the boolean true
const Json& memberOf(const Json& obj, const char* key);   // the member, or null
QString memberText(const Json& obj, const char* key);    // text(memberOf(obj, key))
} // namespace moments_json

struct MomentPerson {
    QString userID;
    QString nickname;
    QString faceURL;
    bool gone = false;

    static MomentPerson from(const Json& v);
    Json toJson() const;
    bool operator==(const MomentPerson&) const = default;
};

struct MomentImage {
    QString url;
    qint64 w = 0;
    qint64 h = 0;

    static MomentImage from(const Json& v);
    Json toJson() const;
    bool operator==(const MomentImage&) const = default;
};

struct MomentVideo {
    QString url;
    QString cover;
    double seconds = 0;
    qint64 w = 0;
    qint64 h = 0;

    // None when the url is empty: the post has no video.
    static std::optional<MomentVideo> from(const Json& v);
    Json toJson() const;
    bool operator==(const MomentVideo&) const = default;
};

struct MomentLink {
    QString url;
    QString title;
    QString image;
    QString site;

    static std::optional<MomentLink> from(const Json& v);
    Json toJson() const;
    bool operator==(const MomentLink&) const = default;
};

struct MomentComment {
    QString id;
    MomentPerson user;
    std::optional<MomentPerson> reply;
    QString text;
    qint64 at = 0;
    bool mine = false;
    bool canDelete = false;

    static MomentComment from(const Json& v);
    Json toJson() const;
    bool operator==(const MomentComment&) const = default;
};

struct Moment {
    QString id;
    MomentPerson author;
    QString text;
    QList<MomentImage> images;
    std::optional<MomentVideo> video;
    std::optional<MomentLink> link;
    qint64 at = 0;
    bool mine = false;
    bool liked = false;
    QList<MomentPerson> likes;
    QList<MomentComment> comments;
    bool canInteract = false;
    QString visibility = QStringLiteral("public");
    QList<MomentPerson> users;
    QStringList tags;
    QList<MomentPerson> mentions;

    static Moment from(const Json& v);
    Json toJson() const;
    // The one-picture summary: the first image, else the video's cover, else "".
    QString thumb() const;
    bool operator==(const Moment&) const = default;
};

struct MomentProfile {
    QString nickname;
    QString faceURL;
    QString cover;
    QString range = QStringLiteral("all");
    bool limited = false;

    static MomentProfile from(const Json& v);
    bool operator==(const MomentProfile&) const = default;
};

struct MomentPage {
    MomentProfile profile;
    QList<Moment> items;
    QString cursor;   // "" when there is no further page

    static MomentPage from(const Json& v);
};

struct MomentPrefs {
    QString cover;
    QString range = QStringLiteral("all");
    bool strangers = true;
    QList<MomentPerson> block;
    QList<MomentPerson> mute;

    static MomentPrefs from(const Json& v);
    bool blocks(const QString& userID) const;
    bool mutes(const QString& userID) const;
    bool operator==(const MomentPrefs&) const = default;
};

struct MomentTag {
    QString id;
    QString name;
    QList<MomentPerson> members;

    static MomentTag from(const Json& v);
    bool operator==(const MomentTag&) const = default;
};

struct MomentNotice {
    MomentPerson fromPerson;   // "from": the reader is named from()
    QString kind;
    QString postID;
    QString text;
    QString postText;
    QString thumb;
    bool postGone = false;
    qint64 at = 0;
    bool read = false;

    static MomentNotice from(const Json& v);
    bool operator==(const MomentNotice&) const = default;
};

struct MomentNoticePage {
    QString cursor;
    QList<MomentNotice> items;
};

struct MomentBadge {
    qint64 posts = 0;
    QString userID;
    QString faceURL;
    QString nickname;
    qint64 unread = 0;

    static MomentBadge from(const Json& v);
    bool operator==(const MomentBadge&) const = default;
};

QList<MomentPerson> momentPersons(const Json& v);
QList<MomentTag> momentTags(const Json& v);

// The client of the moments service; it keeps no state besides the account's session, so requests
// are independent and may run at the same time.
class MomentsApi {
public:
    static constexpr qint64 kTimeoutMs = 15000;
    static constexpr qint64 kCreateTimeoutMs = 30000;

    explicit MomentsApi(Session account) : account_(std::move(account)) {}
    const Session& account() const { return account_; }

    QCoro::Task<MomentBadge> badge();
    QCoro::Task<MomentPage> feed(QString cursor = {});
    QCoro::Task<MomentPage> user(QString userID, QString cursor = {});
    QCoro::Task<Moment> post(QString id);
    QCoro::Task<MomentNoticePage> inbox(QString cursor = {});
    QCoro::Task<QStringList> thumbs(QString userID);
    QCoro::Task<std::optional<MomentLink>> link(QString url);
    QCoro::Task<QList<MomentTag>> tags();
    QCoro::Task<MomentPrefs> prefs();
    QCoro::Task<Moment> create(Json body);
    QCoro::Task<Moment> comment(QString id, QString text, QString replyTo = {});
    QCoro::Task<Moment> like(QString id, bool liked);
    // "delete" is reserved in C++.
    QCoro::Task<void> deletePost(QString id);
    QCoro::Task<std::optional<Moment>> deleteComment(QString id);
    QCoro::Task<QList<MomentTag>> saveTag(QString id, QStringList members, QString name);
    QCoro::Task<QList<MomentTag>> deleteTag(QString id);
    QCoro::Task<void> report(QString postID, QString commentID, QString reason);
    QCoro::Task<void> readInbox();
    QCoro::Task<void> seen();
    QCoro::Task<MomentPrefs> setPrefs(Json partial);

    // The "data" of a reply body, or ChatApiException with a finished text (pure; for tests).
    static Json unwrap(const QByteArray& body);
    // The address of a GET: empty query values dropped, no "?" when none is left.
    static QUrl getUrl(const QString& path, const QList<std::pair<QString, QString>>& query);
    // One path segment with every reserved character (the slash included) percent-encoded.
    static QString segment(const QString& id);

private:
    QCoro::Task<Json> get(QString path, QList<std::pair<QString, QString>> query = {});
    QCoro::Task<Json> postTo(QString path, Json body, qint64 timeoutMs = kTimeoutMs);
    QCoro::Task<Json> read(QUrl url, QByteArray verb, QByteArray body, qint64 timeoutMs);
    Session account_;
};

} // namespace qz
