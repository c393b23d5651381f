// Reaching channels and the actions on a whole channel: opening one by ID, invite code, quoted
// post or card; previewing a public channel; joining, muting, unsubscribing and deleting; the
// header menu; creating a channel and sharing it as a card.

#include "home_session.h"

#include <algorithm>

#include "base/l10n.h"
#include "chat/navigation.h"
#include "chat/side_pages.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

namespace qz {

namespace {
// Accepts null, so the result of a lookup can be passed straight in.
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
    // The arguments live in this coroutine's frame, so they last until the sheet has closed.
    const bool joined = co_await view->joinSheet(sheet);
    co_return joined;
}
} // namespace

// A channel held here opens without a request. Otherwise the server is asked by ID or invite code,
// and the answer decides: joined is adopted and opened, public is previewed, private ends in a
// toast. A call with just a code goes to the server even when the channel is held.
QCoro::Task<void> HomeSession::openChannelRef(QString channelID, QString invite, qint64 seq) {
    QPointer<HomeSession> self(this);
    if (!channelID.isEmpty()) {
        if (const ChannelInfo* held = channels_.channels.find(channelID)) {
            // Copied because showChannel changes state while it still needs the record.
            const ChannelInfo c = *held;
            // Names the thread that showChannel opens right after, so both have to mean the same
            // channel.
            nav().pushNext(threadKeyOf(c.id, false));
            showChannel(c, seq);
            co_return;
        }
    }
    ChannelApi api(session_);
    ChannelInfo found;
    try {
        found = co_await api.info(channelID, invite);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // The account is a member although this device does not hold the channel yet, for example
    // after joining on another device.
    if (found.joined()) {
        adoptChannel(found);
        co_await syncChannelsWait();
        if (!self || !mounted()) co_return;
        // The synced record is preferred as the newer one. If the pass failed or did not keep the
        // channel, the record from info still opens it.
        const ChannelInfo* synced = channels_.channels.find(found.id);
        const ChannelInfo c = synced ? *synced : found;
        nav().pushNext(threadKeyOf(c.id, false));
        showChannel(c, seq);
    } else if (found.isPublic) {
        co_await previewChannel(found, seq);
    } else {
        toast(L(QStringLiteral("这是私有频道，需要博主的邀请才能查看")));
    }
}

QCoro::Task<void> HomeSession::previewChannel(ChannelInfo channel, qint64 seq) {
    QPointer<HomeSession> self(this);
    ChannelApi api(session_);
    ChannelPage page;
    try {
        // Without a post number the plain page is loaded; with one, say 42, the page around post
        // 42, so that the jump in showChannel has its target at hand. Loading comes before
        // navigation, so a failure leaves the user where they were.
        if (seq < 1) page = co_await api.posts(channel.id);
        else page = co_await api.around(channel.id, seq);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    nav().pushNext(threadKeyOf(channel.id, false));
    if (const ChannelInfo* joined = channels_.channels.find(channel.id)) {
        // Joined while the page loaded: the joined channel shows, the sync brings its posts.
        const ChannelInfo c = *joined;
        showChannel(c, seq);
        co_return;
    }
    setState([&] {
        // The preview entry lets the channel be found by its ID although it is not among the
        // joined ones, and joinPreview requires it. The page is applied with reset set, as a fresh
        // start rather than an addition to earlier posts.
        channels_.previews.insert(channel.id, channel);
        Thread& chat = channelThread(channel);
        applyChannelPosts(chat, channel, page.posts, true);
    });
    showChannel(channel, seq);
}

// Takes a joined channel into the local lists ahead of the sync. It stores no version, so for a
// channel new to this device the next pass asks for it whole and raises no alert for posts that
// were already there.
void HomeSession::adoptChannel(const ChannelInfo& channel) {
    if (!mounted() || !channel.joined()) return;
    // Makes a pass already under way discard its answer. That answer may not list this channel
    // yet, and the pass would then forget it again.
    ++channels_.gen;
    setState([&] {
        channels_.channels.put(channel);
        channels_.previews.remove(channel.id);
        Thread& chat = channelThread(channel);
        // Joining again brings back a chat that was hidden or dismissed earlier.
        chat.hidden = false;
        chat.dismissedAt = 0;
    });
    remember();
}

// Opens the channel's chat, creating the thread when there is none, and with a post number above 0
// goes on to that post without waiting for it.
void HomeSession::showChannel(const ChannelInfo& channel, qint64 seq) {
    Thread& chat = channelThread(channel);
    // A copy, because the reference leads into the model, which the state changes below may alter.
    const Thread copy = chat;
    setState([&] { nav().tab = 0; });
    nav().openThread(copy);
    if (seq > 0) detach(jumpToChannelPost(copy.key(), seq));
}

QCoro::Task<void> HomeSession::afterChannelInfo(QString key, std::optional<ChannelPageResult> result) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    // When the thread has gone, the ID is cut from the key: "u:abc" gives "abc". A key of another
    // form gives an empty ID.
    const QString id = chat ? chat->id : (key.startsWith(QLatin1String("u:")) ? key.mid(2) : QString());
    if (result == ChannelPageResult::left || result == ChannelPageResult::dismissed) {
        // No request is sent here, as the page reports a leave or deletion as done. Raising gen
        // keeps a running pass from putting the channel back from an older answer.
        ++channels_.gen;
        setState([&] { forgetChannel(id); });
        remember();
        toast(result == ChannelPageResult::dismissed ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
        co_return;
    }
    // The record is copied first, because adoptChannel writes into the same container the pointer
    // leads into.
    if (result == ChannelPageResult::joined)
        if (const ChannelInfo* c = channels_.channels.find(id)) adoptChannel(ChannelInfo(*c));
    if (!self) co_return;
    // Reached for a join, for other results and for a page closed without one, so changes made on
    // the page come in with the sync.
    co_await syncChannelsWait();
}

void HomeSession::pickChannelInLayer(const ChannelInfo& channel) {
    setState([&] {
        nav().layerFrom = QStringLiteral("groups");
        nav().tab = 1;
        // Two panes: the list lies in the right pane, where the chat goes now.
        if (nav().side == Navigation::SidePage::channels) nav().side.reset();
    });
    // The joined record wins over the one passed in, since channelThread writes title, face and
    // mute onto the thread and an older record would overwrite newer values.
    const ChannelInfo* joined = channels_.channels.find(channel.id);
    Thread* chat = nullptr;
    // The pointer is filled inside the callback and read on the next line, which relies on
    // setState running its callback before it returns.
    setState([&] { chat = &channelThread(joined ? ChannelInfo(*joined) : channel); });
    const Thread copy = *chat;
    nav().openThread(copy, true);
}

// ---- the header menu

QList<ChannelMenuEntry> HomeSession::channelHeaderMenu(const Thread& chat) const {
    // Builds the rows from the channel's state. Their IDs are the strings runChannelHeaderEntry
    // compares, so a new row needs a branch there too.
    const ChannelInfo* c = channelOf(chat);
    if (!c) return {};
    QList<ChannelMenuEntry> rows;
    rows << ChannelMenuEntry{QStringLiteral("search"), L(QStringLiteral("搜索")), QStringLiteral("search")};
    rows << ChannelMenuEntry{QStringLiteral("info"), L(QStringLiteral("频道资料")), QStringLiteral("info")};
    // A public channel can be shared by anyone once it has an invite code, a private one by its
    // owner alone. shareChannel applies the same two rules.
    if (c->isPublic ? !c->invite.isEmpty() : c->mine())
        rows << ChannelMenuEntry{QStringLiteral("share"), c->isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入")),
                                 QStringLiteral("share")};
    // Owners and preview readers get no mute row. The label names what a tap will do, so a muted
    // chat offers to turn notifications on.
    if (isSub(c))
        rows << ChannelMenuEntry{QStringLiteral("mute"), chat.muted ? L(QStringLiteral("打开通知")) : L(QStringLiteral("免打扰")),
                                 chat.muted ? QStringLiteral("bell") : QStringLiteral("bellOff")};
    if (!c->joined()) rows << ChannelMenuEntry{QStringLiteral("join"), L(QStringLiteral("加入频道")), QStringLiteral("join")};
    // Complements the join row: a channel shows either join or leave, and for the owner leaving
    // means deleting it.
    if (c->joined())
        rows << ChannelMenuEntry{QStringLiteral("leave"), c->mine() ? L(QStringLiteral("删除频道")) : L(QStringLiteral("退订频道")),
                                 c->mine() ? QStringLiteral("delete") : QStringLiteral("exit"), true, true};
    return rows;
}

void HomeSession::runChannelHeaderEntry(QString key, QString entry) {
    const Thread* chat = model_.threads.find(key);
    const ChannelInfo* c = chat ? channelOf(*chat) : nullptr;
    if (!c) return;
    // A counter rather than a flag, so that asking for search a second time is again a change.
    if (entry == u"search") setState([&] { ++nav().searchAsk; });
    else if (entry == u"info") {
        // Copied because the page opens in a detached task that may outlast this thread entry.
        const Thread copy = *chat;
        detach(sidePages().openInfo(copy));
    } else if (entry == u"share") detach(shareChannel(*c));
    else if (entry == u"mute") detach(toggleChannelMute(key));
    else if (entry == u"join") detach(joinPreview(key));
    else if (entry == u"leave") detach(leaveChannelThread(key));
}

// ---- joining, muting, leaving

QCoro::Task<void> HomeSession::leaveChannelThread(QString key) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    if (!chat) co_return;
    const QString id = chat->id;
    const ChannelInfo* held = channels_.channels.find(id);
    // A preview has no membership to end, so its local traces go without a question or a request.
    if (!held) {
        setState([&] { forgetChannel(id); });
        co_return;
    }
    // Read out before the dialog: the held record may be replaced or removed while the user
    // decides.
    const bool owner = held->mine();
    const bool isPublic = held->isPublic;
    bool sure = false;
    if (owner) {
        const QString title = L(QStringLiteral("删除频道"));
        const QString text = L(QStringLiteral("删除后所有订阅者都看不到这个频道和里面的内容。"));
        const QString action = L(QStringLiteral("删除"));
        // Deleting takes a double confirmation. Without a view nobody can confirm, so sure stays
        // false and nothing is deleted.
        sure = view_ ? co_await view_->confirmTwice(text, title, action) : false;
    } else {
        const QString title = L(QStringLiteral("退订频道"));
        const QString text = isPublic ? L(QStringLiteral("退订后不再收到这个频道的内容。"))
                                      : L(QStringLiteral("这是私有频道，退订后需要博主重新邀请才能回来。"));
        const QString action = L(QStringLiteral("退订"));
        sure = co_await confirm(title, text, action, true);
    }
    if (!self || !sure || !mounted()) co_return;
    // Raised before the request, so a sync already under way cannot bring the channel back after
    // it is forgotten below. If the request then fails, the cost is one more pass.
    ++channels_.gen;
    ChannelApi api(session_);
    try {
        if (owner) co_await api.dismiss(id);
        else co_await api.leave(id);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted()) co_return;
    // Happens after the server has agreed; a refusal returns above and leaves the channel and its
    // chat in place.
    setState([&] { forgetChannel(id); });
    remember();
    toast(owner ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
}

QCoro::Task<void> HomeSession::joinPreview(QString key) {
    QPointer<HomeSession> self(this);
    const Thread* chat = model_.threads.find(key);
    // Works only from a preview, so a second tap after a completed join does nothing.
    if (!chat || !channels_.previews.contains(chat->id)) co_return;
    const QString id = chat->id;
    ChannelApi api(session_);
    try {
        const ChannelInfo joined = co_await api.join(id);
        if (!self || !mounted()) co_return;
        // Uses the record the join returned, not the preview's, because adoptChannel ignores a
        // channel that is not marked as joined.
        adoptChannel(joined);
        toast(L(QStringLiteral("已加入频道")));
        co_await syncChannelsWait();
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
    }
}

QCoro::Task<void> HomeSession::toggleChannelMute(QString key) {
    QPointer<HomeSession> self(this);
    Thread* chat = model_.threads.find(key);
    if (!chat || !isChannelThread(*chat)) co_return;
    // The target state is fixed before the request. The answer sets this value and does not flip
    // whatever the chat holds by then.
    const bool muted = !chat->muted;
    const QString id = chat->id;
    if (isSub(channels_.channels.find(id))) {
        ChannelApi api(session_);
        try {
            // For a subscription the server comes first, so a refusal leaves the local state
            // untouched.
            co_await api.mute(id, muted);
        } catch (const ChatApiException& e) {
            toastFailure(self, e);
            co_return;
        }
        if (!self || !mounted()) co_return;
        setState([&] {
            // Thread and channel record have to change together: channelThread copies the record's
            // mute onto a subscription's chat, so a stale record would undo this one.
            if (Thread* t = model_.threads.find(key)) t->muted = muted;
            if (const ChannelInfo* c = channels_.channels.find(id)) channels_.channels.put(c->copyWith(muted));
        });
    } else {
        // An owned or previewed channel's mute is this device's own.
        setState([&] { chat->muted = muted; });
    }
    remember();
    toast(muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

// ---- cards, quotes, creating and sharing

QCoro::Task<void> HomeSession::openChannelCard(QString cardText) {
    QPointer<HomeSession> self(this);
    const std::optional<ChannelCard> card = ChannelCard::from(cardText);
    if (!card) co_return;
    // Checked before anything about the card itself, so a channel that is already held opens even
    // from an expired card.
    if (const ChannelInfo* held = channels_.channels.find(card->channelID)) {
        const ChannelInfo c = *held;
        nav().pushNext(threadKeyOf(c.id, false));
        showChannel(c);
        co_return;
    }
    // Nothing is joined without the user's tap: a card opens a preview or the join sheet.
    if (card->legacy()) {
        toast(L(QStringLiteral("该邀请已过期")));
        co_return;
    }
    if (card->isPublic) {
        const QString none;
        const QString code = card->code;
        // The ID is left empty and the card's code passed as the invite, so the server resolves
        // the channel as it would for an invite code entered by hand.
        co_await openChannelRef(none, code, 0);
        co_return;
    }
    InviteApi invites(session_);
    InviteTarget target;
    try {
        const QString ticket = card->ticket;
        // Reads what the ticket leads to without using it up as a join; accepting is a separate
        // call, made from the sheet's button.
        target = co_await invites.ticketInfo(ticket);
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
        co_return;
    }
    if (!self || !mounted() || !target.channel) co_return;
    const ChannelInfo channel = *target.channel;
    // The card leads to a channel the account is in but this device does not hold: adopt, sync and
    // open, as openChannelRef does.
    if (channel.joined()) {
        adoptChannel(channel);
        co_await syncChannelsWait();
        if (!self || !mounted()) co_return;
        const ChannelInfo* synced = channels_.channels.find(channel.id);
        const ChannelInfo c = synced ? *synced : channel;
        nav().pushNext(threadKeyOf(c.id, false));
        showChannel(c);
        co_return;
    }
    if (!view_) co_return;
    const QString ticket = card->ticket;
    const Session session = session_;
    QPointer<HomeSession> me(this);
    // The lambda is a plain function that returns the task. Its captures are passed on by value
    // and live in acceptChannelTicket's own frame, so the running join does not depend on the
    // lambda object staying alive.
    const std::function<QCoro::Task<void>()> join = [session, ticket, me]() -> QCoro::Task<void> {
        return HomeSession::acceptChannelTicket(me, session, ticket);
    };
    const bool joined = co_await showChannelJoinSheet(view_, channel, join);
    if (!self || !joined || !mounted()) co_return;
    toast(L(QStringLiteral("已加入频道")));
    // acceptChannelTicket has adopted the channel by now; this waits for its posts. If the channel
    // is no longer held afterwards, nothing opens.
    co_await syncChannelsWait();
    if (!self || !mounted()) co_return;
    if (const ChannelInfo* held = channels_.channels.find(channel.id)) {
        const ChannelInfo c = *held;
        nav().pushNext(threadKeyOf(c.id, false));
        showChannel(c);
    }
}

// Static and given its own session, so accepting can finish on the server even if the HomeSession
// goes away; then just the local adoption is skipped. A refusal is thrown on to the sheet that
// called it.
QCoro::Task<void> HomeSession::acceptChannelTicket(QPointer<HomeSession> self, Session session, QString ticket) {
    InviteApi invites(session);
    const InviteTarget target = co_await invites.ticketAccept(ticket);
    if (self && target.channel) self->adoptChannel(*target.channel);
}

// A quote names a channel and a post in it: sequence 42 opens the channel and jumps to post 42. A
// quote ID that is not of a channel does nothing.
QCoro::Task<void> HomeSession::openChannelQuote(QString quoteID) {
    const std::optional<ChannelQuote> quote = channelQuoteOf(quoteID);
    if (!quote) co_return;
    const QString id = quote->channelID;
    const QString none;
    const qint64 seq = quote->seq;
    co_await openChannelRef(id, none, seq);
}

QCoro::Task<void> HomeSession::createChannel() {
    QPointer<HomeSession> self(this);
    if (!view_) co_return;
    const std::optional<ChannelInfo> made = co_await view_->createChannelPage();
    if (!self || !made || !mounted()) co_return;
    // Adopted before it is shown, so that the chat opens as a joined channel. The sync at the end
    // is not awaited, because the returned record is enough to open it.
    adoptChannel(*made);
    toast(L(QStringLiteral("频道已创建")));
    showChannel(*made);
    syncChannels();
}

QCoro::Task<void> HomeSession::shareChannel(ChannelInfo channel) {
    QPointer<HomeSession> self(this);
    // The menu hides the row in these cases, but the checks are repeated here so that they hold
    // for any other caller and for a channel record that lacks its code.
    if (!channel.isPublic && !channel.mine()) {
        toast(L(QStringLiteral("私有频道只有博主可以邀请")));
        co_return;
    }
    if (channel.isPublic && channel.invite.isEmpty()) {
        toast(L(QStringLiteral("频道链接还没准备好，请稍后再试")));
        co_return;
    }
    if (!view_) co_return;
    const QString preview = channel.isPublic ? L(QStringLiteral("[公开频道] %s"), channel.title())
                                             : L(QStringLiteral("[私有频道邀请] %s"), channel.title());
    const QString title = channel.isPublic ? L(QStringLiteral("分享频道")) : L(QStringLiteral("邀请好友加入"));
    const QString note = channel.isPublic ? QString() : L(QStringLiteral("私有邀请卡片只有发到的这个会话里的人能用来加入。"));
    const QString action = L(QStringLiteral("发送"));
    // With nobody to send it to, the picker says so instead of opening empty.
    const std::optional<QList<Thread>> everyone;
    auto picking = pickForwardTarget(preview, everyone, title, note, action);
    const std::optional<Thread> picked = co_await std::move(picking);
    if (!self || !picked || !mounted()) co_return;
    const Thread to = *picked;
    try {
        QString ticket;
        // A private card needs a ticket made for one conversation, so it can be requested only
        // after the target is picked. It comes before the message: if it is refused, nothing is
        // sent. A public card goes out with an empty ticket.
        if (!channel.isPublic) {
            InviteApi invites(session_);
            const QString kind = QStringLiteral("channel");
            const QString where = threadKeyOf(to.id, to.isGroup);
            ticket = co_await invites.ticket(channel.id, kind, where);
            if (!self || !mounted()) co_return;
        }
        const ChannelCard card = ChannelCard::of(channel, ticket);
        SendTextOptions o = addressed(to);
        o.card = card.toCard();
        const QString body = card.fallback();
        const TextMessage sent = co_await gateway_->sendText(body, o);
        if (!self || !mounted()) co_return;
        setState([&] { acceptForward(to, sent); });
        revealForwarded(to);
        remember();
        toast(L(QStringLiteral("已发送到 %s"), to.title.trimmed().isEmpty() ? to.id : to.title));
    } catch (const ChatApiException& e) {
        toastFailure(self, e);
    } catch (const GatewayException& e) {
        toastFailure(self, e);
    }
}

QList<ChannelInfo> HomeSession::myChannels() const {
    QList<ChannelInfo> out;
    for (const QString& id : channels_.channels.ids()) out << *channels_.channels.find(id);
    // A stable sort puts owned channels first and keeps the stored order within both groups:
    // subscribed A, owned B, subscribed C, owned D becomes B, D, A, C.
    std::stable_sort(out.begin(), out.end(), [](const ChannelInfo& a, const ChannelInfo& b) { return a.mine() && !b.mine(); });
    return out;
}

QCoro::Task<void> HomeSession::openChannelSubscriber(ChannelSubscriber subscriber) {
    // An empty ID and the user's own entry in the list open nothing.
    if (subscriber.userID.isEmpty() || subscriber.userID == session_.userID || !view_ || !mounted()) co_return;
    PageChoice page;
    page.kind = PageKind::peer;
    page.myID = session_.userID;
    // A friend's page gets the full record from the friend list. For others it is filled from the
    // three fields the subscriber entry has: ID, nickname and face.
    for (const Person& p : friends)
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
    const std::any closed = co_await view_->pushPage(page);
    Q_UNUSED(closed);
}

} // namespace qz
