// Where an alert key leads, the openers of the side pages (the right pane on a wide window, a
// pushed page or the groups layer on a narrow one) and the page each side page shows, and what
// a tapped picture, video or file opens.

#include "home_session.h"
#include "chat/home_account.h"
#include "chat/people.h"

#include "chat/group_joins.h"
#include "chat/groups.h"

#include <QDateTime>
#include <nlohmann/json.hpp>

#include "account/announce_api.h"
#include "base/l10n.h"
#include "base/picked_file.h"
#include "chat/announcements.h"
#include "chat/home_history.h"
#include "chat/media_sending.h"
#include "chat/moments_hub.h"
#include "bridge/platform_bridge.h"
#include "chat/alert_center.h"
#include "server/channel_api_records.h"
#include "server/chat_box_store.h"
#include "server/json_util.h"

namespace qz {

namespace {
// Turns an alert key into an open chat or page, and builds the PageChoice with which a side page,
// the media viewer or the file page is shown. openFromAlert tests the key's form in a fixed order
// and ends with a chat ID; a chat this account does not really have goes to openUnknown, which
// searches the other saved accounts. The side page openers set the pane when wideNow() says so,
// and otherwise push a page or open the groups layer. After a wait, session state is touched only
// once the session is known to be alive and mounted.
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
    const auto messages = it->find("messages");
    return messages != it->end() && messages->is_array() && !messages->empty();
}
} // namespace

void HomeSession::openFromAlert(const QString& key) {
    if (!mounted() || key.isEmpty()) return;
    // Account keys and official keys are handled before the pushReady test, so they are not parked
    // in pendingOpen.
    if (key.startsWith(QLatin1String("to:")) || key.startsWith(QLatin1String("account:"))) {
        if (key.startsWith(QLatin1String("account:"))) {
            // The part after the bar is the chat to open in that account: "account:ann|u:42" has
            // its bar at 11, which gives "ann" and "u:42". Without a bar the whole rest is the
            // account and the chat part is empty.
            const qsizetype bar = key.indexOf(u'|');
            const QString email = bar < 0 ? key.mid(8) : key.mid(8, bar - 8);
            if (email != session_.email) emit accountAsked(email, bar < 0 ? QString() : key.mid(bar + 1));
        }
        detach(account().openForAccount(key));
        return;
    }
    if (isOfficialKey(key)) {
        detach(openAnnounce());
        return;
    }
    if (!pushReady) {
        // There is room for one waiting key, so a later alert replaces an earlier one.
        pendingOpen = key;
        return;
    }
    if (key.startsWith(QLatin1String("link:"))) {
        // A link given to a second start opens what it names; joining or sending waits for a click.
        detach(joins().openLink(key.mid(5)));
        return;
    }
    if (key == QLatin1String("applies")) {
        bridgeClearAlerts(key);
        // With no view attached the window counts as wide, as in wideNow().
        const bool two = !view_ || view_->twoPanes();
        setState([&] {
            tab = 1;
            section.reset();
            side.reset();
            if (!two) chatShown = false;
        });
        detach(openApplies());
        return;
    }
    const bool isGroup = key.startsWith(QLatin1String("g:"));
    // Drops a two-character prefix: "g:77" gives group 77 and "u:77" gives user 77, while a bare
    // "77" is taken as a user ID.
    QString id = key.contains(u':') ? key.mid(2) : key;
    if (!isGroup && isChannelID(id)) {
        if (routeHooks.openChannelRef) routeHooks.openChannelRef(id);
        return;
    }
    // An ID of two users joined by an underscore names the chat by its other side: for user 5,
    // "5_9" becomes "9". If no part differs from the user's own ID, the last part is used.
    if (!isGroup && id.contains(u'_')) {
        const QStringList parts = id.split(u'_', Qt::SkipEmptyParts);
        QString other;
        for (const QString& p : parts)
            if (p != session_.userID) {
                other = p;
                break;
            }
        id = other.isEmpty() ? parts.value(parts.size() - 1) : other;
    }
    // The key is tried as it came, then rebuilt from the cleaned ID, since a bare or joined ID
    // does not have the form the chats are stored under.
    const Thread* kept = model_.threads.find(key);
    if (!kept) kept = model_.threads.find(HomeSession::key(id, isGroup));
    // An empty direct chat with someone who is not a friend counts as unknown too, because the
    // alert may belong to another saved account. The thread is passed as a copy, as openUnknown
    // can wait while the model changes.
    if (!kept || (!isGroup && !isFriend(id) && kept->messages.isEmpty())) {
        detach(openUnknown(id, isGroup, kept ? std::optional<Thread>(*kept) : std::nullopt));
        return;
    }
    // The key is copied out first, so nothing reads through the pointer after openAlertThread has
    // run.
    const QString opened = kept->key();
    openAlertThread(*kept);
    alertCenter_->notified.remove(opened);
    emit openAsked(opened);
}

