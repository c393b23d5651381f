#pragma once
// The moments service of the signed-in account: the one MomentsApi, the badge of the moments entry,
// the posts being published, the stream of post changes that keeps every open list and detail page
// in step, the cached settings and the feed cache. Publishing is optimistic: a draft shows on top
// of the feed at once and turns into a real post, or into a failed card with a retry, later.

#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QSet>
#include <QSize>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "server/moments_api.h"
#include "server/prefs_store.h"
#include "server/proto_min.h"
#include "server/social_api.h"

namespace qz {

// A post being published. The hub changes only the upload state and the failure mark.
struct MomentDraft {
    QString id;   // "d" + microseconds since the epoch; sent as "clientID"
    QString text;
    QList<PickedFile> images;
    std::optional<PickedFile> video;
    qint64 videoSeconds = 0;
    std::optional<MomentLink> link;
    QString visibility = QStringLiteral("public");
    QStringList users;
    QStringList tags;
    QStringList mentions;
    std::map<int, MomentImage> uploadedImages;
    std::optional<MomentVideo> uploadedVideo;
    bool failed = false;
    QString error;

    // A draft with a fresh id.
    static std::shared_ptr<MomentDraft> make();
    // The body of the create request.
    Json body() const;
};

using MomentDraftPtr = std::shared_ptr<MomentDraft>;

// Orders answers by when their requests began: an answer is taken only when no request begun
// later has been answered already.
class AnswerOrder {
public:
    quint64 begin() { return ++begun_; }
    bool accept(quint64 ticket) {
        if (ticket < applied_) return false;
        applied_ = ticket;
        return true;
    }

private:
    quint64 begun_ = 0;
    quint64 applied_ = 0;
};

// One event of the change stream: a new post of mine (created), an updated post, or a removal (id).
struct MomentChange {
    bool created = false;
    std::optional<Moment> moment;
    QString id;
};

class MomentsHub : public QObject {
    Q_OBJECT
public:
    using NameOf = std::function<QString(const QString& userID, const QString& nickname)>;
    using Friends = std::function<QList<Person>()>;
    using Me = std::function<QPair<QString, QString>()>;   // (face URL, shown name)
    using Forward = std::function<QCoro::Task<void>(QList<TextMessage>)>;
    using OpenPerson = std::function<void(QObject* context, const QString& userID)>;

    // The media steps of publishing; the defaults use the host's picture shrinking, the IM
    // server's upload and the host's frame grab.
    struct Media {
        std::function<QCoro::Task<QByteArray>(QByteArray bytes, QString path)> shrink;
        std::function<QCoro::Task<QString>(QByteArray bytes, QString type, QString name, UploadOptions options)> upload;
        std::function<QCoro::Task<std::optional<QPair<QByteArray, QSize>>>(QString url, QByteArray bytes)> frame;
    };

    static constexpr qint64 kFrameWaitMs = 12000;
    static constexpr int kCachedPosts = 50;

    MomentsHub(Session account, SocialApi* social, NameOf nameOf, Friends friends, Me me, Forward forward,
               OpenPerson openPerson, QObject* parent = nullptr);
    ~MomentsHub() override;

    const Session& account() const { return account_; }
    MomentsApi& api() { return api_; }

    const MomentBadge& badge() const { return badge_; }
    // Newest first; a new list object on every change.
    const QList<MomentDraftPtr>& pending() const { return pending_; }

    // Reloads the badge. When its unread count moved, the first page of notices is loaded too:
    // the unread count shown is then the number of unread notices that page holds (what the
    // inbox lists), and the posts of notices not seen before are announced by noticed.
    QCoro::Task<void> refreshBadge();
    QCoro::Task<void> clearNewPosts();
    // Zeroes the unread count; a badge or notice answer to a request begun earlier no longer
    // brings back the count it held.
    void clearUnread();
    // The inbox shows these notices: the hub counts them as seen, and announces the posts of the
    // ones it did not know yet.
    void noticesShown(const QList<MomentNotice>& notices);
    // Reloads one post and puts it on changes; one request per post at a time, and a failed one
    // changes nothing.
    void refreshPost(const QString& id);

    // The prefs, from the cache unless forced. Answers are applied in the order their requests
    // began, not the order they arrive: an answer to a request older than one already applied is
    // neither cached nor returned; the caller gets the newer cached prefs instead, so a late load or
    // save never brings back a list the server no longer holds.
    QCoro::Task<MomentPrefs> prefs(bool force = false);
    QCoro::Task<MomentPrefs> setPrefs(Json partial);
    const std::optional<MomentPrefs>& cachedPrefs() const { return cachedPrefs_; }

    void publish(MomentDraftPtr draft);
    void retry(MomentDraftPtr draft);
    void discard(MomentDraftPtr draft);

