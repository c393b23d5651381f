// The list pane in the home page's list slot: its rows open chats through the session and its tabs
// select the session's tab; the row menus and swipe buttons are bound in home_menus_chat.cpp.

#include "home_page.h"
#include "front/channel_pages.h"

#include <QLineEdit>

#include "base/detached_task.h"
#include "chat/channels.h"
#include "front/group_joins.h"
#include "chat/groups.h"
#include "chat/moments_hub.h"
#include "front/navigation.h"
#include "chat/presence_tracker.h"
#include "front/side_pages.h"
#include "focus_keeper.h"
#include "kit/fold_layout.h"
#include "list_pane.h"
#include "prefs_pages.h"

namespace qz {

namespace {

QCoro::Task<void> refreshOf(QPointer<HomeSession> session) {
    if (!session) co_return;
    const bool ok = co_await session->pullToRefresh();
    Q_UNUSED(ok);
}

} // namespace

void HomePage::mountPane() {
    PaneHooks hooks;
    QPointer<HomePage> self(this);
    hooks.onOpenThread = [self](const QString& key) {
        if (!self) return;
        if (const Thread* t = self->home_->model().thread(key)) self->home_->nav().openThread(*t, false);
    };
    hooks.typingNames = [self](const Thread& chat) { return self ? self->home_->presence().typingNames(chat.key()) : QStringList(); };
    hooks.onTab = [self](int tab) {
        if (self) self->home_->nav().selectTab(tab);
    };
    hooks.onRefresh = [self] { return refreshOf(self ? QPointer<HomeSession>(self->home_) : QPointer<HomeSession>()); };
    hooks.onRetryLink = [self] {
        if (self) self->home_->retryLink();
    };
    hooks.onOpenSaved = [self] {
        if (self) self->home_->sidePages().openSaved();
    };
    // The friends tab's entries and the list header's downloads button.
    hooks.onOpenAnnounce = [self] {
        if (self) detachTask(self->home_->sidePages().openAnnounce(true));
    };
    hooks.onOpenApplies = [self] {
        if (self) detachTask(self->home_->sidePages().openApplies());
    };
    hooks.onOpenGroups = [self] {
        if (self) self->home_->sidePages().openGroups();
    };
    hooks.onOpenChannels = [self] {
        if (self) self->home_->sidePages().openChannels();
    };
    hooks.onOpenMoments = [self] {
        if (self) detachTask(self->home_->sidePages().openMoments());
    };
    hooks.onOpenDownloads = [self] {
        if (self) detachTask(self->home_->sidePages().openDownloads());
    };
    // The header's new-item entries.
    hooks.onAddFriend = [self] {
        if (self) detachTask(self->home_->joins().addFriend());
    };
    hooks.onScan = [self] {
        if (self) detachTask(self->home_->joins().scanFriend());
    };
    hooks.onCreateGroup = [self] {
        if (self) detachTask(self->home_->sidePages().createGroup());
    };
    // "新建" then "新建频道".
    hooks.onCreateChannel = [self] {
        if (self) detachTask(self->home_->channelPages().createChannel());
    };
    bindListMenus(hooks);
    // Made inside the styled window: made outside and moved in, each of its widgets took its style
    // a second time.
    pane_ = new Pane(home_, std::move(hooks), list_);
    setListPane(pane_);
    mountSettings();
    setListSearch(pane_->chatList()->search());
    focus_->guard(pane_->friendList()->search());
    installAlertsOffBar(pane_->chatList());
    const auto sync = [self] {
        if (!self || !self->pane_) return;
        HomeCore* s = self->home_;
        self->pane_->setTab(s->nav().tab());
        // Two panes keep the open chat marked in the list even while a side or settings page
        // covers it; one pane marks it only while it covers the list.
        self->pane_->setActiveKey(self->twoPanes() || s->nav().chatShown() ? s->model().activeKey() : std::nullopt);
        self->pane_->setSide(s->nav().side() ? Navigation::sideName(*s->nav().side()) : QString());
    };
    connect(home_, &HomeCore::changed, pane_, sync);
    sync();
    // Each badge change reaches the entry, the friends tab and the rail without a home repaint.
    MomentsHub& moments = home_->moments();
    pane_->setMoments(moments.badge());
    connect(&moments, &MomentsHub::badgeChanged, pane_, [self](const MomentBadge& badge) {
        if (!self || !self->pane_) return;
        self->pane_->setMoments(badge);
        QzRail::instance().refresh();
    });
}

} // namespace qz