// Looks for the first other saved account whose stored chats hold this chat and switches to it. If
// there is none, a direct chat is opened here, created if need be, while a group opens only when
// its thread was passed in.
QCoro::Task<void> HomeSession::openUnknown(QString id, bool isGroup, std::optional<Thread> thread) {
    QPointer<HomeSession> self(this);
    const QString k = key(id, isGroup);
    QList<SavedAccount> list = account().accounts;
    if (list.isEmpty()) {
        try {
            // A failed read leaves the list empty, so the search finds nothing and the chat is
            // handled in the current account.
            list = co_await LocalStore::readAccounts();
        } catch (const std::exception&) {
        }
        if (!self) co_return;
    }
    std::optional<SavedAccount> found;
    for (const SavedAccount& a : list) {
        // The current account is left out, and so is one without a user ID, since the stored chats
        // are read by that ID.
        if (a.email == session_.email || a.userID.isEmpty()) continue;
        QString text;
        try {
            text = readThreadsText(a.userID);
        } catch (const std::exception&) {
            // One account's unreadable store must not end the search through the others.
            continue;
        }
        if (boxHolds(text, k, isGroup)) {
            found = a;
            break;
        }
    }
    if (!mounted()) co_return;
    if (found) {
        co_await account().switchAccount(*found, k);
        co_return;
    }
    if (!isGroup && !id.isEmpty()) {
        if (!thread) {
            setState([&] { model_.threads.put(Thread(id, false, friendTitle(id))); });
            remember();
        }
        // Looked up again, because the thread may have been created just above or removed during
        // the wait.
        if (const Thread* t = model_.threads.find(k)) {
            openAlertThread(*t);
            emit openAsked(k);
        }
        co_return;
    }
    if (isGroup && thread) {
        openAlertThread(*thread);
        emit openAsked(k);
    }
}

// ---- side pages and their routes

bool HomeSession::wideNow() const { return !view_ || view_->twoPanes(); }

QCoro::Task<void> HomeSession::openApplies() {
    if (wideNow()) {
        setState([&] { side = SidePage::applies; });
        co_return;
    }
    QPointer<HomeSession> self(this);
    const PageChoice page = sideChild(SidePage::applies);
    co_await view_->pushPage(page);
    if (!self || !mounted()) co_return;
    // Runs once the pushed page is done, so the lists reflect what was decided there. The wide
    // pane returns earlier and does no reload here.
    co_await reloader().reload();
}

void HomeSession::openGroups() { openGroupLayer(false); }
void HomeSession::openChannels() { openGroupLayer(true); }

// The same two lists have two homes: on a wide window they fill the side pane and the layer is
// closed, on a narrow one the layer opens over tab 1. The width is read once, so both the flags
// and the page follow the same answer.
void HomeSession::openGroupLayer(bool channels) {
    const bool wide = wideNow();
    setState([&] {
        layerChannels = channels;
        if (wide) {
            layerOpen = false;
            side = channels ? SidePage::channels : SidePage::groups;
            layerFrom = QStringLiteral("groups");
        } else {
            layerOpen = true;
            tab = 1;
        }
    });
}