    void updated(const Moment& moment);
    void removed(const QString& id);

    // The feed cache. Encoding and parsing run on a worker: a full cache is a few hundred
    // kilobytes of JSON, far more than a frame's worth of UI-thread time. The newest save wins
    // even when an older one's encoding finishes later.
    void saveCache(const QList<Moment>& posts);
    QCoro::Task<QList<Moment>> readCache() const;
    // The worker's halves (pure): the cache's UTF-8 JSON text of the first 50 posts, and the
    // posts of a held value (the objects of the array; anything else gives an empty list).
    static QByteArray encodeCache(const QList<Moment>& posts);
    static QList<Moment> decodeCache(const PrefsStore::HeldText& held);

    // Uploads one file through the publishing's media steps (the cover); its public URL.
    QCoro::Task<QString> upload(QByteArray bytes, QString type, QString name);
    QCoro::Task<QByteArray> shrink(QByteArray bytes);

    QString name(const MomentPerson& person) const;
    QString face(const MomentPerson& person) const;

    QList<Person> friends() const { return friends_ ? friends_() : QList<Person>(); }
    // My face URL and shown name as the home screen shows them (empty without the callback).
    QPair<QString, QString> me() const { return me_ ? me_() : QPair<QString, QString>(); }
    QCoro::Task<void> forward(QList<TextMessage> messages);
    void openPerson(QObject* context, const QString& userID) const;

    // A comment whose request failed, offered again in the next input of the same post and reply
    // target. Kept per account: it goes with the hub at sign-out and never fills another account's
    // box. An empty text forgets it.
    QString unsentComment(const QString& postID, const QString& replyID) const;
    void setUnsentComment(const QString& postID, const QString& replyID, const QString& text);

    // Tests replace the media steps.
    void setMediaForTesting(Media media) { media_ = std::move(media); }

Q_SIGNALS:
    void badgeChanged(const qz::MomentBadge& badge);
    void pendingChanged();
    void changes(const qz::MomentChange& change);
    // New notices (a like, a comment, a reply, a mention) are about these posts, each named once;
    // a list or page that shows one of them asks for it again (refreshPost).
    void noticed(const QStringList& postIDs);

private:
    QCoro::Task<void> checkNotices(qint64 server);
    QCoro::Task<void> reloadPost(QString id);
    // The posts of the unread notices not known yet; the known ones become exactly the unread
    // notices of this page, so the set stays as small as a page.
    QStringList learnNotices(const QList<MomentNotice>& notices);
    MomentPrefs applyPrefs(quint64 asked, const MomentPrefs& fresh);
    QCoro::Task<void> send(MomentDraftPtr draft);
    static QCoro::Task<MomentImage> uploadImageWith(Media media, PickedFile file);
    static QCoro::Task<MomentVideo> uploadVideoWith(Media media, PickedFile file, qint64 seconds);
    void setBadge(const MomentBadge& badge);
    void setPending(QList<MomentDraftPtr> list);
    static QCoro::Task<void> storeCache(MomentsHub* hub, std::shared_ptr<bool> alive, quint64 save, QString userID,
                                        QList<Moment> posts);

    Session account_;
    MomentsApi api_;
    SocialApi* social_ = nullptr;
    NameOf nameOf_;
    Friends friends_;
    Me me_;
    Forward forward_;
    OpenPerson openPerson_;
    Media media_;
    MomentBadge badge_;
    QList<MomentDraftPtr> pending_;
    std::optional<MomentPrefs> cachedPrefs_;
    AnswerOrder prefsOrder_;
    bool badgeBusy_ = false;
    // The unread count is taken only from the newest of: a badge answer, a notice page, a clear.
    AnswerOrder unreadOrder_;
    bool noticesBusy_ = false;
    qint64 serverUnread_ = -1;    // the badge's count the last notice page answered, -1 before the first
    qint64 countedUnread_ = 0;    // the unread notices of that page
    QSet<QString> knownNotices_;
    QSet<QString> refreshing_;
    quint64 cacheSaves_ = 0;
    QHash<QString, QString> unsentComments_;
    // Set when the hub goes: running sends find it and touch nothing more.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// Labels shared by the moments screens.
QString momentTime(qint64 ms);
QString momentRangeLabel(const QString& range);
QString momentVisibilityLabel(const QString& visibility);
// A picture's width and height from its first frame; (0, 0) when it cannot be decoded.
QSize imageSizeOf(const QByteArray& bytes);
// The same of a picture file ({0, 0} when it cannot be read).
QSize imageSizeOfFile(const QString& path);

} // namespace qz

Q_DECLARE_METATYPE(qz::MomentChange)
Q_DECLARE_METATYPE(qz::MomentBadge)
