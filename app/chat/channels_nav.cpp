// Reaching channels and the actions on a whole channel: opening one by ID, invite code, quoted
// post or card; previewing a public channel; joining, muting, unsubscribing and deleting; the
// header menu; creating a channel and sharing it as a card.

#include "chat/channels.h"

#include <algorithm>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/forwarding.h"
#include "chat/home_core.h"
#include "chat/home_view.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

namespace qz {

namespace {
bool isSub(const ChannelInfo* c) { return c && c->role == QLatin1String("sub"); }

// The join sheet of a channel: its title and face, its kind and subscriber line, its description
// and "加入频道" on the button, which runs join. True once the join went through.
QCoro::Task<bool> showChannelJoinSheet(HomeView* view, ChannelInfo channel, std::function<QCoro::Task<void>()> join) {
    JoinSheetArgs sheet;
    sheet.title = channel.title();
    sheet.face = channel.face;
    sheet.line = channelKindLabel(channel.isPublic) + QStringLiteral(" · ") + channelSubsLine(channel.subs);
    sheet.about = channel.about;
    sheet.button = L(QStringLiteral("加入频道"));
    sheet.join = std::move(join);
    const bool joined = co_await view->joinSheet(sheet);
    co_return joined;
}
} // namespace

QCoro::Task<void> Channels::openChannelRef(QString channelID, QString invite, qint64 seq) {
    QPointer<HomeCore> self(&session_);
    if (!channelID.isEmpty()) {
        if (const ChannelInfo* held = channels_.channels().find(channelID)) {
            const ChannelInfo c = *held;
            showChannel(c, seq, true);
            co_return;
        }
    }
    ChannelApi api(session_.session());
    ChannelInfo found;
    try {
        found = co_await api.info(channelID, invite);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    if (found.joined()) {
        adoptChannel(found);
        co_await syncChannelsWait();
        if (!self || !session_.mounted()) co_return;
        const ChannelInfo* synced = channels_.channels().find(found.id);
        const ChannelInfo c = synced ? *synced : found;
        showChannel(c, seq, true);
    } else if (found.isPublic) {
        co_await previewChannel(found, seq);
    } else {
        session_.toast(L(QStringLiteral("这是私有频道，需要博主的邀请才能查看")));
    }
}

QCoro::Task<void> Channels::previewChannel(ChannelInfo channel, qint64 seq) {
    QPointer<HomeCore> self(&session_);
    ChannelApi api(session_.session());
    ChannelPage page;
    try {
        if (seq < 1) page = co_await api.posts(channel.id);
        else page = co_await api.around(channel.id, seq);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    if (const ChannelInfo* joined = channels_.channels().find(channel.id)) {
        // Joined while the page loaded: the joined channel shows, the sync brings its posts.
        const ChannelInfo c = *joined;
        showChannel(c, seq, true);
        co_return;
    }
    session_.setState([&] {
        channels_.preview(channel);
        Thread& chat = channelThread(channel);
        applyChannelPosts(chat, channel, page.posts, true);
    });
    showChannel(channel, seq, true);
}

void Channels::adoptChannel(const ChannelInfo& channel) {
    if (!session_.mounted() || !channel.joined()) return;
    channels_.bumpGen();
    session_.setState([&] {
        channels_.join(channel);
        Thread& chat = channelThread(channel);
        chat.hidden = false;
        chat.dismissedAt = 0;
    });
    session_.remember();
}

void Channels::showChannel(const ChannelInfo& channel, qint64 seq, bool slideIn) {
    const QString key = channelThread(channel).key();
    Q_EMIT channelOpenAsked(key, seq, slideIn);
}

QCoro::Task<void> Channels::afterChannelInfo(QString key, std::optional<ChannelPageResult> result) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    const QString id = chat ? chat->id : (key.startsWith(QLatin1String("u:")) ? key.mid(2) : QString());
    if (result == ChannelPageResult::left || result == ChannelPageResult::dismissed) {
        channels_.bumpGen();
        session_.setState([&] { forgetChannel(id); });
        session_.remember();
        session_.toast(result == ChannelPageResult::dismissed ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
        co_return;
    }
    if (result == ChannelPageResult::joined)
        if (const ChannelInfo* c = channels_.channels().find(id)) adoptChannel(ChannelInfo(*c));
    if (!self) co_return;
    co_await syncChannelsWait();
}

// ---- the header menu

QList<ChannelMenuEntry> Channels::channelHeaderMenu(const Thread& chat) const {
    const ChannelInfo* c = channelOf(chat);
    if (!c) return {};
    QList<ChannelMenuEntry> rows;
    rows << ChannelMenuEntry{QStringLiteral("search"), L(QStringLiteral("搜索")), QStringLiteral("search")};
    rows << ChannelMenuEntry{QStringLiteral("info"), L(QStringLiteral("频道资料")), QStringLiteral("info")};
    if (c->isPublic ? !c->invite.isEmpty() : c->mine())
        rows << ChannelMenuEntry{QStringLiteral("share"), c->isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入")),
                                 QStringLiteral("share")};
    if (isSub(c))
        rows << ChannelMenuEntry{QStringLiteral("mute"), chat.muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")),
                                 chat.muted ? QStringLiteral("bell") : QStringLiteral("bellOff")};
    if (!c->joined()) rows << ChannelMenuEntry{QStringLiteral("join"), L(QStringLiteral("加入频道")), QStringLiteral("join")};
    if (c->joined())
        rows << ChannelMenuEntry{QStringLiteral("leave"), c->mine() ? L(QStringLiteral("删除频道")) : L(QStringLiteral("退订频道")),
                                 c->mine() ? QStringLiteral("delete") : QStringLiteral("exit"), true, true};
    return rows;
}

// ---- joining, muting, leaving

QCoro::Task<void> Channels::leaveChannelThread(QString key) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    const QString id = chat->id;
    const ChannelInfo* held = channels_.channels().find(id);
    if (!held) {
        session_.setState([&] { forgetChannel(id); });
        co_return;
    }
    const bool owner = held->mine();
    const bool isPublic = held->isPublic;
    bool sure = false;
    if (owner) {
        const QString title = L(QStringLiteral("删除频道"));
        const QString text = L(QStringLiteral("删除后所有订阅者都看不到这个频道和里面的内容。"));
        const QString action = L(QStringLiteral("删除"));
        sure = session_.view() ? co_await session_.view()->confirmTwice(text, title, action) : false;
    } else {
        const QString title = L(QStringLiteral("退订频道"));
        const QString text = isPublic ? L(QStringLiteral("退订后不再收到这个频道的内容。"))
                                      : L(QStringLiteral("这是私有频道，退订后需要博主重新邀请才能回来。"));
        const QString action = L(QStringLiteral("退订"));
        sure = co_await session_.confirm(title, text, action, true);
    }
    if (!self || !sure || !session_.mounted()) co_return;
    channels_.bumpGen();
    ChannelApi api(session_.session());
    try {
        if (owner) co_await api.dismiss(id);
        else co_await api.leave(id);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] { forgetChannel(id); });
    session_.remember();
    session_.toast(owner ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
}

QCoro::Task<void> Channels::joinPreview(QString key) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !channels_.previews().contains(chat->id)) co_return;
    const QString id = chat->id;
    ChannelApi api(session_.session());
    try {
        const ChannelInfo joined = co_await api.join(id);
        if (!self || !session_.mounted()) co_return;
        adoptChannel(joined);
        session_.toast(L(QStringLiteral("已加入频道")));
        co_await syncChannelsWait();
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
    }
}

