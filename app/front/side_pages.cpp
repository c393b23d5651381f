// Where an alert key leads, the openers of the side pages (the right pane on a wide window, a
// pushed page or the groups layer on a narrow one) and the page each side page shows, and what
// a tapped picture, video or file opens.

#include "front/side_pages.h"

#include <QDateTime>
#include <utility>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "base/detached_task.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "chat/announcements.h"
#include "chat/channels.h"
#include "front/group_joins.h"
#include "chat/chats.h"
#include "chat/groups.h"
#include "chat/home_account.h"
#include "front/account_flows.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "chat/home_reload.h"
#include "front/home_view.h"
#include "chat/media_sending.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "server/channel_api_records.h"
#include "server/chat_box_store.h"
#include "server/json_util.h"

namespace qz {

namespace {
// Compares the whole key, prefix included, and hands it uncut to isAnnounceID.
bool isOfficialKey(const QString& key) {
    return key == QLatin1String("a:mivora-official") || key == QLatin1String("u:mivora-official") || isAnnounceID(key);
}

// Whether a stored chats box holds the chat under that key well enough to open it there: a direct
// chat with messages, or any entry of a group. A box that does not read holds nothing.
bool boxHolds(const QString& boxText, const QString& key, bool isGroup) {
    if (boxText.isEmpty()) return false;
    const auto json = parseJson(boxText);
    if (!json || !json->is_object()) return false;
    const auto it = json->find(key.toStdString());
    if (it == json->end() || !it->is_object()) return false;
    if (isGroup) return true;
    // A direct chat needs at least one stored message: an entry {"messages":[]} does not count,
    // while for a group even {} has already passed above.
    const auto messages = it->find("messages");
    return messages != it->end() && messages->is_array() && !messages->empty();
}
} // namespace

SidePages::SidePages(HomeCore& session) : session_(session) {}

// Sorts the key by its form, and the first match wins, so the order of the tests matters. Account
// and official keys are handled before the pushReady test and are never parked; links, friend
// requests, channels and chats wait for it. A chat that is not kept here goes on to openUnknown.
void SidePages::openFromAlert(const QString& key) {
    if (!session_.mounted() || key.isEmpty()) return;
    if (key.startsWith(QLatin1String("to:")) || key.startsWith(QLatin1String("account:"))) {
        if (key.startsWith(QLatin1String("account:"))) {
            // The part after the bar is optional: "account:me|g:12" gives "me" and "g:12", while
            // "account:me" gives "me" and an empty second argument.
            const qsizetype bar = key.indexOf(u'|');
            const QString email = bar < 0 ? key.mid(8) : key.mid(8, bar - 8);
            if (email != session_.session().email) emit session_.accountAsked(email, bar < 0 ? QString() : key.mid(bar + 1));
        }
        // Runs for both prefixes with the whole key, also when the named account is the current
        // one and no accountAsked was emitted.
        detachTask(session_.accountFlows().openForAccount(key));
        return;
    }
    if (isOfficialKey(key)) {
        detachTask(openAnnounce());
        return;
    }
    // One key is parked at a time, so a later alert replaces an earlier one. openPending sends it
    // through all the tests again.
    if (!session_.pushReady()) {
        pendingOpen_ = key;
        return;
    }
    if (key.startsWith(QLatin1String("link:"))) {
        // A link given to a second start opens what it names; joining or sending waits for a click.
        detachTask(session_.joins().openLink(key.mid(5)));
        return;
    }
    if (key == QLatin1String("applies")) {
        bridgeClearAlerts(key);
        // With no view the layout counts as two panes, so the shown chat is left alone.
        const bool two = !session_.view() || session_.view()->twoPanes();
        // The three changes are made inside one setState. In one pane the chat lies over the list,
        // so it has to be hidden for the friends tab to be seen.
        session_.setState([&] {
            session_.nav().showTab(1);
            session_.nav().closeSection();
            if (!two) session_.nav().showChat(false);
        });
        detachTask(openApplies());
        return;
    }
    const bool isGroup = key.startsWith(QLatin1String("g:"));
    // The prefix is taken to be one letter and a colon: "u:42" becomes "42". A key without a colon
    // is used whole and counts as a direct chat, since only "g:" marks a group.
    QString id = key.contains(u':') ? key.mid(2) : key;
    if (!isGroup && isChannelID(id)) {
        detachTask(session_.channels().openChannelRef(id));
        return;
    }
    // Such an ID joins user IDs, and the first one that is not mine names the chat: for user 7,
    // "7_42" gives "42". With only my own ID in it, "7_7" gives "7", and a lone "_" gives an empty
    // ID, as value(-1) returns a default string.
    if (!isGroup && id.contains(u'_')) {
        const QStringList parts = id.split(u'_', Qt::SkipEmptyParts);
        QString other;
        for (const QString& p : parts)
            if (p != session_.session().userID) {
                other = p;
                break;
            }
        id = other.isEmpty() ? parts.value(parts.size() - 1) : other;
    }
    // Tries the key as it came, then the one built from the extracted ID, because an alert may
    // name a chat in a longer form than the model keeps it under.
    const Thread* kept = session_.model().thread(key);
    if (!kept) kept = session_.model().thread(HomeCore::key(id, isGroup));
    // An empty direct chat with someone who is not a friend counts as unknown too, since the alert
    // may belong to another saved account. The task gets its own copy of the thread, as it can run
    // on after this call.
    if (!kept || (!isGroup && !session_.isFriend(id) && kept->messages().isEmpty())) {
        detachTask(openUnknown(id, isGroup, kept ? std::optional<Thread>(*kept) : std::nullopt));
        return;
    }
    // The key is copied first because kept points into the model, which opening the chat may
    // change.
    const QString opened = kept->key();
    session_.nav().openAlertThread(*kept);
    session_.alertCenter().notificationOpened(opened);
    emit session_.openAsked(opened);
}

void SidePages::openPending() {
    // The slot is emptied before the call, so openFromAlert can park the key again if pushReady
    // still does not hold.
    if (const std::optional<QString> key = std::exchange(pendingOpen_, std::nullopt)) openFromAlert(*key);
}

// Looks through the other saved accounts' stored chats and switches to the first account that
// holds this one. When none does, the chat opens in the current account: a direct chat is made if
// needed, a group opens only if its thread was passed in. The parameters are taken by value
// because the coroutine outlives its caller's locals.
QCoro::Task<void> SidePages::openUnknown(QString id, bool isGroup, std::optional<Thread> thread) {
    QPointer<HomeCore> self(&session_);
    const QString k = session_.key(id, isGroup);
    QList<SavedAccount> list = session_.account().accounts();
    if (list.isEmpty()) {
        try {
            // The stored list is read only when none is in memory. If reading fails the list stays
            // empty, and the search below finds nothing.
            list = co_await LocalStore::readAccounts();
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    std::optional<SavedAccount> found;
    for (const SavedAccount& a : list) {
        // The current account is skipped because its own chats were already looked up, and one
        // without a user ID because the stored box is read by that ID.
        if (a.email == session_.session().email || a.userID.isEmpty()) continue;
        QString text;
        try {
            text = readThreadsText(a.userID);
        } catch (const std::exception&) {
            // A store that cannot be read rules out only its own account; the search goes on.
            continue;
        }
        if (boxHolds(text, k, isGroup)) {
            found = a;
            break;
        }
    }
    if (!session_.mounted()) co_return;
    if (found) {
        co_await session_.accountFlows().switchAccount(*found, k);
        co_return;
    }
    if (!isGroup && !id.isEmpty()) {
        if (!thread) {
            // Reached only when no thread came along, so an already kept chat is not replaced by
            // an empty one.
            session_.setState([&] { session_.chats().keep(Thread(id, false, session_.friendTitle(id))); });
            session_.remember();
        }
        // Looked up afresh, since the model may have changed while the task was suspended; without
        // an entry nothing opens.
        if (const Thread* t = session_.model().thread(k)) {
            session_.nav().openAlertThread(*t);
            emit session_.openAsked(k);
        }
        co_return;
    }
    // No group is made up from a bare ID: without a kept thread the alert opens nothing.
    if (isGroup && thread) {
        session_.nav().openAlertThread(*thread);
        emit session_.openAsked(k);
    }
}

// ---- side pages and their routes

QCoro::Task<void> SidePages::openApplies() {
    if (session_.nav().wideNow()) {
        session_.nav().openSide(Navigation::SidePage::applies);
        co_return;
    }
    // The pushed page may outlast the session, so self is tested before session_ is touched again.
    // The reload runs once the page has closed, to pick up what was answered there.
    QPointer<HomeCore> self(&session_);
    const PageChoice page = sideChild(Navigation::SidePage::applies);
    co_await session_.view()->pushPage(page);
    if (!self || !session_.mounted()) co_return;
    co_await session_.reloader().reload();
}

void SidePages::openGroups() { session_.nav().openGroupLayer(false); }
void SidePages::openChannels() { session_.nav().openGroupLayer(true); }

QCoro::Task<void> SidePages::openDownloads() {
    if (session_.nav().wideNow()) {
        session_.nav().openSide(Navigation::SidePage::downloads);
        co_return;
    }
    const PageChoice page = sideChild(Navigation::SidePage::downloads);
    // Nothing uses session_ after this wait, so no guard is needed here, unlike in openApplies and
    // openMoments.
    co_await session_.view()->pushPage(page);
}

QCoro::Task<void> SidePages::openMoments() {
    if (session_.nav().wideNow()) {
        session_.nav().openSide(Navigation::SidePage::moments);
        co_return;
    }
    QPointer<HomeCore> self(&session_);
    PageChoice page = sideChild(Navigation::SidePage::moments);
    // The side rail looks for this name so as not to open the feed twice.
    page.routeName = QStringLiteral("moments");
    co_await session_.view()->pushPage(page);
    if (!self || !session_.mounted()) co_return;
    detachTask(session_.moments().refreshBadge());
}

QCoro::Task<void> SidePages::openAnnounce(bool fromFriends, QString jump) {
    QPointer<HomeCore> self(&session_);
    co_await session_.announcements().refreshAnnounce(true);
    if (!self || !session_.mounted()) co_return;
    // The announcements are refreshed first, so the chat is made from what that brought. Where
    // back returns is set before openThread, and the jump is asked last because it goes to the
    // open conversation.
    const Thread chat = session_.announcements().ensureAnnounce(true);
    if (fromFriends) session_.nav().openFromFriends();
    else session_.nav().openFromChats();
    session_.nav().openThread(chat, fromFriends);
    emit session_.openAsked(chat.key());
    if (jump.isEmpty()) co_return;
    // Accepts the ID with or without its prefix: "12" and "ann:12" both ask for "ann:12".
    session_.nav().askJump(jump.startsWith(QLatin1String("ann:")) ? jump : QStringLiteral("ann:") + jump);
}

void SidePages::openSaved() {
    session_.history().ensureSaved();
    const Thread* saved = session_.model().thread(session_.key(session_.session().userID, false));
    if (!saved) return;
    // A copy, because saved points into the model and openFromFriends changes state before the
    // chat is opened.
    const Thread chat = *saved;
    session_.nav().openFromFriends();
    session_.nav().openThread(chat, true);
}

// Describes the page from the current state without opening anything. The add-friend and info
// pages read sideArg and infoKey from the navigation, so those must be set before the call.
PageChoice SidePages::sideChild(SidePage page) {
    PageChoice c;
    c.myID = session_.session().userID;
    switch (page) {
    case Navigation::SidePage::applies: c.kind = PageKind::friendApplies; break;
    case Navigation::SidePage::groups:
        c.kind = PageKind::groupList;
        c.groups = session_.groups().groups();
        break;
    case Navigation::SidePage::channels: c.kind = PageKind::channelList; break;
    case Navigation::SidePage::addFriend:
        c.kind = PageKind::addFriend;
        c.prefill = session_.nav().sideArg();
        break;
    case Navigation::SidePage::createGroup:
        c.kind = PageKind::createGroup;
        c.friends = session_.people().friends();
        break;
    case Navigation::SidePage::info:
        if (const Thread* kept = session_.model().thread(session_.nav().infoKey())) return infoPage(*kept);
        // A friend without a kept chat still gets an info page, built from an empty thread that is
        // not added to the model. If no friend matches either, the kind stays none.
        if (session_.nav().infoKey().startsWith(QLatin1String("u:")))
            for (const Person& p : session_.people().friends())
                if (p.userID == session_.nav().infoKey().mid(2)) return infoPage(Thread(p.userID, false, p.title()));
        c.kind = PageKind::none;
        break;
    case Navigation::SidePage::downloads: c.kind = PageKind::downloads; break;
    case Navigation::SidePage::moments:
        c.kind = PageKind::moments;
        c.myBio = session_.account().myBio();
        break;
    }
    return c;
}

// ---- media

QCoro::Task<void> SidePages::openMedia(TextMessage message) {
    if (!session_.mounted()) co_return;
    // Any one of three sources will do: a URL, bytes in memory, or a local file noted under the
    // client message ID. Without one, the status decides which of the two notices is shown.
    const bool available = !message.mediaURL().isEmpty() || (message.localBytes() && !message.localBytes()->isEmpty()) ||
                           !session_.mediaSending().localFiles().value(message.clientMsgID()).isEmpty();
    if (message.localStatus() == QLatin1String("pending") && !available) {
        session_.toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    if (!available) {
        session_.toast(L(QStringLiteral("打不开这个文件")));
        co_return;
    }
    const bool isFile = message.mediaKind() == QLatin1String("file");
    // A file whose name viewableKind recognises goes to the viewer like a picture or video; an
    // empty kind leads to the file page.
    const QString shown = isFile ? viewableKind(message.mediaName()) : message.mediaKind();
    if (isFile && shown.isEmpty()) {
        // The file page works from a URL, so bytes or a local file alone are not enough for it.
        if (message.mediaURL().isEmpty()) {
            session_.toast(L(QStringLiteral("文件还在上传")));
            co_return;
        }
        PageChoice file;
        file.kind = PageKind::file;
        file.threadKey = session_.threadKey(message);
        file.url = message.mediaURL();
        file.name = message.mediaName();
        file.size = message.mediaSize();
        file.sender = session_.people().nameOf(message.sendID());
        file.when = when(message.sendTime());
        file.caption = message.text();
        QPointer<HomeCore> self(&session_);
        // The wait ends with the page's result. Its type is tested before any_cast, which would
        // throw on another type or an empty result.
        const std::any result = co_await session_.view()->pushPage(file);
        // The file page's downloads action closes it and asks for the download list.
        if (self && session_.mounted() && result.type() == typeid(QString) && std::any_cast<QString>(result) == u"downloads")
            co_await openDownloads();
        co_return;
    }
    const PageChoice viewer = mediaViewer(message);
    co_await session_.view()->pushPage(viewer);
}

PageChoice SidePages::mediaViewer(const TextMessage& message) {
    PageChoice v;
    v.kind = PageKind::viewer;
    // The message is judged by its own chat, not by the one open now: a tapped picture of another
    // chat's shared media must not quote into the open chat, nor lose its channel's protection.
    const QString own = session_.threadKey(message);
    const Thread* ownChat = session_.model().thread(own);
    const bool channel = ownChat && session_.isChannelThread(*ownChat);
    bool protect = false;
    if (channel) {
        const std::optional<ChannelRights> info = session_.channels().channelRights(ownChat->id());
        // Known rights protect a channel's media from a reader who is neither its owner nor
        // allowed to forward.
        protect = info && !info->owner && !info->forward;
    }
    v.threadKey = own;
    v.protect = protect;
    v.canForward = !protect;
    // A reply goes into the open chat, so it is offered only when that is the message's own chat,
    // and never for a channel.
    v.canReply = !channel && session_.model().activeKey() == own;
    // The gallery is the tapped message's own chat, not the open one: the rights above are that
    // chat's, and a protected channel's posts must never page in under another chat's rights.
    if (ownChat)
        for (const TextMessage& m : ownChat->messages()) {
            const QString kind = m.mediaKind();
            if (kind != QLatin1String("image") && kind != QLatin1String("video")) continue;
            // Media with neither a URL nor bytes in memory is left out of the gallery.
            if (m.mediaURL().isEmpty() && !(m.localBytes() && !m.localBytes()->isEmpty())) continue;
            v.gallery << m;
        }
    v.start = -1;
    // The start counts within the filtered gallery, not the chat: for text, picture A, file, video
    // B, tapping B gives 1.
    for (qsizetype i = 0; i < v.gallery.size(); ++i)
        if (v.gallery[i].clientMsgID() == message.clientMsgID()) {
            v.start = int(i);
            break;
        }
    // The tapped message can be absent, as a viewable file is (its kind is "file"), or when its
    // chat is not kept. It is then put first, so start always points at it.
    if (v.start < 0) {
        v.gallery.prepend(message);
        v.start = 0;
    }
    return v;
}

QString SidePages::when(qint64 t) const {
    if (t < 1) return {};
    // Values below 10^12 are taken as seconds: 1700000000 becomes 1700000000000, while a value
    // already in milliseconds stays as it is.
    if (t < 1000000000000LL) t *= 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(t).toLocalTime();
    return at.toString(QStringLiteral("yyyy-MM-dd ")) + session_.clock(t);
}

// ---- creating a group

QCoro::Task<void> SidePages::createGroup() {
    QPointer<HomeCore> self(&session_);
    if (!session_.mounted()) co_return;
    // On two panes this returns at once, and closeCreateGroup takes the page's result; in one pane
    // the result is awaited here. Both ways end in finishCreated.
    if (session_.view()->twoPanes()) {
        session_.nav().openSide(Navigation::SidePage::createGroup);
        co_return;
    }
    const std::optional<CreatedGroup> created = co_await session_.view()->createGroupPage();
    if (!self || !session_.mounted() || !created) co_return;
    co_await finishCreated(*created);
}

void SidePages::closeCreateGroup(const std::any& result) {
    // The pointer form of any_cast gives null instead of throwing, so a page closed without a
    // result, or with another type, ends here.
    const Value* v = std::any_cast<Value>(&result);
    if (!v) return;
    if (const auto created = CreatedGroup::fromValue(*v)) detachTask(finishCreated(*created));
}

// The steps run in order: lists reloaded, creation announced, history pulled, chat opened. The
// session can go away during each wait, so the guard is repeated after every one.
QCoro::Task<void> SidePages::finishCreated(CreatedGroup created) {
    QPointer<HomeCore> self(&session_);
    co_await session_.reloader().reload();
    if (!self || !session_.mounted()) co_return;
    co_await session_.groups().announceCreated(created.group, created.memberNames);
    if (!self || !session_.mounted()) co_return;
    co_await session_.history().pullHistory();
    if (!self || !session_.mounted()) co_return;
    const GroupRoom* listed = session_.groups().groupOf(created.group.groupID);
    // Prefers the group's record from the list and falls back to the one the creation returned, so
    // the chat opens even if the reload did not list it.
    session_.nav().openGroup(listed ? *listed : created.group);
}

} // namespace qz
