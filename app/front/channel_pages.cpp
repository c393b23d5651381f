// What the screen does with channels: opening the channel chat an action reached, the groups
// layer's pick and the header menu's rows.

#include "front/channel_pages.h"

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/channels.h"
#include "front/home_core.h"
#include "front/navigation.h"
#include "front/side_pages.h"
#include "value.h"

namespace qz {

// Turns a channel, or a row picked in its header menu, into navigation and background tasks. Both
// ways of opening a chat take their own copy of the thread and hand it to the navigation, which
// also decides whether the groups layer's side page is dropped. The menu is built from the channel
// record and its rows are plain ids; running a row looks the chat and channel up again by key, so
// a menu that outlived its channel does nothing. Slow work is started detached, and these calls
// return without waiting for it. The page result helpers translate between the enum and its names.
std::optional<ChannelPageResult> channelPageResultOf(const std::any& result) {
    if (const auto* r = std::any_cast<ChannelPageResult>(&result)) return *r;
    QString name;
    if (const auto* s = std::any_cast<QString>(&result)) name = *s;
    else if (const auto* v = std::any_cast<Value>(&result); v && v->isString()) name = v->toString();
    if (name == u"left") return ChannelPageResult::left;
    if (name == u"dismissed") return ChannelPageResult::dismissed;
    if (name == u"joined") return ChannelPageResult::joined;
    return std::nullopt;
}

QString channelPageResultName(ChannelPageResult result) {
    switch (result) {
    case ChannelPageResult::left: return QStringLiteral("left");
    case ChannelPageResult::dismissed: return QStringLiteral("dismissed");
    case ChannelPageResult::joined: return QStringLiteral("joined");
    }
    // A value outside the three cases gives an empty name, which channelPageResultOf reads back as
    // none.
    return {};
}

ChannelPages::ChannelPages(HomeCore& session) : session_(session) {}

void ChannelPages::showChannel(const QString& key, qint64 seq, bool slideIn) {
    const Thread* chat = session_.model().thread(key);
    if (!chat) return;
    // The model's pointer is not carried through the navigation calls below; they and the jump
    // work from this copy.
    const Thread copy = *chat;
    if (slideIn) session_.nav().pushNext(key);
    session_.nav().openOnChatsTab();
    session_.nav().openThread(copy);
    // A seq of 0 or less opens the chat without a jump; seq 42 starts a detached jump to post 42
    // after the chat is open.
    if (seq > 0) detachTask(session_.channels().jumpToChannelPost(copy.key(), seq));
}

void ChannelPages::pickChannelInLayer(const ChannelInfo& channel) {
    session_.nav().openFromGroups();
    // Two panes: the list lies in the right pane, where the chat goes now.
    if (session_.nav().side() == Navigation::SidePage::channels) session_.nav().dropSide();
    // The held record wins over the picked one, so a channel already in the list opens with its
    // own role and rights rather than those of the list row.
    const ChannelInfo* joined = session_.channels().channelState().channels().find(channel.id);
    const Thread* chat = nullptr;
    // The thread is obtained inside setState, and chat is filled by the callback, so the callback
    // must have run before the copy below reads it.
    session_.setState([&] { chat = &session_.channels().channelThread(joined ? ChannelInfo(*joined) : channel); });
    const Thread copy = *chat;
    session_.nav().openThread(copy, true);
}

// ---- the header menu

QList<ChannelMenuEntry> ChannelPages::channelHeaderMenu(const Thread& chat) const {
    const ChannelInfo* c = session_.channels().channelOf(chat);
    if (!c) return {};
    QList<ChannelMenuEntry> rows;
    rows << ChannelMenuEntry{QStringLiteral("search"), L(QStringLiteral("搜索")), QStringLiteral("search")};
    rows << ChannelMenuEntry{QStringLiteral("info"), L(QStringLiteral("频道资料")), QStringLiteral("info")};
    // A public channel needs its invite and a private one needs me as owner, the same two
    // conditions shareChannel checks before it opens the picker.
    if (c->isPublic ? !c->invite.isEmpty() : c->mine())
        rows << ChannelMenuEntry{QStringLiteral("share"), c->isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入")),
                                 QStringLiteral("share")};
    if (c->role == QLatin1String("sub"))
        rows << ChannelMenuEntry{QStringLiteral("mute"), chat.muted() ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")),
                                 chat.muted() ? QStringLiteral("bell") : QStringLiteral("bellOff")};
    if (!c->joined()) rows << ChannelMenuEntry{QStringLiteral("join"), L(QStringLiteral("加入频道")), QStringLiteral("join")};
    if (c->joined())
        rows << ChannelMenuEntry{QStringLiteral("leave"), c->mine() ? L(QStringLiteral("删除频道")) : L(QStringLiteral("退订频道")),
                                 c->mine() ? QStringLiteral("delete") : QStringLiteral("exit"), true, true};
    return rows;
}

void ChannelPages::runChannelHeaderEntry(const QString& key, const QString& entry) {
    Channels& channels = session_.channels();
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* c = chat ? channels.channelOf(*chat) : nullptr;
    // Covers both a key with no chat and a chat that is no channel; the branches below use chat
    // and c unchecked.
    if (!c) return;
    if (entry == u"search") session_.nav().askSearch();
    else if (entry == u"info") {
        const Thread copy = *chat;
        detachTask(session_.sidePages().openInfo(copy));
    } else if (entry == u"share") detachTask(shareChannel(*c));
    else if (entry == u"mute") detachTask(channels.toggleChannelMute(key));
    else if (entry == u"join") detachTask(channels.joinPreview(key));
    else if (entry == u"leave") detachTask(leaveChannelThread(key));
}

} // namespace qz