QCoro::Task<void> Channels::toggleChannelMute(QString key) {
    QPointer<HomeCore> self(&session_);
    Thread* chat = session_.model().thread(key);
    if (!chat || !session_.isChannelThread(*chat)) co_return;
    const bool muted = !chat->muted;
    const QString id = chat->id;
    if (isSub(channels_.channels().find(id))) {
        ChannelApi api(session_.session());
        try {
            co_await api.mute(id, muted);
        } catch (const ChatApiException& e) {
            HomeCore::toastFailure(self, e);
            co_return;
        }
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            if (Thread* t = session_.model().thread(key)) t->muted = muted;
            if (const ChannelInfo* c = channels_.channels().find(id)) channels_.keep(c->copyWith(muted));
        });
    } else {
        // An owned or previewed channel's mute is this device's own.
        session_.setState([&] { chat->muted = muted; });
    }
    session_.remember();
    session_.toast(muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

// ---- cards, quotes, creating and sharing

QCoro::Task<void> Channels::openChannelCard(QString cardText) {
    QPointer<HomeCore> self(&session_);
    const std::optional<ChannelCard> card = ChannelCard::from(cardText);
    if (!card) co_return;
    if (const ChannelInfo* held = channels_.channels().find(card->channelID)) {
        const ChannelInfo c = *held;
        showChannel(c, 0, true);
        co_return;
    }
    // Nothing is joined without the user's tap: a card opens a preview or the join sheet.
    if (card->legacy()) {
        session_.toast(L(QStringLiteral("该邀请已过期")));
        co_return;
    }
    if (card->isPublic) {
        const QString none;
        const QString code = card->code;
        co_await openChannelRef(none, code, 0);
        co_return;
    }
    InviteApi invites(session_.session());
    InviteTarget target;
    try {
        const QString ticket = card->ticket;
        target = co_await invites.ticketInfo(ticket);
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted() || !target.channel) co_return;
    const ChannelInfo channel = *target.channel;
    if (channel.joined()) {
        adoptChannel(channel);
        co_await syncChannelsWait();
        if (!self || !session_.mounted()) co_return;
        const ChannelInfo* synced = channels_.channels().find(channel.id);
        const ChannelInfo c = synced ? *synced : channel;
        showChannel(c, 0, true);
        co_return;
    }
    if (!session_.view()) co_return;
    const QString ticket = card->ticket;
    const Session session = session_.session();
    QPointer<HomeCore> me(&session_);
    const std::function<QCoro::Task<void>()> join = [session, ticket, me]() -> QCoro::Task<void> {
        return Channels::acceptChannelTicket(me, session, ticket);
    };
    HomeView* view = session_.view();
    const bool joined = co_await showChannelJoinSheet(view, channel, join);
    if (!self || !joined || !session_.mounted()) co_return;
    session_.toast(L(QStringLiteral("已加入频道")));
    co_await syncChannelsWait();
    if (!self || !session_.mounted()) co_return;
    if (const ChannelInfo* held = channels_.channels().find(channel.id)) {
        const ChannelInfo c = *held;
        showChannel(c, 0, true);
    }
}

QCoro::Task<void> Channels::acceptChannelTicket(QPointer<HomeCore> self, Session session, QString ticket) {
    InviteApi invites(session);
    const InviteTarget target = co_await invites.ticketAccept(ticket);
    if (self && target.channel) self->channels().adoptChannel(*target.channel);
}

QCoro::Task<void> Channels::openChannelQuote(QString quoteID) {
    const std::optional<ChannelQuote> quote = channelQuoteOf(quoteID);
    if (!quote) co_return;
    const QString id = quote->channelID;
    const QString none;
    const qint64 seq = quote->seq;
    co_await openChannelRef(id, none, seq);
}

QCoro::Task<void> Channels::createChannel() {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const std::optional<ChannelInfo> made = co_await session_.view()->createChannelPage();
    if (!self || !made || !session_.mounted()) co_return;
    adoptChannel(*made);
    session_.toast(L(QStringLiteral("频道已创建")));
    showChannel(*made);
    syncChannels();
}

QCoro::Task<void> Channels::shareChannel(ChannelInfo channel) {
    QPointer<HomeCore> self(&session_);
    if (!channel.isPublic && !channel.mine()) {
        session_.toast(L(QStringLiteral("私有频道只有博主可以邀请")));
        co_return;
    }
    if (channel.isPublic && channel.invite.isEmpty()) {
        session_.toast(L(QStringLiteral("频道链接还没准备好，请稍后再试")));
        co_return;
    }
    if (!session_.view()) co_return;
    const QString preview = channel.isPublic ? L(QStringLiteral("[公开频道] %s"), channel.title())
                                             : L(QStringLiteral("[私有频道邀请] %s"), channel.title());
    const QString title = channel.isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入"));
    const QString note = channel.isPublic ? QString() : L(QStringLiteral("私有邀请卡片只有发到的这个会话里的人能用来加入。"));
    const QString action = L(QStringLiteral("发送"));
    // With nobody to send it to, the picker says so instead of opening empty.
    const std::optional<QList<Thread>> everyone;
    auto picking = session_.forwarding().pickForwardTarget(preview, everyone, title, note, action);
    const std::optional<Thread> picked = co_await std::move(picking);
    if (!self || !picked || !session_.mounted()) co_return;
    const Thread to = *picked;
    try {
        QString ticket;
        if (!channel.isPublic) {
            InviteApi invites(session_.session());
            const QString kind = QStringLiteral("channel");
            const QString where = threadKeyOf(to.id, to.isGroup);
            ticket = co_await invites.ticket(channel.id, kind, where);
            if (!self || !session_.mounted()) co_return;
        }
        const ChannelCard card = ChannelCard::of(channel, ticket);
        SendTextOptions o = ServiceMessages::addressed(to);
        o.card = card.toCard();
        const QString body = card.fallback();
        const TextMessage sent = co_await session_.gateway().sendText(body, o);
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] { session_.acceptForward(to, sent); });
        session_.forwarding().revealForwarded(to);
        session_.remember();
        session_.toast(L(QStringLiteral("已发送到 %s"), to.title.trimmed().isEmpty() ? to.id : to.title));
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
    } catch (const GatewayException& e) {
        HomeCore::toastFailure(self, e);
    }
}

