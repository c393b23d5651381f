// Friends between reloads: the friends sync (automatic accepts under the "open" policy, my
// accepted requests announced once, lost friend links repaired), the burial of peers who removed
// me, the greeting and friend notice that open every friendship on both sides, and the three
// lookups of a user (name, title, face).

#include "chat/people.h"

#include "account/announce_api.h"
#include "base/alert_line.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/alert_center.h"
#include "chat/alert_prefs.h"
#include "chat/home_account.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/read_marks.h"
#include "clock.h"
#include "server/channel_api_records.h"
#include "server/local_store.h"

namespace qz {

namespace {
// The key has a direction and leaves out the time: a request from a to b gives "a:b", one from b
// to a gives "b:a", and a second request from a to b gives "a:b" again, so it counts as already
// known.
QString requestKey(const FriendRequest& r) { return r.fromUserID + QLatin1Char(':') + r.toUserID; }

QSet<QString> friendIDs(const QList<Person>& people) {
    QSet<QString> out;
    for (const Person& p : people) out.insert(p.userID);
    return out;
}
} // namespace

namespace {
// Kept in the same set as the notice ids. Those start with "friend-", so the marker can't be
// mistaken for one of them.
const QString kAcceptMarker = QStringLiteral("#accept-v2");
// How far before the present a planted greeting is dated, so that it sorts ahead of the friend
// notice that follows it.
constexpr qint64 kPlantedBeforeMs = 1000;
constexpr int kAlertChars = 42;

// Built from the request alone, so both sides get the same ids without exchanging them. A request
// from a to b created at 1700 gives "friend-a-b-1700" for the notice and "greet-a-b-1700" for the
// greeting; a later request by the same pair has another time and so other ids.
QString friendshipTail(const FriendRequest& r) {
    return r.fromUserID + QLatin1Char('-') + r.toUserID + QLatin1Char('-') + QString::number(r.createTime);
}

// An alert's body: line ends as blanks, at most 42 UTF-16 units and "…", never half a pair.
QString clipAlert(QString text) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (text.size() <= kAlertChars) return text;
    // With the first half of a surrogate pair at index 41, the cut moves from 42 to 41 and the
    // whole pair is dropped. The "…" comes on top of the cut, so a clipped text may be 43 units
    // long.
    qsizetype cut = kAlertChars;
    if (text.at(cut - 1).isHighSurrogate()) --cut;
    return text.left(cut) + QStringLiteral("…");
}

// Writes the complete set, not a difference, so the caller changes the model's erased set first
// and then passes it here.
void saveErased(const QString& uid, const QSet<QString>& erased) {
    try {
        LocalStore::saveErasedPeers(uid, erased.values());
    } catch (const std::exception&) {
        // Kept in memory for this session; the next reload buries the peer again.
    }
}
} // namespace

// Only a reference to the core is held. The coroutines below therefore keep a QPointer to it and
// test it after a co_await before they touch members again; a null pointer ends them at once.
People::People(ChatCore& session) : session_(session) {}

// ---- names

QString People::friendTitle(const QString& id) const {
    // The sources go from best to weakest: the friend list, the first request that names the user
    // on either side, my own public id, and last the bare id. Getting the id back means that no
    // name was found, and nameOf relies on that.
    for (const Person& p : friends_)
        if (p.userID == id) return p.title();
    for (const FriendRequest& r : requests_) {
        if (r.fromUserID == id) {
            const QString n = r.fromNickname.trimmed();
            return n.isEmpty() ? r.fromPublicID() : n;
        }
        if (r.toUserID == id) {
            const QString n = r.toNickname.trimmed();
            return n.isEmpty() ? r.toPublicID() : n;
        }
    }
    if (id == session_.session().userID) return qzPublicIdOf(session_.account().myPublicId(), session_.session().userID);
    return id;
}

QString People::nameOf(const QString& id) const {
    if (id == session_.session().userID) return session_.account().myName().isEmpty() ? L(QStringLiteral("我")) : session_.account().myName();
    // A title equal to the id is friendTitle's sign for an unknown user, so the nickname table is
    // asked next, with the id as its own default.
    const QString title = friendTitle(id);
    if (title != id) return title;
    return shownNickname(session_.model().nicknames().value(id, id));
}

