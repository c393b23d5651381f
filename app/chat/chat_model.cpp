#include "chat_model.h"

#include <algorithm>
#include <atomic>

#include "chat/call_signal.h"
#include "chat/read_marks.h"
#include "server/message_text.h"

namespace qz {

// ---- ThreadMap

ThreadMap::ThreadMap(const ThreadMap& other) { *this = other; }

ThreadMap& ThreadMap::operator=(const ThreadMap& other) {
    if (this == &other) return *this;
    items_.clear();
    items_.reserve(other.items_.size());
    for (const auto& t : other.items_) items_.push_back(std::make_unique<Thread>(*t));
    index_ = other.index_;
    reshape();
    return *this;
}

Thread* ThreadMap::find(const QString& key) {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : items_[size_t(*it)].get();
}

const Thread* ThreadMap::find(const QString& key) const {
    const auto it = index_.constFind(key);
    return it == index_.constEnd() ? nullptr : items_[size_t(*it)].get();
}

Thread& ThreadMap::put(Thread thread) {
    const QString key = thread.key();
    if (Thread* t = find(key)) {
        *t = std::move(thread);
        return *t;
    }
    index_.insert(key, int(items_.size()));
    items_.push_back(std::make_unique<Thread>(std::move(thread)));
    reshape();
    return *items_.back();
}

bool ThreadMap::remove(const QString& key) {
    const auto it = index_.constFind(key);
    if (it == index_.constEnd()) return false;
    items_.erase(items_.begin() + *it);
    reindex();
    reshape();
    return true;
}

void ThreadMap::clear() {
    items_.clear();
    index_.clear();
    reshape();
}

void ThreadMap::reshape() {
    // Unique across maps: a moved-in or copied map never looks like the one it replaced.
    static std::atomic<quint64> shapes{0};
    shape_ = ++shapes;
}

QStringList ThreadMap::keys() const {
    QStringList out;
    out.reserve(int(items_.size()));
    for (const auto& t : items_) out << t->key();
    return out;
}

void ThreadMap::reindex() {
    index_.clear();
    for (size_t i = 0; i < items_.size(); ++i) index_.insert(items_[i]->key(), int(i));
}

// ---- ChatModel: keys

ChatModel::ChatModel(QString myUserID, const ChatModelHost* host)
    : me_(std::move(myUserID)), host_(host ? host : &defaultHost_) {}

QString ChatModel::peerOf(const TextMessage& m) const {
    if (!m.groupID().isEmpty()) return {};
    return m.sendID() == me_ ? m.recvID() : m.sendID();
}

QString ChatModel::threadKey(const TextMessage& m) const {
    if (!m.groupID().isEmpty()) return threadKeyOf(m.groupID(), true);
    return threadKeyOf(m.sendID() == me_ ? m.recvID() : m.sendID(), false);
}

QString ChatModel::conversationOf(const Thread& chat) const {
    if (chat.isGroup()) return QStringLiteral("sg_") + chat.id();
    const bool meFirst = QString::compare(me_, chat.id(), Qt::CaseSensitive) <= 0;
    const QString& a = meFirst ? me_ : chat.id();
    const QString& b = meFirst ? chat.id() : me_;
    return QStringLiteral("si_") + a + QLatin1Char('_') + b;
}

namespace {
// Whether id is prefix + a + "-" + b + "-" + a decimal time. Both sides derive these IDs from the
// accepted request, so a real copy always names its own two parties in this order.
bool friendshipId(const QString& id, QLatin1String prefix, const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return false;
    const qsizetype head = prefix.size() + a.size() + 1 + b.size() + 1;
    if (id.size() <= head || !id.startsWith(prefix)) return false;
    const QStringView v(id);
    if (v.mid(prefix.size(), a.size()) != a || v[prefix.size() + a.size()] != u'-' ||
        v.mid(prefix.size() + a.size() + 1, b.size()) != b || v[head - 1] != u'-')
        return false;
    for (const QChar c : v.mid(head))
        if (c < u'0' || c > u'9') return false;
    return true;
}
} // namespace

bool ChatModel::isFriendNoticeId(const TextMessage& m) {
    // The notice is sent by the side that accepted: "friend-" + requester + "-" + accepter.
    return m.groupID().isEmpty() && friendshipId(m.clientMsgID(), QLatin1String("friend-"), m.recvID(), m.sendID());
}

bool ChatModel::isFriendHello(const TextMessage& m) { return isFriendNoticeId(m) || friendHelloText(m.text()); }

bool ChatModel::isGreeting(const TextMessage& m) {
    // The greeting is the requester's: "greet-" + requester + "-" + accepter.
    return m.groupID().isEmpty() && friendshipId(m.clientMsgID(), QLatin1String("greet-"), m.sendID(), m.recvID());
}

// ---- staging rules

Thread ChatModel::threadForIncoming(const TextMessage& m) const {
    if (!m.groupID().isEmpty()) {
        const QString title = host_->groupTitle(m.groupID());
        return Thread(m.groupID(), true, title.isEmpty() ? m.groupID() : title);
    }
    const QString peer = peerOf(m);
    return Thread(peer, false, directTitle(peer));
}

QString ChatModel::keptMediaUrl(const QString& kept, const QString& incoming) {
    if (kept.isEmpty()) return incoming;
    if (incoming.startsWith(QLatin1String("http")) && !kept.startsWith(QLatin1String("http"))) return incoming;
    return kept;
}

TextMessage ChatModel::mergeKept(const TextMessage& kept, const TextMessage& incoming) {
    TextMessageFields f = incoming.fields();
    if (isGreeting(kept) && kept.sendTime() > 0 && (incoming.sendTime() <= 0 || incoming.sendTime() > kept.sendTime()))
        f.sendTime = kept.sendTime();
    const auto text = [](const QString& in, const QString& old) { return in.isEmpty() ? old : in; };
    const auto num = [](qint64 in, qint64 old) { return in >= 1 ? in : old; };
    f.mediaKind = text(incoming.mediaKind(), kept.mediaKind());
    // A video's copy from the server names only its type ("mp4") and a GIF's a made-up
    // "clip.gif" (a picture's body carries no name of its own): the sent file's name stays.
    const bool namesOnlyItsType = incoming.mediaKind() == u"video" || incoming.mediaKind() == u"image";
    f.mediaName = namesOnlyItsType && !kept.mediaName().isEmpty() ? kept.mediaName() : text(incoming.mediaName(), kept.mediaName());
    f.mediaAlbumID = text(incoming.mediaAlbumID(), kept.mediaAlbumID());
    f.senderName = text(incoming.senderName(), kept.senderName());
    f.text = text(incoming.text(), kept.text());
    f.mediaSize = num(incoming.mediaSize(), kept.mediaSize());
    f.mediaSeconds = num(incoming.mediaSeconds(), kept.mediaSeconds());
    f.mediaWidth = num(incoming.mediaWidth(), kept.mediaWidth());
    f.mediaHeight = num(incoming.mediaHeight(), kept.mediaHeight());
    if (incoming.mediaAlbumCount() < 1) {
        f.mediaAlbumIndex = kept.mediaAlbumIndex();
        f.mediaAlbumCount = kept.mediaAlbumCount();
    }
    f.mediaURL = keptMediaUrl(kept.mediaURL(), incoming.mediaURL());
    f.localBytes = kept.localBytes() ? kept.localBytes() : incoming.localBytes();
    if (incoming.seq() < 1) {
        f.localStatus = text(incoming.localStatus(), kept.localStatus());
        f.sendRefused = incoming.localStatus().isEmpty() ? kept.sendRefused() : incoming.sendRefused();
    } else {
        // The server holds this message: a send that failed for want of an answer (a time-out,
        // a lost link, the app stopped) went through after all. Only a refusal stays failed.
        const bool keptRefused = kept.localStatus() == QLatin1String("failed") && kept.sendRefused();
        f.localStatus = keptRefused || incoming.localStatus() == QLatin1String("failed") ? QStringLiteral("failed") : QString();
        f.sendRefused = keptRefused || incoming.sendRefused();
    }
    // The picked file matters only while the send is unsettled (a resend reads it).
    f.localPath = f.localStatus.isEmpty() ? QString() : text(incoming.localPath(), kept.localPath());
    // So do where the server's copy may be and what the picked file was.
    const bool unsettled = !f.localStatus.isEmpty();
    f.copyFromSeq = unsettled ? num(incoming.copyFromSeq(), kept.copyFromSeq()) : 0;
    f.copyUntil = unsettled ? num(incoming.copyUntil(), kept.copyUntil()) : 0;
    f.localFileSize = unsettled ? num(incoming.localFileSize(), kept.localFileSize()) : 0;
    f.localFileTime = unsettled ? num(incoming.localFileTime(), kept.localFileTime()) : 0;
    return TextMessage(std::move(f));
}

bool ChatModel::mayMerge(const TextMessage& kept, const TextMessage& incoming) const {
    // The same thread key, compared without building the keys (this runs for every pulled copy).
    return kept.sendID() == incoming.sendID() && kept.groupID() == incoming.groupID() &&
           (!kept.groupID().isEmpty() || peerOf(kept) == peerOf(incoming));
}

void ChatModel::pinGreetings(Thread& chat) {
    if (chat.isGroup()) return;
    // Only greetings move. Telling a friend notice by its text is dear (every language's form),
    // and this runs for every staged copy: most chats hold no greeting at all.
    if (std::none_of(chat.messages().cbegin(), chat.messages().cend(), [](const TextMessage& m) { return isGreeting(m); })) return;
    qint64 h = 0;
    bool any = false;
    for (const TextMessage& m : chat.messages())
        if (isFriendHello(m) && (!any || m.sendTime() < h)) {
            h = m.sendTime();
            any = true;
        }
    if (!any || h <= 0) return;
    bool moved = false;
    for (int i = 0; i < chat.messages().size(); ++i) {
        const TextMessage& m = chat.messages()[i];
        if (!isGreeting(m) || m.sendTime() < h) continue;
        if (h - 1 < chat.wipeAt() + 1) {
            chat.mutableMessages()[i] = m.copyWith({.sendTime = chat.wipeAt() + 1});
            for (int j = 0; j < chat.messages().size(); ++j) {
                const TextMessage& n = chat.messages()[j];
                if (isFriendHello(n) && n.sendTime() < chat.wipeAt() + 2) chat.mutableMessages()[j] = n.copyWith({.sendTime = chat.wipeAt() + 2});
            }
            h = chat.wipeAt() + 2;
        } else {
            chat.mutableMessages()[i] = m.copyWith({.sendTime = h - 1});
        }
        moved = true;
    }
    if (moved)
        std::stable_sort(chat.mutableMessages().begin(), chat.mutableMessages().end(),
                         [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
}

qint64 ChatModel::countUnread(const Thread& chat) const { return unreadOf(chat, me_); }

bool ChatModel::mentionsMe(const TextMessage& m) const {
    if (!m.serviceKind().isEmpty()) return false;
    if (m.mentions().contains(me_)) return true;
    if (!m.mentions().isEmpty()) return false;
    const QString name = host_->myNickname().trimmed();
    if (name.isEmpty()) return false;
    return m.text().contains(QLatin1Char('@') + name);
}

void ChatModel::keepName(const TextMessage& m) {
    const QString name = m.senderName().trimmed();
    if (m.sendID().isEmpty() || name.isEmpty() || name == m.sendID()) return;
    setNickname(m.sendID(), name);
}

void ChatModel::setNickname(const QString& userID, const QString& name) {
    const auto it = nicknames_.constFind(userID);
    // A direct chat with someone who is no friend has no title of its own (it was made with the
    // ID, or the name learnt before): it goes by the name learnt of the person (their messages, a
    // group's member list).
    if (userID != me_ && !name.trimmed().isEmpty() && name != userID)
        if (Thread* chat = thread(threadKeyOf(userID, false))) {
            const QString& title = chat->title();
            const bool learnt = it != nicknames_.constEnd() && title == *it;
            if (title != name && !isDeletedName(title) && (title.isEmpty() || title == chat->id() || learnt)) chat->setTitle(name);
        }
    if (it != nicknames_.constEnd() && *it == name) return;
    nicknames_.insert(userID, name);
}

QString ChatModel::directTitle(const QString& peer) const {
    const QString title = host_->friendTitle(peer);
    if (title != peer) return title;
    const QString learnt = nicknames_.value(peer).trimmed();
    return learnt.isEmpty() ? title : learnt;
}

void ChatModel::insertByTime(Thread& chat, const TextMessage& m) {
    auto& list = chat.mutableMessages();
    if (list.isEmpty() || list.constLast().sendTime() <= m.sendTime()) {
        list.append(m);
        return;
    }
    const auto at = std::upper_bound(list.begin(), list.end(), m.sendTime(),
                                     [](qint64 t, const TextMessage& x) { return t < x.sendTime(); });
    list.insert(at, m);
}

int ChatModel::indexOfId(const Thread& chat, const QString& id) {
    // Newest first: a copy of a message nearly always follows it closely.
    for (int i = int(chat.messages().size()) - 1; i >= 0; --i)
        if (chat.messages()[i].clientMsgID() == id) return i;
    return -1;
}

} // namespace qz