QList<ChannelInfo> Channels::myChannels() const {
    QList<ChannelInfo> out;
    for (const QString& id : channels_.channels().ids()) out << *channels_.channels().find(id);
    std::stable_sort(out.begin(), out.end(), [](const ChannelInfo& a, const ChannelInfo& b) { return a.mine() && !b.mine(); });
    return out;
}

QCoro::Task<void> Channels::openChannelSubscriber(ChannelSubscriber subscriber) {
    if (subscriber.userID.isEmpty() || subscriber.userID == session_.session().userID || !session_.view() || !session_.mounted())
        co_return;
    PageChoice page;
    page.kind = PageKind::peer;
    page.myID = session_.session().userID;
    for (const Person& p : session_.people().friends())
        if (p.userID == subscriber.userID) {
            page.person = p;
            page.isFriend = true;
            break;
        }
    if (!page.isFriend) {
        page.person.userID = subscriber.userID;
        page.person.nickname = subscriber.nickname;
        page.person.faceURL = subscriber.face;
    }
    // A page about a person, not a chat: no callbacks, shared media or moments, and what it
    // closes with changes nothing here.
    page.greeting = QStringLiteral("申请添加您为好友");
    const std::any closed = co_await session_.view()->pushPage(page);
    Q_UNUSED(closed);
}

} // namespace qz
