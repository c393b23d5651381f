/*
 * Keeps the moments state of one signed-in account between the server and the views: the badge,
 * posts being sent, settings, the cached first page and unsent comments. Coroutines that touch the
 * hub after a wait hold a copy of alive_ and check it first, because the hub may be gone by then.
 * Requests for unread counts and settings take a number before they leave, and an answer whose
 * number is no longer accepted does not replace the newer value. A draft goes through its uploads
 * to the create call, and views learn of new, changed and removed posts through the changes
 * signal.
 */
#include "chat/moments_hub.h"

#include <QBuffer>
#include <QScopeGuard>
#include <QDate>
#include <QDateTime>
#include <QFileInfo>
#include <QImageReader>
#include <QSize>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <nlohmann/json.hpp>
#include <algorithm>

#include "base/l10n.h"
#include "bridge/media_prep.h"
#include "bridge/platform_bridge_io.h"
#include "clock.h"
#include "server/message_text.h"
#include "server/endpoints.h"
#include "server/local_store.h"
#include "server/social_api_records.h"

namespace qz {

namespace {

// Settles once: with the frame, or empty when the wait runs out first.
class FrameWait : public QObject {
    Q_OBJECT
public:
    // The frame grab and the timer race to call this. done is set before the signal goes out, so
    // the loser returns without touching the result.
    void settle(std::optional<QPair<QByteArray, QSize>> frame) {
        if (done) return;
        done = true;
        result = std::move(frame);
        Q_EMIT settled();
    }
    bool done = false;
    std::optional<QPair<QByteArray, QSize>> result;
Q_SIGNALS:
    void settled();
};

// The shared pointer keeps the wait alive until the grab ends, even if the timer fired first and
// the waiting upload has moved on. A grab that throws still settles, with no frame, so the upload
// need not sit out the full wait.
QCoro::Task<void> runFrame(std::shared_ptr<FrameWait> wait, MomentsHub::Media media, QString url, QByteArray bytes) {
    std::optional<QPair<QByteArray, QSize>> frame;
    try {
        frame = co_await media.frame(url, bytes);
    } catch (...) {
    }
    wait->settle(std::move(frame));
}

void runDetached(QCoro::Task<void>&& task) {
    // The task is moved into this coroutine's own parameter and lives there until it ends. Nobody
    // awaits the outcome, so exceptions stop here; work started this way must report its failures
    // itself.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

// The part of a name before its last "." ("" when the only dot is the first character or none).
QString stem(const QString& name) {
    const int dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : QString();
}

MomentsHub::Media defaultMedia(SocialApi* social) {
    MomentsHub::Media m;
    m.shrink = [](QByteArray bytes, QString path) { return shrinkImage(std::move(bytes), std::move(path)); };
    m.upload = [social](QByteArray bytes, QString type, QString name, UploadOptions options) -> QCoro::Task<QString> {
        // Without a server API the upload fails as an ordinary send error, which send() puts on
        // the draft for a retry.
        if (!social) throw ChatApiException(L(QStringLiteral("发送失败，点一下重试")));
        const QString url = co_await social->uploadBytes(bytes, type, name, options);
        co_return url;
    };
    m.frame = [](QString url, QByteArray bytes) -> QCoro::Task<std::optional<QPair<QByteArray, QSize>>> {
        const auto f = co_await grabVideoFrame(url, bytes);
        if (!f) co_return std::nullopt;
        co_return qMakePair(f->bytes, QSize(f->width, f->height));
    };
    return m;
}

} // namespace

MomentDraftPtr MomentDraft::make() {
    auto d = std::make_shared<MomentDraft>();
    // The ID is made once and goes out as clientID, so a retry sends the same one as the first
    // attempt.
    d->id = QStringLiteral("d") + QString::number(Clock::now() * 1000);
    return d;
}

Json MomentDraft::body() const {
    auto list = [](const QStringList& ids) {
        Json a = Json::array();
        for (const QString& id : ids) a.push_back(id.toStdString());
        return a;
    };
    Json b = Json::object();
    b["clientID"] = id.toStdString();
    b["text"] = text.toStdString();
    Json imgs = Json::array();
    // Reads the uploaded images, not the picked ones, so send() must finish the uploads before it
    // calls this. A missing video or link is written as null rather than left out.
    for (const auto& [index, image] : uploadedImages) imgs.push_back(image.toJson());
    b["images"] = imgs;
    b["video"] = uploadedVideo ? uploadedVideo->toJson() : Json(nullptr);
    b["link"] = link ? link->toJson() : Json(nullptr);
    b["visibility"] = visibility.toStdString();
    b["users"] = list(users);
    b["tags"] = list(tags);
    b["mentions"] = list(mentions);
    return b;
}

MomentsHub::MomentsHub(Session account, SocialApi* social, NameOf nameOf, Friends friends, Me me, Forward forward,
                       OpenPerson openPerson, QObject* parent)
    : QObject(parent), account_(account), api_(account), social_(social), nameOf_(std::move(nameOf)),
      friends_(std::move(friends)), me_(std::move(me)), forward_(std::move(forward)), openPerson_(std::move(openPerson)),
      media_(defaultMedia(social)) {}

// Coroutines still waiting share this flag and find it false when they resume.
MomentsHub::~MomentsHub() { *alive_ = false; }

void MomentsHub::setBadge(const MomentBadge& badge) {
    if (badge == badge_) return;
    badge_ = badge;
    Q_EMIT badgeChanged(badge_);
}

void MomentsHub::setPending(QList<MomentDraftPtr> list) {
    pending_ = std::move(list);
    Q_EMIT pendingChanged();
}

QCoro::Task<void> MomentsHub::refreshBadge() {
    // The running refresh serves this call too.
    if (badgeBusy_) co_return;
    // While this is set further calls return at once, so every way out with a living hub has to
    // clear it, or the badge would stop refreshing.
    badgeBusy_ = true;
    const auto alive = alive_;
    // Taken before the request leaves, so the number reflects when the count was asked for, not
    // when it arrived.
    const quint64 asked = unreadOrder_.begin();
    try {
        MomentBadge fresh = co_await api_.badge();
        if (!*alive) co_return;
        badgeBusy_ = false;
        const bool current = unreadOrder_.accept(asked);
        bool check = false;
        if (!current) {
            // Another source settled the unread count during the wait: keep the shown one and take
            // only the rest of the badge from this answer.
            fresh.unread = badge_.unread;
        } else if (fresh.unread <= 0) {
            serverUnread_ = 0;
            countedUnread_ = 0;
            // If the server said 5 and the inbox page listed 3 unread, these fields hold 5 and 3.
            // A later answer of 5 shows 3 without another inbox request; an answer of 6 shows 6
            // until checkNotices has counted.
            knownNotices_.clear();
        } else if (fresh.unread == serverUnread_) {
            // Nothing new since the last notice page: the count stays the one the inbox lists.
            fresh.unread = countedUnread_;
        } else {
            check = true;
        }
        setBadge(fresh);
        // The count moved: the notices say which posts and how many the inbox holds unread.
        if (check) runDetached(checkNotices(fresh.unread));
    } catch (const ChatApiException&) {
        if (*alive) badgeBusy_ = false;
    } catch (...) {
        if (*alive) badgeBusy_ = false;
        // Server errors leave the old badge standing without a word; other exceptions go on to the
        // caller.
        throw;
    }
}

QCoro::Task<void> MomentsHub::checkNotices(qint64 server) {
    if (noticesBusy_) co_return;
    noticesBusy_ = true;
    const auto alive = alive_;
    const quint64 asked = unreadOrder_.begin();
    MomentNoticePage page;
    try {
        page = co_await api_.inbox();
    } catch (const ChatApiException&) {
        if (*alive) noticesBusy_ = false;
        co_return;
    }
    if (!*alive) co_return;
    noticesBusy_ = false;
    // Runs even when the count below turns out to be outdated, since the posts named by new
    // notices still need announcing.
    const QStringList posts = learnNotices(page.items);
    if (unreadOrder_.accept(asked)) {
        qint64 unread = std::count_if(page.items.cbegin(), page.items.cend(), [](const MomentNotice& n) { return !n.read; });
        // A full page of unread notices with more behind it: the server's count goes further.
        if (!page.cursor.isEmpty() && unread == page.items.size()) unread = std::max(unread, server);
        // Keeps the server's raw number beside the counted one; refreshBadge compares the next
        // answer with the raw number.
        serverUnread_ = server;
        countedUnread_ = unread;
        MomentBadge b = badge_;
        b.unread = unread;
        setBadge(b);
    }
    if (!posts.isEmpty()) Q_EMIT noticed(posts);
}

// Returns the posts named by unread notices not met before, each post once, and remembers the
// unread ones. With a and b known and b and c unread now, it returns the post of c and then knows
// b and c.
QStringList MomentsHub::learnNotices(const QList<MomentNotice>& notices) {
    QSet<QString> unread;
    QStringList posts;
    for (const MomentNotice& n : notices) {
        if (n.read) continue;
        // A notice is recognised by sender, kind, post, time and text together. The control
        // character keeps neighbouring fields from running into each other.
        const QString key = n.fromPerson.userID + u'\x1f' + n.kind + u'\x1f' + n.postID + u'\x1f' + QString::number(n.at) +
                            u'\x1f' + n.text;
        unread.insert(key);
        // The key is already stored here, so a notice about a deleted post counts as known
        // although its post is not returned.
        if (knownNotices_.contains(key) || n.postGone || n.postID.isEmpty() || posts.contains(n.postID)) continue;
        posts << n.postID;
    }
    // Replaces the set instead of adding to it, so it grows no larger than the last list of
    // notices.
    knownNotices_ = std::move(unread);
    return posts;
}

// Uses the same memory as checkNotices, so a notice announced by one of them is not announced
// again by the other while it stays in the set.
void MomentsHub::noticesShown(const QList<MomentNotice>& notices) {
    const QStringList posts = learnNotices(notices);
    if (!posts.isEmpty()) Q_EMIT noticed(posts);
}

void MomentsHub::refreshPost(const QString& id) {
    if (id.isEmpty() || refreshing_.contains(id)) return;
    // Marked before the task starts, because the task runs at once up to its first wait and may
    // even finish inside the next call.
    refreshing_.insert(id);
    runDetached(reloadPost(id));
}

QCoro::Task<void> MomentsHub::reloadPost(QString id) {
    const auto alive = alive_;
    // However it ends, the next notice about this post may ask again.
    const auto done = qScopeGuard([this, alive, id] {
        if (*alive) refreshing_.remove(id);
    });
    std::optional<Moment> fresh;
    try {
        const Moment post = co_await api_.post(id);
        fresh = post;
    } catch (const ChatApiException&) {
        // The lists keep the copy they hold.
    }
    // An answer carrying another ID, such as an empty one, is dropped rather than passed on as
    // this post.
    if (*alive && fresh && fresh->id == id) updated(*fresh);
}

QCoro::Task<void> MomentsHub::clearNewPosts() {
    // Clears the new-post part at once, ahead of the server, and keeps the unread count, which
    // belongs to the inbox.
    setBadge(MomentBadge{0, {}, {}, {}, badge_.unread});
    const auto alive = alive_;
    try {
        co_await api_.seen();
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!*alive) co_return;
    co_await refreshBadge();
}

void MomentsHub::clearUnread() {
    // Taking a number and accepting it at once outdates the unread counts already on their way, so
    // an older answer cannot bring the cleared number back.
    unreadOrder_.accept(unreadOrder_.begin());
    // With both at 0, a server that still reports 5 next time differs from the stored value, and
    // the inbox is read again.
    serverUnread_ = 0;
    countedUnread_ = 0;
    MomentBadge b = badge_;
    b.unread = 0;
    setBadge(b);
}

QCoro::Task<MomentPrefs> MomentsHub::prefs(bool force) {
    if (cachedPrefs_ && !force) co_return *cachedPrefs_;
    const auto alive = alive_;
    const quint64 asked = prefsOrder_.begin();
    // Errors are not caught here or in setPrefs: the caller gets them, and the cached settings
    // stay as they were.
    const MomentPrefs fresh = co_await api_.prefs();
    if (!*alive) co_return fresh;
    co_return applyPrefs(asked, fresh);
}

QCoro::Task<MomentPrefs> MomentsHub::setPrefs(Json partial) {
    const auto alive = alive_;
    const quint64 asked = prefsOrder_.begin();
    const MomentPrefs fresh = co_await api_.setPrefs(partial);
    if (!*alive) co_return fresh;
    co_return applyPrefs(asked, fresh);
}

MomentPrefs MomentsHub::applyPrefs(quint64 asked, const MomentPrefs& fresh) {
    // A read sent before a change but answered after it is turned down here, and its caller
    // receives the changed settings instead. With nothing cached yet, even a late answer is taken.
    if (!prefsOrder_.accept(asked) && cachedPrefs_) return *cachedPrefs_;
    cachedPrefs_ = fresh;
    return fresh;
}

void MomentsHub::publish(MomentDraftPtr draft) {
    if (!draft) return;
    QList<MomentDraftPtr> list{draft};
    // The new draft goes in front, so pending posts run newest first.
    list += pending_;
    setPending(std::move(list));
    runDetached(send(draft));
}

void MomentsHub::retry(MomentDraftPtr draft) {
    if (!draft) return;
    draft->failed = false;
    draft->error.clear();
    // The list holds the same pointers as before; setting it again emits pendingChanged, which
    // tells views to read the cleared error.
    setPending(QList<MomentDraftPtr>(pending_));
    runDetached(send(draft));
}

void MomentsHub::discard(MomentDraftPtr draft) {
    QList<MomentDraftPtr> list = pending_;
    list.removeAll(draft);
    setPending(std::move(list));
}

// Uploads what is still missing, creates the post and takes the draft off the pending list.
// Finished uploads are stored on the draft, which is shared and outlives a failed attempt: if the
// second of three images fails, a retry starts with the second.
QCoro::Task<void> MomentsHub::send(MomentDraftPtr draft) {
    const auto alive = alive_;
    // The media steps are copied: a hub gone mid-upload is never read again.
    const Media media = media_;
    MomentsApi api = api_;
    try {
        for (int i = 0; i < draft->images.size(); ++i) {
            if (draft->uploadedImages.count(i)) continue;
            const PickedFile file = draft->images[i];
            const MomentImage image = co_await uploadImageWith(media, file);
            draft->uploadedImages[i] = image;
            if (!*alive) co_return;
        }
        if (draft->video && !draft->uploadedVideo) {
            const PickedFile file = *draft->video;
            const MomentVideo video = co_await uploadVideoWith(media, file, draft->videoSeconds);
            draft->uploadedVideo = video;
            if (!*alive) co_return;
        }
        const Json body = draft->body();
        const Moment post = co_await api.create(body);
        if (!*alive) co_return;
        // Reads pending_ afresh, since drafts may have been added or discarded during the waits.
        QList<MomentDraftPtr> list = pending_;
        list.removeAll(draft);
        setPending(std::move(list));
        // Comes after the draft has left the pending list, so listeners do not find the post and
        // its draft side by side.
        if (!post.id.isEmpty()) Q_EMIT changes(MomentChange{true, post, {}});
        co_return;
    } catch (const ChatApiException& e) {
        if (!*alive) co_return;
        draft->error = e.message();
    } catch (...) {
        if (!*alive) co_return;
        draft->error = L(QStringLiteral("发送失败，点一下重试"));
    }
    // Reached only from the two handlers above, as success returns earlier. The draft stays
    // pending with its error so that it can be retried.
    draft->failed = true;
    setPending(QList<MomentDraftPtr>(pending_));
}

QCoro::Task<MomentImage> MomentsHub::uploadImageWith(Media media, PickedFile file) {
    QString name = file.name.isEmpty() ? QStringLiteral("photo.jpg") : file.name;
    QString type = file.type.isEmpty() ? QStringLiteral("image/jpeg") : file.type;
    QByteArray bytes = file.bytes;
    // Animated pictures go as they are.
    if (!type.contains(QLatin1String("gif")) && !name.toLower().endsWith(QLatin1String(".gif"))) {
        bytes = co_await media.shrink(file.bytes, file.path);
        if (bytes.isEmpty()) throw ChatApiException(L(QStringLiteral("图片打不开")));
        // The shrink step may hand back a JPEG whatever was picked, so name and type follow the
        // bytes: "cat.png" becomes "cat.jpg", and a name with no usable stem becomes "photo.jpg".
        // Bytes in another format keep their own name and type.
        if (bytes.size() >= 3 && bytes.startsWith("\xFF\xD8\xFF")) {
            const QString base = stem(name);
            name = (base.isEmpty() ? QStringLiteral("photo") : base) + QStringLiteral(".jpg");
            type = QStringLiteral("image/jpeg");
        }
    }
    UploadOptions options;
    options.timeoutMs = 60000;
    QSize size;
    if (bytes.isEmpty() && !file.path.isEmpty()) {
        // A large picture is picked by its path alone (no bytes over 24 MiB): an animated one,
        // never shrunk, goes up straight from the file.
        options.path = file.path;
        // Prefers the size the picker gave and asks the disk only when that is missing.
        options.size = file.size >= 1 ? file.size : QFileInfo(file.path).size();
        options.timeoutMs = 180000;
        size = imageSizeOfFile(file.path);
    } else {
        size = imageSizeOf(bytes);
    }
    const QString url = co_await media.upload(bytes, type, name, options);
    co_return MomentImage{url, size.width(), size.height()};
}

QCoro::Task<MomentVideo> MomentsHub::uploadVideoWith(Media media, PickedFile file, qint64 seconds) {
    QString name = file.name.isEmpty() ? QStringLiteral("video.mp4") : file.name;
    // "clip.mov" becomes "clip.mp4" and a name without an extension becomes "video.mp4"; a name
    // already ending in ".mp4", in any case, stays as it is.
    if (!name.toLower().endsWith(QLatin1String(".mp4"))) {
        const QString base = stem(name);
        name = (base.isEmpty() ? QStringLiteral("video") : base) + QStringLiteral(".mp4");
    }
    UploadOptions options;
    options.path = file.path;
    options.size = file.size >= 1 ? file.size : file.bytes.size();
    options.timeoutMs = 180000;
    const QString type = QStringLiteral("video/mp4");
    const QString url = co_await media.upload(file.bytes, type, name, options);

    // The poster frame: from the bytes when held, else from the uploaded video; a slow host counts as none.
    auto wait = std::make_shared<FrameWait>();
    QObject* waitObject = wait.get();
    // The timer is the wait's child and goes with it: holding the wait itself, it would keep it
    // alive and, deleted after firing, take its own parent with it.
    Clock::singleShot(kFrameWaitMs, waitObject, [w = wait.get()] { w->settle(std::nullopt); });
    runDetached(runFrame(wait, media, file.bytes.isEmpty() ? Endpoints::media(url) : QString(), file.bytes));
    // The grab starts running inside the call above and may have settled by now. Its signal would
    // then be past, and waiting for it would never end.
    if (!wait->done) co_await qCoro(wait.get(), &FrameWait::settled);
    const auto frame = wait->result;

    QString cover;
    QSize size(0, 0);   // a default QSize is -1 by -1
    // The poster is optional: without a frame the video goes out with no cover and size 0 by 0. If
    // only the cover's upload fails, the cover is empty but the frame's size is kept.
    if (frame && !frame->first.isEmpty()) {
        size = frame->second;
        try {
            const QString coverType = QStringLiteral("image/jpeg");
            const QString coverName = QStringLiteral("cover.jpg");
            const UploadOptions defaults;
            cover = co_await media.upload(frame->first, coverType, coverName, defaults);
        } catch (const ChatApiException&) {
            cover.clear();
        }
    }
    co_return MomentVideo{url, cover, double(seconds), size.width(), size.height()};
}

void MomentsHub::updated(const Moment& moment) { Q_EMIT changes(MomentChange{false, moment, {}}); }

// Listeners can tell changes apart by shape: send() passes true with a post, updated() false with
// a post, and this one no post but an ID.
void MomentsHub::removed(const QString& id) { Q_EMIT changes(MomentChange{false, std::nullopt, id}); }

void MomentsHub::saveCache(const QList<Moment>& posts) {
    // Each save takes the next number, and storeCache writes only if its number is still the
    // latest, so a slow encoding cannot overwrite a newer page.
    const quint64 save = ++cacheSaves_;
    runDetached(storeCache(this, alive_, save, account_.userID, posts.mid(0, kCachedPosts)));
}

QCoro::Task<void> MomentsHub::storeCache(MomentsHub* hub, std::shared_ptr<bool> alive, quint64 save, QString userID,
                                         QList<Moment> posts) {
    // Encoding runs on a pool thread with its own copy of the posts and touches no hub member.
    QFuture<QByteArray> encoding = QtConcurrent::run(&MomentsHub::encodeCache, posts);
    const QByteArray text = co_await encoding;
    // A later save took over while this one was encoding: its value is the newer first page.
    if (!*alive || hub->cacheSaves_ != save) co_return;
    LocalStore::saveMomentsFeedText(userID, text);
}

QByteArray MomentsHub::encodeCache(const QList<Moment>& posts) {
    Json list = Json::array();
    for (qsizetype i = 0; i < posts.size() && i < kCachedPosts; ++i) list.push_back(posts[i].toJson());
    // Invalid UTF-8 in a post is replaced, where the default handler would throw and lose the
    // whole save.
    return QByteArray::fromStdString(list.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QList<Moment> MomentsHub::decodeCache(const PrefsStore::HeldText& held) {
    QList<Moment> out;
    QByteArray utf8;
    if (!held.utf8Parts.isEmpty())
        utf8 = PrefsStore::joinedParts(held.utf8Parts);
    else
        utf8 = held.text.toUtf8();
    if (utf8.isEmpty()) return out;
    // Parsing with exceptions off turns damaged text into a value that is not an array, so a
    // broken cache reads as an empty one.
    const Json list = Json::parse(utf8.constBegin(), utf8.constEnd(), nullptr, false);
    if (!list.is_array()) return out;
    for (const Json& e : list)
        if (e.is_object()) out.append(Moment::from(e));
    return out;
}

QCoro::Task<QList<Moment>> MomentsHub::readCache() const {
    // The stored text is fetched on the calling thread; only the decoding moves to the pool.
    const std::optional<PrefsStore::HeldText> held = LocalStore::heldMomentsFeed(account_.userID);
    if (!held) co_return QList<Moment>();
    const PrefsStore::HeldText value = *held;
    QFuture<QList<Moment>> decoding = QtConcurrent::run(&MomentsHub::decodeCache, value);
    QList<Moment> posts = co_await decoding;
    co_return posts;
}

QCoro::Task<QString> MomentsHub::upload(QByteArray bytes, QString type, QString name) {
    // Copied before the wait, so the rest of the coroutine does not read the hub. Unlike send(),
    // this lets upload errors reach the caller.
    const Media media = media_;
    const UploadOptions defaults;
    const QString url = co_await media.upload(bytes, type, name, defaults);
    co_return url;
}

QCoro::Task<QByteArray> MomentsHub::shrink(QByteArray bytes) {
    const Media media = media_;
    const QString noPath;
    const QByteArray out = co_await media.shrink(bytes, noPath);
    co_return out;
}

QString MomentsHub::name(const MomentPerson& person) const {
    // Tested first, so a closed account reads as closed even when a remark exists for it.
    if (person.gone || isDeletedName(person.nickname)) return L(QStringLiteral("该账号已注销"));
    if (person.userID != account_.userID) return nameOf_ ? nameOf_(person.userID, person.nickname) : shownNickname(person.nickname);
    const QString mine = me_ ? me_().second.trimmed() : QString();
    // My own name comes from the account's current data, and the nickname stored with the post
    // serves only when that is blank.
    return mine.isEmpty() ? shownNickname(person.nickname) : mine;
}

QString MomentsHub::face(const MomentPerson& person) const {
    if (person.userID == account_.userID && me_) {
        const QString mine = me_().first;
        // An empty picture of my own falls through to the one stored with the post.
        if (!mine.isEmpty()) return mine;
    }
    return person.faceURL;
}

QCoro::Task<void> MomentsHub::forward(QList<TextMessage> messages) {
    if (forward_) co_await forward_(messages);
}

void MomentsHub::openPerson(QObject* context, const QString& userID) const {
    if (openPerson_) openPerson_(context, userID);
}

QString momentTime(qint64 ms) {
    if (ms <= 0) return {};
    const qint64 now = Clock::now();
    const qint64 minutes = (now - ms) / 60000;
    // A time ahead of this clock gives negative minutes and so also reads as just now.
    if (minutes < 1) return L(QStringLiteral("刚刚"));
    const qint64 hours = minutes / 60;
    if (hours < 1) return L(QStringLiteral("%s 分钟前"), QString::number(minutes));
    const QDate then = QDateTime::fromMSecsSinceEpoch(ms).date();
    const QDate today = QDateTime::fromMSecsSinceEpoch(now).date();
    // Counts calendar days, not spans of 24 hours: at 09:00 a post from 23:30 the evening before
    // is "昨天", not 9 hours old. At 00:20 a post from 23:50 still reads as 30 minutes, because
    // minutes are settled first.
    const qint64 days = then.daysTo(today);
    if (days == 0) return L(QStringLiteral("%s 小时前"), QString::number(hours));
    if (days == 1) return L(QStringLiteral("昨天"));
    if (days >= 2 && days <= 6) return L(QStringLiteral("%s 天前"), QString::number(days));
    // From the seventh day on the date is shown: "3/5" within this year, "2023/12/30" for an
    // earlier one.
    if (then.year() == today.year()) return QStringLiteral("%1/%2").arg(then.month()).arg(then.day());
    return QStringLiteral("%1/%2/%3").arg(then.year()).arg(then.month()).arg(then.day());
}

QString momentRangeLabel(const QString& range) {
    if (range == QLatin1String("3d")) return L(QStringLiteral("最近三天"));
    if (range == QLatin1String("1m")) return L(QStringLiteral("最近一个月"));
    if (range == QLatin1String("6m")) return L(QStringLiteral("最近半年"));
    return L(QStringLiteral("全部"));
}

QString momentVisibilityLabel(const QString& visibility) {
    if (visibility == QLatin1String("private")) return L(QStringLiteral("私密"));
    if (visibility == QLatin1String("include")) return L(QStringLiteral("部分可见"));
    if (visibility == QLatin1String("exclude")) return L(QStringLiteral("不给谁看"));
    // Unknown values end up here too, so a new visibility needs its own line above or it will be
    // labelled as public.
    return L(QStringLiteral("公开"));
}

QSize imageSizeOf(const QByteArray& bytes) {
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    if (!buffer.open(QIODevice::ReadOnly)) return {0, 0};
    QImageReader reader(&buffer);
    // Decodes the picture instead of trusting its header, so bytes that cannot be read give 0 by
    // 0.
    const QImage first = reader.read();
    if (first.isNull()) return {0, 0};
    return first.size();
}

QSize imageSizeOfFile(const QString& path) {
    QImageReader reader(path);
    // The header gives the size without decoding a large file.
    if (const QSize header = reader.size(); header.isValid() && !header.isEmpty()) return header;
    const QImage first = reader.read();
    return first.isNull() ? QSize(0, 0) : first.size();
}

namespace {
// A comment with an empty reply ID has its own key: "p1|" for post p1, apart from "p1|c7" for a
// reply to c7.
QString unsentCommentKey(const QString& postID, const QString& replyID) { return postID + u'|' + replyID; }
} // namespace

QString MomentsHub::unsentComment(const QString& postID, const QString& replyID) const {
    return unsentComments_.value(unsentCommentKey(postID, replyID));
}

void MomentsHub::setUnsentComment(const QString& postID, const QString& replyID, const QString& text) {
    // Removing the entry reads the same as storing an empty text, since unsentComment returns an
    // empty string for a missing key, and it keeps the map from filling with blanks.
    if (text.isEmpty()) unsentComments_.remove(unsentCommentKey(postID, replyID));
    else unsentComments_.insert(unsentCommentKey(postID, replyID), text);
}

} // namespace qz

#include "moments_hub.moc"
