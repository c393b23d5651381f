#pragma once
// Where an alert key leads, the openers of the side pages (the right pane on a wide window, a
// pushed page or the groups layer on a narrow one) and the page each side page shows, what a
// tapped picture, video or file opens, the info page of each chat and what its result does, and
// the peer actions those results run. The session owns one (sidePages()).

#include <QObject>
#include <QString>
#include <any>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "front/group_pages.h"
#include "front/navigation.h"
#include "front/page_choice.h"
#include "chat/thread.h"
#include "server/channel_api_records.h"

namespace qz {

class HomeCore;

class SidePages : public QObject {
public:
    using SidePage = Navigation::SidePage;

    explicit SidePages(HomeCore& session);

    // Where an alert key leads: another saved account's key switches to it, the announcements,
    // the friend requests, a link, a channel or a chat of this account open (openAsked brings the
    // window up); a key waits in pendingOpen until the local start-up has read the settings.
    void openFromAlert(const QString& key);
    const std::optional<QString>& pendingOpen() const { return pendingOpen_; }
    // A key to open once the local start-up has read the settings (the window's start key).
    void holdOpen(const QString& key) { pendingOpen_ = key; }
    // The local start-up has read the settings: the key waiting, if any, opens now.
    void openPending();
    // A chat this account does not know well enough to open: the first other saved account whose
    // stored chats hold it is switched to; otherwise a direct chat opens (made empty when
    // missing) and an unknown group opens nothing.
    QCoro::Task<void> openUnknown(QString id, bool isGroup, std::optional<Thread> thread);
    // The openers of the side pages: the right pane on a wide window; on a narrow one a pushed
    // page (waited for) or, for the group and channel lists, the layer over the list.
    QCoro::Task<void> openApplies();
    void openGroups();
    void openChannels();
    QCoro::Task<void> openDownloads();
    QCoro::Task<void> openMoments();
    QCoro::Task<void> openAnnounce(bool fromFriends = false, QString jump = {});
    void openSaved();
    // A group member's page (a friend's, or what the group lets me see of a stranger) and what its
    // result does.
    QCoro::Task<void> openMember(QString groupID, QString userID);
    // The create-group page: the right pane on a wide window, a pushed page on a narrow one; the
    // group made is reloaded, announced and opened.
    QCoro::Task<void> createGroup();
    // The right pane's create-group page closed with its result.
    void closeCreateGroup(const std::any& result);
    QCoro::Task<void> finishCreated(CreatedGroup created);
    // A tapped picture, video or file: the viewer or the file page, or a toast why not.
    QCoro::Task<void> openMedia(TextMessage message);
    PageChoice mediaViewer(const TextMessage& message);
    // The page a side page shows, and the info page of a chat (placeholders for a group or a
    // person not in the lists).
    PageChoice sideChild(SidePage page);
    PageChoice infoPage(const Thread& chat);
    SharedTabs sharedTabs(const Thread& chat, const QString& senderID = {}) const;
    bool mayDeleteShared(const Thread& chat, const TextMessage& message) const;
    // A chat's info page: the right pane on a wide window, a pushed page on a narrow one; its
    // result goes to afterInfo either way.
    QCoro::Task<void> openInfo(Thread chat);
    // The route name of an info page pushed on a narrow window.
    static constexpr const char* kInfoRoute = "chat-info";
    // The window widened while a chat's info page lies pushed over the home screen: the right
    // pane shows that page from now on, as if it had been opened there, and the pushed page's
    // closing (the view removes it) does nothing. False when no info page is pushed.
    bool moveInfoAside();
    // What an info page's result does, on both layouts.
    QCoro::Task<void> afterInfo(Thread chat, std::any result);
    // The info pages' callbacks.
    void setMuted(const QString& key, bool muted);
    void setGroupPublic(const GroupRoom& room);
    // A day label and clock for a send time.
    QString when(qint64 t) const;
    // A hidden direct chat shown again and opened (a page's "chat" answer).
    void openHiddenPeer(const QString& userID);

    // A forward closed an info page: that page's result is ignored once.
    bool revealed() const { return revealed_; }
    // A forward pops to the first page: the info pages pushed over the home screen close, and
    // the result each hands back then is stale, not the user's choice.
    void forwardPopsInfo() {
        if (infoRoutes_ > 0) revealed_ = true;
    }
    void setRevealedForTest(bool on) { revealed_ = on; }
    // Info pages pushed over the home screen and not closed yet: a forward that pops them marks
    // `revealed`.
    int infoRoutes() const { return infoRoutes_; }

private:
    HomeCore& session_;
    std::optional<QString> pendingOpen_;
    bool revealed_ = false;
    int infoRoutes_ = 0;
    // The chat whose info page lies pushed over the home screen, and the one moved to the right
    // pane from there.
    std::optional<QString> pushedInfo_;
    std::optional<QString> movedInfo_;
};

} // namespace qz