QCoro::Task<void> HomeSession::openDownloads() {
    if (wideNow()) {
        setState([&] { side = SidePage::downloads; });
        co_return;
    }
    const PageChoice page = sideChild(SidePage::downloads);
    co_await view_->pushPage(page);
}

QCoro::Task<void> HomeSession::openMoments() {
    if (wideNow()) {
        setState([&] { side = SidePage::moments; });
        co_return;
    }
    QPointer<HomeSession> self(this);
    PageChoice page = sideChild(SidePage::moments);
    // The side rail looks for this name so as not to open the feed twice.
    page.routeName = QStringLiteral("moments");
    co_await view_->pushPage(page);
    if (!self || !mounted()) co_return;
    // The badge is refreshed after the feed was on screen, when its count may have changed.
    detach(moments().refreshBadge());
}

QCoro::Task<void> HomeSession::openAnnounce(bool fromFriends, QString jump) {
    QPointer<HomeSession> self(this);
    // The refresh comes before ensureAnnounce, so the thread that is opened is taken after the new
    // announcements had their chance to arrive.
    co_await announcements().refreshAnnounce(true);
    if (!self || !mounted()) co_return;
    const Thread chat = announcements().ensureAnnounce(true);
    setState([&] {
        layerFrom = fromFriends ? QStringLiteral("friends") : QString();
        if (!fromFriends) tab = 0;
    });
    openThread(chat, fromFriends);
    emit openAsked(chat.key());
    if (jump.isEmpty()) co_return;
    // Accepts a jump target with or without its prefix: "12" becomes "ann:12" and "ann:12" stays.
    // It is asked for after openThread, when the announcement chat is the one open.
    askJump(jump.startsWith(QLatin1String("ann:")) ? jump : QStringLiteral("ann:") + jump);
}

void HomeSession::openSaved() {
    history().ensureSaved();
    const Thread* saved = model_.threads.find(key(session_.userID, false));
    if (!saved) return;
    // A copy, so that the state changes below cannot pull the thread away from under openThread.
    const Thread chat = *saved;
    setState([&] { layerFrom = QStringLiteral("friends"); });
    openThread(chat, true);
}

// Builds the page for both layouts and fills in only the data that page needs. It reads infoKey
// and sideArg from the session, so these must be set before the page is built.
PageChoice HomeSession::sideChild(SidePage page) {
    PageChoice c;
    c.myID = session_.userID;
    switch (page) {
    case SidePage::applies: c.kind = PageKind::friendApplies; break;
    case SidePage::groups:
        c.kind = PageKind::groupList;
        c.groups = groups().groups;
        break;
    case SidePage::channels: c.kind = PageKind::channelList; break;
    case SidePage::addFriend:
        c.kind = PageKind::addFriend;
        c.prefill = sideArg;
        break;
    case SidePage::createGroup:
        c.kind = PageKind::createGroup;
        c.friends = people().friends;
        break;
    case SidePage::info:
        // A kept chat is preferred. A friend without a chat gets a temporary thread built from the
        // friend entry, and if neither is found the page is none.
        if (const Thread* kept = model_.threads.find(infoKey)) return infoPage(*kept);
        if (infoKey.startsWith(QLatin1String("u:")))
            for (const Person& p : people().friends)
                if (p.userID == infoKey.mid(2)) return infoPage(Thread(p.userID, false, p.title()));
        c.kind = PageKind::none;
        break;
    case SidePage::downloads: c.kind = PageKind::downloads; break;
    case SidePage::moments:
        c.kind = PageKind::moments;
        c.myBio = account().myBio;
        break;
    }
    return c;
}

// ---- media

