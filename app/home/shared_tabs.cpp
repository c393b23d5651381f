// The shared-media tabs bound to the session's calls.

#include "shared_tabs.h"

#include <QPointer>

#include "base/detached_task.h"
#include "chat/channels.h"
#include "front/forwarding.h"
#include "front/group_pages.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "front/side_pages.h"
#include "chat/voice_playback.h"
#include "kit/fold_layout.h"
#include "kit/kx_page.h"
#include "media/shared_media.h"
#include "pages/social_pages.h"
#include "server/channel_api_records.h"
#include "server/chat_api.h"

namespace qz {

namespace {
// Sessions stand in the order they registered, so the last one is the newest. A destroyed session
// leaves a null pointer behind, which is why the users of this list call removeAll(nullptr) before
// they read it.
QList<QPointer<HomeCore>>& sharedTabsSessions() {
    static QList<QPointer<HomeCore>> live;
    return live;
}

// The arguments are taken by value so that the coroutine's frame holds its own copies across the
// await, whatever becomes of the lambda that started it. A session already gone gives an empty
// list.
QCoro::Task<QList<GroupRoom>> sharedCommonGroups(QPointer<HomeCore> session, QString userID) {
    if (!session) co_return QList<GroupRoom>{};
    co_return co_await session->groups().commonGroups(userID);
}

QCoro::Task<void> sharedRemove(QPointer<HomeCore> session, QString key, TextMessage message) {
    if (!session) co_return;
    // Deleting works on the open chat: the tabs' chat is opened first when another one is.
    if (session->model().activeKey() != key) {
        const Thread* chat = session->model().thread(key);
        if (!chat) co_return;
        // openThread gets a copy because chat points into the model, which may change while
        // another chat is being opened.
        const Thread copy = *chat;
        session->nav().openThread(copy, true);
    }
    const QList<TextMessage> one{message};
    co_await session->actions().deleteMessages(one);
}

// Brings a message into view in its chat. A channel post is found by its seq through the channel
// calls, which take the key, so the chat is not opened here; elsewhere the chat is opened first if
// needed and the message is found by its client id. A chat no longer held is ignored.
void sharedShow(HomeCore& session, const QString& key, const TextMessage& message) {
    const Thread* chat = session.model().thread(key);
    if (!chat) return;
    if (session.isChannelThread(*chat)) {
        detachTask(session.channels().jumpToChannelPost(key, message.seq()));
        return;
    }
    if (session.model().activeKey() != key) {
        const Thread copy = *chat;
        session.nav().openThread(copy, true);
    }
    // The jump names only the message and not the chat, so it has to come after the right chat is
    // open.
    session.nav().askJump(message.clientMsgID());
}
} // namespace

void closeSharedHost(HomeCore& session, QWidget* tabs) {
    QzNavigator* nav = navigatorOf(tabs);
    if (!nav) return;
    // The right pane holds its page over a base route: that page is closed by closing the pane.
    const bool paneBase = nav->property(QzNavigator::kPaneNavigator).toBool() && nav->depth() == 2 && session.nav().side();
    if (paneBase) {
        session.nav().closeSide();
        return;
    }
    // Here one pop is enough: with a depth of 3 in the right pane, for example, it uncovers the
    // route below and the pane stays open.
    nav->pop();
}

// Fills the tabs' callbacks from the session. They keep the chat's key and a guarded session
// pointer, not the Thread, so each call looks the chat up again and gives an empty or unchanged
// answer once the session or chat is gone. The tabs come back without a parent.
QWidget* makeSharedTabs(HomeCore& session, const SharedTabs& shared) {
    const QString key = shared.threadKey;
    const Thread* chat = session.model().thread(key);
    if (!chat) return nullptr;
    const QString peerID = chat->id();
    QPointer<HomeCore> s(&session);
    SharedMediaTabs::Args a;
    a.messages = [s, key]() -> QList<TextMessage> {
        const Thread* t = s ? s->model().thread(key) : nullptr;
        return t ? t->shown() : QList<TextMessage>{};
    };
    a.nameOf = [s](const QString& id) { return s ? s->people().nameOf(id) : id; };
    a.openMedia = [s](const TextMessage& m) {
        if (s) detachTask(s->sidePages().openMedia(m));
    };
    a.playback = &session.voicePlayback();
    // Both callbacks stay unset unless the choice asks for common groups; forward below is handled
    // the same way.
    if (shared.commonGroups) {
        a.commonGroups = [s, peerID] { return sharedCommonGroups(s, peerID); };
        a.openGroup = [s](const GroupRoom& room) {
            if (s) s->nav().openGroup(room);
        };
    }
    if (shared.forward) {
        a.forward = [s](const TextMessage& m) {
            if (s) detachTask(s->forwarding().forward(m));
        };
    }
    a.show = [s, key](const TextMessage& m) {
        if (s) sharedShow(*s, key, m);
    };
    a.remove = [s, key](TextMessage m) { return sharedRemove(s, key, m); };
    a.canDelete = [s, key](const TextMessage& m) {
        const Thread* t = s ? s->model().thread(key) : nullptr;
        return t && s->sidePages().mayDeleteShared(*t, m);
    };
    a.senderID = shared.senderID;
    a.closePage = [s](QWidget* tabs) {
        if (s) closeSharedHost(*s, tabs);
    };
    auto* tabs = new SharedMediaTabs(std::move(a));
    tabs->setProperty("threadKey", key);
    // New, deleted and edited messages show at the next change of the session.
    QObject::connect(&session, &HomeCore::changed, tabs, &SharedMediaTabs::refresh);
    return tabs;
}

// Any kind but savedInfo becomes the announcements page. The tabs are null when the choice names
// none or its chat is not held, and the page is still made.
QWidget* makeSharedInfoPage(HomeCore& session, const PageChoice& choice) {
    QWidget* tabs = choice.shared ? makeSharedTabs(session, *choice.shared) : nullptr;
    QWidget* page = nullptr;
    if (choice.kind == PageKind::savedInfo) {
        page = new SavedInfoPage(choice.count, tabs);
    } else {
        QPointer<HomeCore> s(&session);
        const QString key = choice.threadKey;
        // The mute callback must be given to the constructor before there is a page to point at.
        // It therefore shares this slot, which is filled right after construction and turns null
        // again when the page is destroyed.
        auto shown = std::make_shared<QPointer<AnnounceInfoPage>>();
        // The switch shows what the session holds once it took the new value.
        auto* announce = new AnnounceInfoPage(choice.count, tabs, choice.muted, [s, shown, key](bool muted) {
            if (!s || !*shown) return;
            s->sidePages().setMuted(key, muted);
            // Looked up after setMuted so that it reads the flag the session now holds. If the
            // chat is gone, the switch keeps the value it has.
            const Thread* t = s->model().thread(key);
            (*shown)->setMuted(t ? t->muted() : (*shown)->muted());
        });
        *shown = announce;
        page = announce;
    }
    page->setProperty("pageKind", pageKindName(choice.kind));
    page->setProperty("threadKey", choice.threadKey);
    return page;
}

// Registering a listed session again keeps its place, so that does not make it the newest; a null
// session only clears out the dead entries.
void registerSharedTabsSession(HomeCore* session) {
    QList<QPointer<HomeCore>>& live = sharedTabsSessions();
    live.removeAll(nullptr);
    if (session && !live.contains(session)) live << session;
}

namespace {
// The session of the account a page was opened for, else the newest one.
HomeCore* sharedTabsSessionOf(const QString& userID) {
    QList<QPointer<HomeCore>>& live = sharedTabsSessions();
    live.removeAll(nullptr);
    HomeCore* pick = nullptr;
    // The loop runs on after a match, so of two sessions with the same user the later registered
    // one is taken.
    for (const QPointer<HomeCore>& s : live)
        if (s->session().userID == userID) pick = s;
    if (!pick && !live.isEmpty()) pick = live.last();
    return pick;
}
} // namespace

QWidget* peerSharedTabs(const PeerPageArgs& args) {
    if (!args.shared) return nullptr;
    HomeCore* pick = sharedTabsSessionOf(args.myUserID);
    return pick ? makeSharedTabs(*pick, *args.shared) : nullptr;
}

void followPeerPage(PeerPage* page, const PeerPageArgs& args) {
    HomeCore* pick = sharedTabsSessionOf(args.myUserID);
    if (!page || !pick) return;
    QPointer<HomeCore> session(pick);
    // The page is the connection's context, so the raw page pointer in the lambda is not used
    // after the page is destroyed; the session is guarded separately.
    QObject::connect(pick, &ChatCore::changed, page, [session, page] {
        if (session) page->followFriends(session->people().friends());
    });
    QObject::connect(page, &PeerPage::remarkSaved, pick, [session](const QString& userID, const QString& remark) {
        if (session) session->people().remarked(userID, remark);
    });
}

QWidget* groupSharedTabs(const GroupInfoArgs& args) {
    if (!args.shared) return nullptr;
    HomeCore* pick = sharedTabsSessionOf(args.myUserID);
    return pick ? makeSharedTabs(*pick, *args.shared) : nullptr;
}

QWidget* channelSharedTabs(const ChannelInfo& channel) {
    // The channel page names no account: the newest session that holds the channel's chat.
    QList<QPointer<HomeCore>>& live = sharedTabsSessions();
    live.removeAll(nullptr);
    // Walks from the back because new sessions are appended there, and stops at the first that
    // holds the chat.
    for (auto it = live.crbegin(); it != live.crend(); ++it)
        if (const Thread* chat = (*it)->model().thread(HomeCore::key(channel.id, false)))
            return makeSharedTabs(**it, (*it)->sidePages().sharedTabs(*chat));
    return nullptr;
}

} // namespace qz