QString People::faceOf(const QString& id) const {
    // A friend's face is returned even when it is empty; the thread's face is looked at only for
    // users who aren't in the friend list.
    for (const Person& p : friends_)
        if (p.userID == id) return p.faceURL;
    if (const Thread* t = session_.model().thread(ChatCore::key(id, false))) return t->face();
    return {};
}

// ---- ids and texts

QString People::noticeId(const FriendRequest& r) { return QStringLiteral("friend-") + friendshipTail(r); }

QString People::greetId(const FriendRequest& r) { return QStringLiteral("greet-") + friendshipTail(r); }

QString People::greetText(const FriendRequest& r) {
    const QString text = r.reqMsg.trimmed();
    // Sent and kept as the first message: the built-in greeting goes in the source language.
    return text.isEmpty() ? storeL(QStringLiteral("申请添加您为好友")) : text;
}

// ---- the sync

void People::syncFriends() { detachTask(syncFriendsNow()); }

QCoro::Task<void> People::syncFriendsNow() {
    // One sync runs at a time. A call during a run leaves a flag and returns at once, without
    // waiting for the extra pass; three such calls in one pass still cause just one more.
    if (friendSyncBusy_) {
        friendSyncAgain_ = true;
        co_return;
    }
    QPointer<ChatCore> self(&session_);
    friendSyncBusy_ = true;
    // An exception is held until the busy flag has been cleared. If it left directly, the flag
    // would stay set and later calls would do nothing but ask for a pass that no one runs.
    std::exception_ptr failure;
    try {
        for (;;) {
            // Cleared before the pass, not after it, so that a call arriving while the pass is
            // suspended is still seen by the test below.
            friendSyncAgain_ = false;
            co_await syncFriendsOnce();
            if (!self) co_return;
            if (!friendSyncAgain_ || !session_.mounted()) break;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    friendSyncBusy_ = false;
    if (failure) std::rethrow_exception(failure);
}

QCoro::Task<void> People::syncFriendsOnce() {
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    const QString me = session_.session().userID;
    ++friendSyncPasses_;
    try {
        const Person mine = co_await api->myself();
        if (!self || !session_.mounted()) co_return;
        bool changed = false;
        // Checks the freshly loaded profile as well as the local lists, because a block made on
        // another device may not have reached blocked_ yet.
        const auto shunned = [&](const QString& id) {
            return blocked_.contains(id) || blockers_.contains(id) || mine.blocked.contains(id);
        };

        // Under this policy each incoming request from someone not shunned is accepted on the
        // server first, and then openFriendship sets up the chat on this side.
        if (mine.addPolicy == QLatin1String("open")) {
            const QList<FriendRequest> incoming = co_await api->incomingRequests();
            if (!self) co_return;
            for (const FriendRequest& r : incoming) {
                if (shunned(r.fromUserID)) continue;
                const bool accept = true;
                co_await api->respondToRequest(r, accept);
                if (!self) co_return;
                co_await openFriendship(r);
                if (!self) co_return;
                changed = true;
            }
        }

        const QList<FriendRequest> outgoing = co_await api->outgoingRequests();
        if (!self) co_return;
        QList<FriendRequest> accepted;
        for (const FriendRequest& r : outgoing)
            if (r.handleResult == 1) accepted << r;
        // Accepts from before this marker were announced by whatever ran then, or never: either
        // way not now, years later.
        if (!friendNotices_.contains(kAcceptMarker)) {
            // Recording these ids leaves fresh empty in this pass. An accept that comes later has
            // an id outside the set and gets its announcement.
            for (const FriendRequest& r : accepted) friendNotices_.insert(noticeId(r));
            friendNotices_.insert(kAcceptMarker);
            saveFriendNotices();
        }
        QList<FriendRequest> fresh;
        for (const FriendRequest& r : accepted)
            if (!friendNotices_.contains(noticeId(r))) fresh << r;
        if (!fresh.isEmpty()) {
            // Asked only when there is something to announce, so an ordinary pass saves this
            // request.
            const QList<Person> current = co_await api->friends();
            if (!self) co_return;
            QSet<QString> ids;
            for (const Person& p : current) ids.insert(p.userID);
            for (const FriendRequest& r : fresh) {
                // Not yet a friend on the server: a later pass tries again.
                if (shunned(r.toUserID) || !ids.contains(r.toUserID)) continue;
                // The id is recorded after openFriendship returns. A server error thrown from it
                // ends the pass with the id still missing, and the next pass finds the request
                // fresh again.
                co_await openFriendship(r);
                if (!self) co_return;
                if (!friendNotices_.contains(noticeId(r))) {
                    friendNotices_.insert(noticeId(r));
                    saveFriendNotices();
                }
                changed = true;
            }
        }

        // The repair step: a request that was once accepted, with no friend link today, counts as
        // a lost link unless a block, an erased mark or my own drop explains it.
        const QList<FriendRequest> history = co_await api->friendHistory();
        if (!self) co_return;
        for (const FriendRequest& r : history) {
            if (r.handleResult != 1) continue;
            // The history holds requests in both directions, so the peer is whichever side isn't
            // me.
            const QString peer = r.fromUserID == me ? r.toUserID : r.fromUserID;
            if (peer.isEmpty() || peer == me || session_.isFriend(peer) || blocked_.contains(peer) || session_.model().erased().contains(peer) ||
                mine.dropped.contains(peer))
                continue;
            // The peer's own profile tells whether they dropped me. A peer for whom no profile
            // comes back is still passed to ensureFriend.
            const std::optional<Person> them = co_await api->findUser(peer);
            if (!self) co_return;
            // They removed me: the link stays broken.
            if (them && them->dropped.contains(me)) continue;
            try {
                // Caught here and not by the outer handler, so that one peer the server refuses
                // doesn't stop the repair of the others.
                co_await api->ensureFriend(peer);
            } catch (const ChatApiException&) {
                if (!self) co_return;
                continue;
            }
            if (!self) co_return;
            if (session_.mounted())
                session_.setState([&] {
                    if (Thread* t = ModelEdit::model(session_).thread(ChatCore::key(peer, false))) t->setHidden(false);
                });
            changed = true;
        }

        // One reload for the whole pass, however many friendships it opened or repaired, and none
        // when nothing changed.
        if (changed && session_.mounted()) co_await session_.reloader().reload(false);
    } catch (const ChatApiException&) {
        // A server error ends the pass quietly; what it did stays done.
    }
}

void People::saveFriendNotices() {
    try {
        LocalStore::saveFriendNotices(session_.session().userID, friendNotices_.values());
    } catch (const std::exception&) {
        // Held in memory for this session.
    }
}

// ---- friend breaks

QCoro::Task<void> People::applyFriendBreaks() {
    QPointer<ChatCore> self(&session_);
    // Only peers already marked erased are asked about, in a single lookup. The ids are copied out
    // first, so buryPeer can change the erased set during the loop below.
    const QStringList ids = session_.peerIDs(session_.model().erased().values());
    if (ids.isEmpty() || !session_.mounted()) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    QList<Person> people;
    try {
        people = co_await api->findUsers(ids);
    } catch (const ChatApiException&) {
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    const QString me = session_.session().userID;
    for (const Person& p : people) {
        // An erased peer whose profile doesn't list me is left alone; the erased mark may come
        // from my side.
        if (p.userID == me || !p.dropped.contains(me)) continue;
        co_await buryPeer(p.userID);
        if (!self) co_return;
    }
}

QCoro::Task<void> People::buryPeer(QString peer) {
    if (peer.isEmpty()) co_return;
    QPointer<ChatCore> self(&session_);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // The local marks are made and saved before the first co_await, so that whatever runs while
    // the server calls are under way already sees the peer as erased.
    revived_.remove(peer);
    ModelEdit::model(session_).markErased(peer);
    // Seals are numbered upwards. applyReload gets the number that was current when its requests
    // began and can tell by it which seals its answers don't know of yet.
    sealedAt_.insert(peer, ++seals_);
    saveErased(session_.session().userID, session_.model().erased());
    try {
        // A failure is ignored: the local burial goes on either way.
        co_await api->deleteFriend(peer);
    } catch (const ChatApiException&) {
    }
    if (!self) co_return;
    const QString k = ChatCore::key(peer, false);
    if (const Thread* t = session_.model().thread(k)) {
        // Taken before the co_await, because the thread pointer may not outlive the suspension.
        // The thread is looked up again by its key further down.
        const QString conversation = session_.model().conversationOf(*t);
        try {
            co_await api->clearConversation(conversation);
        } catch (const ChatApiException&) {
        }
        if (!self) co_return;
    }
    if (!session_.mounted()) co_return;
    session_.setState([&] {
        friends_.removeIf([&](const Person& p) { return p.userID == peer; });
        if (Thread* t = ModelEdit::model(session_).thread(k)) {
            t->mutableMessages().clear();
            t->setHidden(true);
            ReadMarks::clearCounts(*t);
        }
        Q_EMIT chatGone(k, ChatGone::removed);
    });
    session_.remember();
}

// ---- greetings and notices

QCoro::Task<void> People::openFriendship(FriendRequest request) {
    QPointer<ChatCore> self(&session_);
    const QString me = session_.session().userID;
    // The two sides take different ways from here on. The requester sends the greeting and shows
    // the notice locally; the accepter plants a local greeting and sends the notice. Both use the
    // ids derived from the request, so either side can find a message it already holds.
    const bool requester = request.fromUserID == me;
    const QString peer = requester ? request.toUserID : request.fromUserID;
    if (peer.isEmpty() || blocked_.contains(peer) || blockers_.contains(peer)) co_return;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // A server error here reaches the caller before anything local changed.
    co_await api->clearFriendBreak(peer);
    if (!self) co_return;
    std::optional<Person> person;
    try {
        person = co_await api->findUser(peer);
    } catch (const ChatApiException&) {
        // Only the current nickname and face are lost.
    }
    if (!self || !session_.mounted()) co_return;

    // The name falls back step by step: the current profile's title, the nickname stored in the
    // request, the id. The first is skipped when the profile has a blank nickname.
    QString name;
    if (person && !person->nickname.trimmed().isEmpty()) name = person->title();
    else name = (requester ? request.toNickname : request.fromNickname).trimmed();
    if (name.isEmpty()) name = peer;
    const QString face = person ? person->faceURL : QString();
    session_.setState([&] {
        // An id standing in for a missing name isn't stored as a nickname.
        if (name != peer) ModelEdit::model(session_).setNickname(peer, name);
        dropped_.remove(peer);
        revived_.remove(peer);
        ModelEdit::model(session_).unmarkErased(peer);
    });
    // Saved after the change above, since the erased set is written as a whole; otherwise the peer
    // would be back among the erased at the next start.
    saveErased(me, session_.model().erased());

    const QString text = storeL(QStringLiteral("你们现在已经是好友了"));
    const QString nid = noticeId(request);
    const QString k = ChatCore::key(peer, false);

    if (requester) {
        // The greeting goes before the notice, so that the chat has its opening message when
        // publishFriendNotice puts the greeting first.
        co_await sendGreeting(request, face, name);
        if (!self) co_return;
        co_await publishFriendNotice(request, peer, nid, text);
        if (!self) co_return;
        if (session_.model().threads().contains(k) && session_.mounted()) {
            session_.setState([&] {
                if (Thread* chat = ModelEdit::model(session_).thread(k)) showFriendThread(*chat, name, face);
            });
            alertAccepted(k, nid, face, name);
        }
        co_return;
    }

    // The notice's id in the chat is the proof that this friendship was opened already. It keeps a
    // second run from planting another greeting or sending another notice.
    if (Thread* chat = ModelEdit::model(session_).thread(k); chat && ChatModel::indexOfId(*chat, nid) >= 0) {
        // Opened before (another pass, or the user's accept).
        session_.setState([&] { showFriendThread(*chat, name, face); });
        co_return;
    }
    // Planted before the send, so the chat shows the greeting even while the gateway's answer is
    // still awaited or when it fails.
    plantGreeting(request, face, name);
    session_.setState([&] { keepGreetingFirst(request); });
    TextMessage sent;
    try {
        SendTextOptions options;
        options.recvUserID = peer;
        options.serviceKind = QStringLiteral("notice");
        // The fallback below uses the same id, so the check above recognises the notice whether it
        // was sent or only kept here.
        options.clientMsgID = nid;
        sent = co_await session_.gateway().sendText(text, options);
    } catch (const GatewayException&) {
        // Kept here only, with seq 0: the peer's own sync still opens the friendship there.
        sent = TextMessage({.clientMsgID = nid, .sendID = request.toUserID, .recvID = request.fromUserID, .text = text,
                            .sendTime = Clock::now(), .serviceKind = QStringLiteral("notice")});
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] {
        session_.inbound().stage(sent, true);
        if (Thread* chat = ModelEdit::model(session_).thread(k)) showFriendThread(*chat, name, face);
        // Needed a second time: the notice has only now joined the chat, and its time may lie
        // before the greeting's.
        keepGreetingFirst(request);
    });
    session_.remember();
}

QCoro::Task<void> People::sendGreeting(FriendRequest request, QString face, QString name) {
    // Only the requester sends a greeting; the accepter's side has plantGreeting for that.
    if (request.fromUserID != session_.session().userID || request.toUserID.isEmpty()) co_return;
    QPointer<ChatCore> self(&session_);
    const QString k = ChatCore::key(request.toUserID, false);
    const QString gid = greetId(request);
    // The greeting's own id marks it as sent, so a repeated pass doesn't greet twice.
    if (const Thread* chat = session_.model().thread(k); chat && ChatModel::indexOfId(*chat, gid) >= 0) co_return;
    TextMessage sent;
    try {
        SendTextOptions options;
        options.recvUserID = request.toUserID;
        options.clientMsgID = gid;
        const QString text = greetText(request);
        sent = co_await session_.gateway().sendText(text, options);
    } catch (const GatewayException&) {
        // No retry and no local copy: the chat opens with the notice alone.
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] {
        session_.inbound().stage(sent, true);
        Thread* chat = ModelEdit::model(session_).thread(k);
        // Staging isn't relied on to create the chat; when there is none afterwards, it is made
        // here.
        if (!chat) chat = &ModelEdit::model(session_).putThread(Thread(request.toUserID, false, name));
        showFriendThread(*chat, name, face);
    });
    session_.remember();
}

void People::plantGreeting(const FriendRequest& request, const QString& face, const QString& name) {
    const QString k = ChatCore::key(request.fromUserID, false);
    const QString gid = greetId(request);
    const Thread* existing = session_.model().thread(k);
    if (existing && ChatModel::indexOfId(*existing, gid) >= 0) return;
    // A wipe time in the chat sets a lower bound for new messages: the greeting must be dated
    // after it. At time 10000 without a wipe the greeting gets 9000; with a wipe at 9500 it gets
    // 9501, the larger of 9000 and 9501.
    const qint64 wipeAt = existing ? existing->wipeAt() : 0;
    const QString text = greetText(request);
    const TextMessage greeting({.clientMsgID = gid, .sendID = request.fromUserID, .recvID = request.toUserID, .text = text,
                                .sendTime = std::max(Clock::now() - kPlantedBeforeMs, wipeAt + 1), .senderName = name});
    session_.setState([&] {
        session_.inbound().stage(greeting, false);
        Thread* chat = ModelEdit::model(session_).thread(k);
        if (!chat) chat = &ModelEdit::model(session_).putThread(Thread(request.fromUserID, false, name));
        showFriendThread(*chat, name, face);
        // A chat that is open in front of the user gets no unread mark. The alert below makes the
        // same check in announceGreeting.
        if (!session_.watching(*chat)) ReadMarks::raiseGreeting(*chat, session_.session().userID);
    });
    session_.remember();
    announceGreeting(k, greetingLine(text), face, name);
}

QCoro::Task<void> People::publishFriendNotice(FriendRequest request, QString peer, QString noticeID, QString noticeText) {
    const QString k = ChatCore::key(peer, false);
    // Sends nothing. When the accepter's notice isn't in the chat yet, a local copy with the same
    // id is staged, written as coming from the accepter; when it is there, the chat is only shown
    // and put in order.
    const Thread* chat = session_.model().thread(k);
    if (!chat || ChatModel::indexOfId(*chat, noticeID) < 0) {
        const TextMessage local({.clientMsgID = noticeID, .sendID = request.toUserID, .recvID = request.fromUserID,
                                 .text = noticeText, .sendTime = Clock::now(), .serviceKind = QStringLiteral("notice")});
        if (!session_.mounted()) co_return;
        session_.setState([&] {
            session_.inbound().stage(local, false);
            if (Thread* t = ModelEdit::model(session_).thread(k)) t->setHidden(false);
        });
        session_.remember();
        session_.setState([&] { keepGreetingFirst(request); });
        co_return;
    }
    if (!session_.mounted()) co_return;
    session_.setState([&] {
        Thread* t = ModelEdit::model(session_).thread(k);
        if (!t) return;
        t->setHidden(false);
        // Friend hellos that are held as another kind are turned into notices, so that they carry
        // the same kind as the local copy above.
        for (TextMessage& m : t->mutableMessages())
            if (ChatModel::isFriendHello(m) && m.serviceKind() != QLatin1String("notice"))
                m = m.copyWith({.serviceKind = QStringLiteral("notice")});
        keepGreetingFirst(request);
    });
    co_return;
}

void People::keepGreetingFirst(const FriendRequest& request) {
    const QString peer = request.fromUserID == session_.session().userID ? request.toUserID : request.fromUserID;
    Thread* chat = ModelEdit::model(session_).thread(ChatCore::key(peer, false));
    if (!chat) return;
    // Without a greeting in the chat, for instance when its send failed, there is nothing to put
    // in order.
    const int at = ChatModel::indexOfId(*chat, greetId(request));
    if (at < 0) return;
    // The earliest time a message may have and still lie after the last wipe.
    const qint64 floor = chat->wipeAt() + 1;
    const qint64 b = std::max(chat->messages()[at].sendTime(), floor);
    // The time of the earliest friend hello; 0 stands for none found.
    qint64 d = 0;
    for (const TextMessage& m : chat->messages())
        if (ChatModel::isFriendHello(m) && (d == 0 || m.sendTime() < d)) d = m.sendTime();
    qint64 t = b;
    // The greeting must be strictly earlier than the first hello. With no wipe, a greeting at 5000
    // and a hello at 4000, the greeting moves to 3999. With a wipe at 4000 the floor is 4001; a
    // hello at 4001 leaves no room below it, so the hello moves to 4002 and the greeting takes
    // 4001.
    if (d > 0 && b >= d) {
        if (d - 1 >= floor) {
            t = d - 1;
        } else {
            for (TextMessage& m : chat->mutableMessages())
                if (ChatModel::isFriendHello(m) && m.sendTime() <= floor) m = m.copyWith({.sendTime = chat->wipeAt() + 2});
            t = floor;
        }
    }
    // The index is still valid here because nothing has been reordered; the sort has to come after
    // this write.
    if (t != chat->messages()[at].sendTime()) chat->mutableMessages()[at] = chat->messages()[at].copyWith({.sendTime = t});
    // Stable, so messages with equal times keep the order they had.
    std::stable_sort(chat->mutableMessages().begin(), chat->mutableMessages().end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
}

void People::alertAccepted(const QString& k, const QString& noticeID, const QString& face, const QString& name) {
    // One alert per notice id for as long as this object lives. The id is noted before the alert
    // is tried, so an alert held back because the chat is open or muted isn't made up for later.
    if (acceptAlerted_.contains(noticeID)) return;
    acceptAlerted_.insert(noticeID);
    const Thread* chat = session_.model().thread(k);
    QString title = name.trimmed();
    if (title.isEmpty() && chat) title = chat->title();
    announceGreeting(k, L(QStringLiteral("%s通过了您的好友申请"), title), face, title);
}

void People::announceGreeting(const QString& k, const QString& text, const QString& face, const QString& name) {
    const Thread* chat = session_.model().thread(k);
    // Silent when the chat is missing, open in front of the user or muted, or when both alerts and
    // banners are switched off; one of the two is enough to go on.
    if (!chat || session_.watching(*chat) || (!session_.alertPrefs().alerts() && !session_.alertPrefs().banners()) || chat->muted()) return;
    QString title = name.trimmed();
    if (title.isEmpty()) title = chat->title();
    const QString icon = face.isEmpty() ? session_.alertCenter().alertFace(*chat, chat->id()) : face;
    const QString faceName = isAnnounceID(chat->id()) ? QString() : title;
    session_.alertCenter().fireAlert(clipAlert(text), k, title, icon, faceName);
}

void People::showFriendThread(Thread& chat, const QString& name, const QString& face) {
    chat.setHidden(false);
    // Blank values leave the old title and face in place, and a name that is just the id doesn't
    // replace a title.
    if (!name.trimmed().isEmpty() && name != chat.id()) chat.setTitle(name);
    if (!face.isEmpty()) chat.setFace(face);
}

// ---- the lists a reload brings

bool People::applyReload(const QList<Person>& fetchedFriends, const QList<FriendRequest>& fetchedRequests,
                         const Person& profile, const std::optional<QList<Person>>& blacklistAnswer,
                         const QSet<QString>& blockedNow, const QSet<QString>& blockersNow, quint64 sealsBefore) {
    const QString& me = session_.session().userID;
    // The lists as they were (shared copies, nothing is copied until they change): an answer that
    // brings them back as they were changes nothing.
    const QList<Person> friendsBefore = friends_;
    const QList<FriendRequest> requestsBefore = requests_;
    const QSet<QString> blockedBefore = blocked_;
    const QSet<QString> blockersBefore = blockers_;
    const QSet<QString> droppedBefore = dropped_;
    const qsizetype revivedBefore = revived_.size();
    // Thread fields change only when they differ, so that a reload that brings nothing new
    // leaves the model's revision (and the box) alone.
    const auto set = [this](Thread& chat, auto read, auto write, const auto& value) {
        if ((chat.*read)() == value) return;
        (chat.*write)(value);
        session_.history().bumpRevision();
    };
    // An absent answer isn't an empty blacklist: the count here and blocked_ below then keep what
    // they had.
    if (blacklistAnswer) blockedCount_ = int(blacklistAnswer->size());
    friends_.clear();
    for (const Person& p : fetchedFriends)
        if (!blockedNow.contains(p.userID)) friends_ << p;
    requests_.clear();
    for (const FriendRequest& r : fetchedRequests)
        if (!blockedNow.contains(r.fromUserID) && !blockedNow.contains(r.toUserID)) requests_ << r;

    // Requests waiting at the first reload of a session never alert; later ones once per pair.
    if (requestsPrimed_) {
        // The key is noted even when alerts are off, so switching them on later doesn't bring
        // alerts for requests that were already waiting.
        for (const FriendRequest& r : requests_) {
            const QString k = requestKey(r);
            const bool fresh = !requestKeys_.contains(k);
            requestKeys_.insert(k);
            if (fresh && (session_.alertPrefs().alerts() || session_.alertPrefs().banners())) {
                const QString nick = r.fromNickname.trimmed();
                session_.alertCenter().fireAlert(L(QStringLiteral("有人申请加您好友")), QStringLiteral("applies"),
                                                 L(QStringLiteral("新的朋友")), r.fromFaceURL,
                                                 nick.isEmpty() ? r.fromPublicID() : nick);
            }
        }
    } else {
        requestKeys_.clear();
        for (const FriendRequest& r : requests_) requestKeys_.insert(requestKey(r));
        requestsPrimed_ = true;
    }

    // Worked out before blocked_ is replaced. With a and b blocked before and only b now, the
    // result is a, whose chat may show again unless it was dropped or dismissed.
    const QSet<QString> unblocked = QSet<QString>(blocked_).subtract(blockedNow);
    if (blacklistAnswer) blocked_ = blockedNow;
    blockers_ = blockersNow;
    for (const QString& id : blockedNow)
        if (Thread* t = ModelEdit::model(session_).thread(threadKeyOf(id, false))) set(*t, &Thread::hidden, &Thread::setHidden, true);
    for (const QString& id : unblocked)
        if (Thread* t = ModelEdit::model(session_).thread(threadKeyOf(id, false));
            t && !dropped_.contains(id) && t->dismissedAt() <= 0)
            set(*t, &Thread::hidden, &Thread::setHidden, false);

    // Taken from the full answer, not from friends_, which has the blocked users filtered out
    // already.
    const QSet<QString> fetchedIDs = friendIDs(fetchedFriends);
    // Seals made while the answers were under way are newer than the answers.
    const auto sealedSince = [&](const QString& id) { return sealedAt_.value(id, 0) > sealsBefore; };
    // The drops are rebuilt: local ones survive only when sealed since the requests began, and the
    // profile's are added unless the same answers list the user as a friend.
    QSet<QString> keptDrops;
    for (const QString& id : std::as_const(dropped_))
        if (sealedSince(id)) keptDrops.insert(id);
    dropped_ = keptDrops;
    for (const QString& id : profile.dropped)
        if (!fetchedIDs.contains(id)) dropped_.insert(id);
    // An erased peer who is in the fetched friend list again comes back to life, unless blocked or
    // sealed meanwhile. A chat without messages stays as it is, since there is nothing to show.
    for (const QString& id : fetchedIDs) {
        if (!session_.model().erased().contains(id) || blockedNow.contains(id) || sealedSince(id)) continue;
        ModelEdit::model(session_).unmarkErased(id);
        session_.history().bumpRevision();
        revived_.insert(id);
        if (Thread* t = ModelEdit::model(session_).thread(threadKeyOf(id, false));
            t && !t->messages().isEmpty() && t->dismissedAt() <= 0)
            set(*t, &Thread::hidden, &Thread::setHidden, false);
    }
    for (const QString& id : dropped_) {
        if (id.isEmpty() || id == me) continue;
        // Tested before the mark is made, because afterwards the id is in the set in any case and
        // the revision would not move. The message check below stands before the clearing for the
        // same reason.
        if (!session_.model().erased().contains(id)) session_.history().bumpRevision();
        ModelEdit::model(session_).markErased(id);
        const QString key = threadKeyOf(id, false);
        if (Thread* t = ModelEdit::model(session_).thread(key)) {
            if (!t->messages().isEmpty()) session_.history().bumpRevision();
            t->mutableMessages().clear();
            set(*t, &Thread::hidden, &Thread::setHidden, true);
            Q_EMIT chatGone(key, ChatGone::removed);
        }
    }
    // The friend list was filled before the drops were known, so dropped users are taken out of it
    // here.
    friends_.removeIf([&](const Person& p) { return dropped_.contains(p.userID); });
    // Revived peers are only ever added here.
    return friends_ != friendsBefore || requests_ != requestsBefore || blocked_ != blockedBefore ||
           blockers_ != blockersBefore || dropped_ != droppedBefore || revived_.size() != revivedBefore;
}

// Adds to the set and brings back the accept marker with the ids. A sync pass that runs without
// the marker records the accepted requests it finds as announced, without an alert.
void People::restoreFriendNotices(const QStringList& ids) {
    for (const QString& id : ids) friendNotices_.insert(id);
}

// The local half of a break, with no server call: unlike buryPeer it also enters the peer in
// dropped_. The new seal number keeps a reload already under way from reviving the peer with its
// older friend list.
void People::sealPeer(const QString& userID) {
    if (userID.isEmpty() || userID == session_.session().userID) return;
    dropped_.insert(userID);
    ModelEdit::model(session_).markErased(userID);
    revived_.remove(userID);
    sealedAt_.insert(userID, ++seals_);
    LocalStore::saveErasedPeers(session_.session().userID, QStringList(session_.model().erased().begin(), session_.model().erased().end()));
    const QString k = session_.key(userID, false);
    if (Thread* t = ModelEdit::model(session_).thread(k)) {
        t->mutableMessages().clear();
        t->setHidden(true);
    }
    friends_.removeIf([&](const Person& p) { return p.userID == userID; });
    Q_EMIT chatGone(k, ChatGone::removed);
}

// Takes back the drop alone. The erased mark and the seal stay until openFriendship, or a reload
// begun after the seal that lists the peer as a friend, lifts the mark.
void People::keepPeer(const QString& peer) { dropped_.remove(peer); }

void People::forgetRevival(const QString& peer) { revived_.remove(peer); }

} // namespace qz