QCoro::Task<void> HomeSession::openMedia(TextMessage message) {
    if (!mounted()) co_return;
    // Three sources count as openable: a server URL, bytes held in the message, and a local file
    // path the media sender keeps under the client message ID.
    const bool available = !message.mediaURL().isEmpty() || (message.localBytes() && !message.localBytes()->isEmpty()) ||
                           !mediaSending().localFiles.value(message.clientMsgID()).isEmpty();
    if (message.localStatus() == QLatin1String("pending") && !available) {
        toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    if (!available) {
        toast(L(QStringLiteral("打不开这个文件")));
        co_return;
    }
    const bool isFile = message.mediaKind() == QLatin1String("file");
    // A file whose name shows a viewable kind goes to the viewer like a picture or video. Other
    // files get the file page.
    const QString shown = isFile ? viewableKind(message.mediaName()) : message.mediaKind();
    if (isFile && shown.isEmpty()) {
        // The file page works from the server URL, so a file that so far exists only locally has
        // to wait for its upload.
        if (message.mediaURL().isEmpty()) {
            toast(L(QStringLiteral("文件还在上传")));
            co_return;
        }
        PageChoice file;
        file.kind = PageKind::file;
        file.threadKey = threadKey(message);
        file.url = message.mediaURL();
        file.name = message.mediaName();
        file.size = message.mediaSize();
        file.sender = people().nameOf(message.sendID());
        file.when = when(message.sendTime());
        file.caption = message.text();
        QPointer<HomeSession> self(this);
        const std::any result = co_await view_->pushPage(file);
        // The file page's downloads action closes it and asks for the download list.
        if (self && mounted() && result.type() == typeid(QString) && std::any_cast<QString>(result) == u"downloads")
            co_await openDownloads();
        co_return;
    }
    const PageChoice viewer = mediaViewer(message);
    co_await view_->pushPage(viewer);
}

PageChoice HomeSession::mediaViewer(const TextMessage& message) {
    PageChoice v;
    v.kind = PageKind::viewer;
    // The message is judged by its own chat, not by the one open now: a tapped picture of another
    // chat's shared media must not quote into the open chat, nor lose its channel's protection.
    const QString own = threadKey(message);
    const Thread* ownChat = model_.threads.find(own);
    const bool channel = ownChat && isChannelThread(*ownChat);
    bool protect = false;
    if (channel) {
        const std::optional<ChannelRights> info = routeHooks.channelOf ? routeHooks.channelOf(ownChat->id) : std::nullopt;
        protect = info && !info->owner && !info->forward;
    }
    v.threadKey = own;
    v.protect = protect;
    v.canForward = !protect;
    // Replying needs the message's chat to be the open one, because the quote goes into the open
    // composer. Channels offer no reply.
    v.canReply = !channel && model_.activeKey == own;
    // The gallery is the tapped message's own chat, not the open one: the rights above are that
    // chat's, and a protected channel's posts must never page in under another chat's rights.
    if (ownChat)
        for (const TextMessage& m : ownChat->messages) {
            const QString kind = m.mediaKind();
            if (kind != QLatin1String("image") && kind != QLatin1String("video")) continue;
            // Entries with neither a URL nor bytes are left out, as the gallery would have nothing
            // to show for them.
            if (m.mediaURL().isEmpty() && !(m.localBytes() && !m.localBytes()->isEmpty())) continue;
            v.gallery << m;
        }
    v.start = -1;
    for (qsizetype i = 0; i < v.gallery.size(); ++i)
        if (v.gallery[i].clientMsgID() == message.clientMsgID()) {
            v.start = int(i);
            break;
        }
    // The tapped message can be missing from the gallery, for instance when its chat is not kept
    // or it has only a local file. It is then put in front, so start is a valid index: the third
    // of five gives 2, a missing one gives 0.
    if (v.start < 0) {
        v.gallery.prepend(message);
        v.start = 0;
    }
    return v;
}

QString HomeSession::when(qint64 t) const {
    if (t < 1) return {};
    // Times below 10^12 are taken as seconds and scaled: 1700000000 becomes 1700000000000. Zero
    // and negative times gave an empty string above.
    if (t < 1000000000000LL) t *= 1000;
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(t).toLocalTime();
    return at.toString(QStringLiteral("yyyy-MM-dd ")) + clock(t);
}

} // namespace qz
