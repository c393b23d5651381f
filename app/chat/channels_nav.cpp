// Reaching channels and the actions on a whole channel: opening one by ID, invite code or quoted
// post; previewing a public channel; joining, muting, unsubscribing and deleting once asked. What
// opens a sheet, page or picker first (a card's join sheet, creating, sharing, a subscriber's page,
// the question before leaving) and the header menu's rows are ChannelPages'.

#include "chat/forward_sending.h"
#include "chat/channels.h"

#include <algorithm>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/chat_core.h"
#include "chat/model_edit.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

namespace qz {

namespace {
// Finds a channel by ID, invite code or quoted post, hands its chat to the screen, and carries out
// joining, leaving, muting and sharing. A joined channel opens at once by its ID; an unknown one
// is asked from the server and then adopted, previewed or refused. The session can end while a
// request waits, so a QPointer to it is checked before session_ or channels_ is touched again, and
// pointers into the state are copied from or looked up anew. Adopting and leaving also bump the
// sync generation, so that a pass already running is dropped when it answers.
bool isSub(const ChannelInfo* c) { return c && c->role == QLatin1String("sub"); }

} // namespace

// Tries the joined channels first, so a known ID opens without a server call; with only an invite
// code the ID is empty and that lookup is skipped. Otherwise the server's answer decides: a joined
// channel goes through adoptChannel, a public one through previewChannel, and a private one not
// joined ends in a toast.
QCoro::Task<void> Channels::openChannelRef(QString channelID, QString invite, qint64 seq) {
    QPointer<ChatCore> self(&session_);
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
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    if (found.joined()) {
        // Adopting puts the channel into the state, and the wait then lets a sync pass end before
        // the chat is shown. The record is looked up again afterwards, as the pass may have
        // refreshed it; found serves when it is no longer listed.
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

// Loads the posts first and changes the state only once they are here, so a failed request leaves
// no half-made preview behind. With seq 0 it takes the default page, with seq 40 the page around
// post 40, so that the post to go to is among those loaded.
QCoro::Task<void> Channels::previewChannel(ChannelInfo channel, qint64 seq) {
    QPointer<ChatCore> self(&session_);
    ChannelApi api(session_.session());
    ChannelPage page;
    try {
        if (seq < 1) page = co_await api.posts(channel.id);
        else page = co_await api.around(channel.id, seq);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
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
        Thread& chat = channelChat(channel);
        applyChannelPosts(chat, channel, page.posts, true);
    });
    showChannel(channel, seq, true);
}

// Ignores a channel that is not joined. The generation moves first: a sync pass asked before the
// join may answer without this channel, and must be dropped rather than applied over it.
void Channels::adoptChannel(const ChannelInfo& channel) {
    if (!session_.mounted() || !channel.joined()) return;
    channels_.bumpGen();
    session_.setState([&] {
        channels_.join(channel);
        Thread& chat = channelChat(channel);
        // Joining undoes an earlier hiding or dismissal of the same chat.
        chat.setHidden(false);
        chat.setDismissedAt(0);
    });
    session_.remember();
}

void Channels::showChannel(const ChannelInfo& channel, qint64 seq, bool slideIn) {
    const QString key = channelThread(channel).key();
    Q_EMIT channelOpenAsked(key, seq, slideIn);
}

QCoro::Task<void> Channels::afterChannelInfo(QString key, std::optional<ChannelPageResult> result) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    // The ID is needed to forget the channel even when its chat is already gone, so it is then cut
    // from the key: "u:42" gives "42". A key with another prefix gives an empty ID.
    const QString id = chat ? chat->id() : (key.startsWith(QLatin1String("u:")) ? key.mid(2) : QString());
    // An empty result equals none of the enum values, so a page closed without one skips both
    // branches and only waits for a sync.
    if (result == ChannelPageResult::left || result == ChannelPageResult::dismissed) {
        channels_.bumpGen();
        session_.setState([&] { forgetChannel(id); });
        session_.remember();
        session_.toast(result == ChannelPageResult::dismissed ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
        co_return;
    }
    // Passed as a copy, because adoptChannel changes the very collection c points into.
    if (result == ChannelPageResult::joined)
        if (const ChannelInfo* c = channels_.channels().find(id)) adoptChannel(ChannelInfo(*c));
    if (!self) co_return;
    co_await syncChannelsWait();
}

// ---- joining, muting, leaving

// Leaves (or, as its owner, deletes) the channel of a chat once the person said so.
QCoro::Task<void> Channels::quitChannel(QString key) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    const QString id = chat->id();
    const ChannelInfo* held = channels_.channels().find(id);
    // With no joined channel there is nothing to leave on the server, so only what is kept here
    // goes.
    if (!held) {
        session_.setState([&] { forgetChannel(id); });
        co_return;
    }
    // Read before the request, since held may no longer be valid after it; the value picks both
    // the server call and the closing toast.
    const bool owner = held->mine();
    channels_.bumpGen();
    ChannelApi api(session_.session());
    try {
        if (owner) co_await api.dismiss(id);
        else co_await api.leave(id);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    session_.setState([&] { forgetChannel(id); });
    session_.remember();
    session_.toast(owner ? L(QStringLiteral("频道已删除")) : L(QStringLiteral("已退订")));
}


// Works only on a previewed channel; for any other chat it ends quietly. The sync is awaited last,
// so neither the adopted channel nor the toast has to wait for it.
QCoro::Task<void> Channels::joinPreview(QString key) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !channels_.previews().contains(chat->id())) co_return;
    const QString id = chat->id();
    ChannelApi api(session_.session());
    try {
        const ChannelInfo joined = co_await api.join(id);
        if (!self || !session_.mounted()) co_return;
        adoptChannel(joined);
        session_.toast(L(QStringLiteral("已加入频道")));
        co_await syncChannelsWait();
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    }
}

// The wanted value is fixed before the request, so the server is asked for exactly what is stored
// here later. For a subscription the server goes first, and a refusal leaves the local mute as it
// was.
QCoro::Task<void> Channels::toggleChannelMute(QString key) {
    QPointer<ChatCore> self(&session_);
    Thread* chat = ModelEdit::model(session_).thread(key);
    if (!chat || !session_.isChannelThread(*chat)) co_return;
    const bool muted = !chat->muted();
    const QString id = chat->id();
    if (isSub(channels_.channels().find(id))) {
        ChannelApi api(session_.session());
        try {
            co_await api.mute(id, muted);
        } catch (const ChatApiException& e) {
            ChatCore::toastFailure(self, e);
            co_return;
        }
        if (!self || !session_.mounted()) co_return;
        session_.setState([&] {
            // Looked up again by key, since the pointer from before the request may be stale. The
            // channel's record takes the same value, because channelThread brings a chat's mute in
            // line with its channel.
            if (Thread* t = ModelEdit::model(session_).thread(key)) t->setMuted(muted);
            if (const ChannelInfo* c = channels_.channels().find(id)) channels_.keep(c->copyWith(muted));
        });
    } else {
        // An owned or previewed channel's mute is this device's own.
        session_.setState([&] { chat->setMuted(muted); });
    }
    session_.remember();
    session_.toast(muted ? L(QStringLiteral("已开启免打扰")) : L(QStringLiteral("已关闭免打扰")));
}

// ---- cards, quotes, creating and sharing


QCoro::Task<void> Channels::acceptChannelTicket(QPointer<ChatCore> self, Session session, QString ticket) {
    // Being static and holding its own Session, this can run to its end after the core is gone;
    // self is tested before adopting. Nothing is caught here, so a refused ticket reaches the
    // caller as an exception.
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



QList<ChannelInfo> Channels::myChannels() const {
    QList<ChannelInfo> out;
    for (const QString& id : channels_.channels().ids()) out << *channels_.channels().find(id);
    // The stable sort keeps the order of ids() within both groups: A (subscribed), B (mine), C
    // (subscribed), D (mine) becomes B, D, A, C.
    std::stable_sort(out.begin(), out.end(), [](const ChannelInfo& a, const ChannelInfo& b) { return a.mine() && !b.mine(); });
    return out;
}


QCoro::Task<bool> Channels::sendChannelCard(ChannelInfo channel, Thread to) {
    QPointer<ChatCore> self(&session_);
    try {
        QString ticket;
        // A private channel cannot be opened by its ID alone, so the card carries a ticket, asked
        // for with the key of the chat it goes to. A public channel's card goes with an empty
        // ticket.
        if (!channel.isPublic) {
            InviteApi invites(session_.session());
            const QString kind = QStringLiteral("channel");
            const QString where = threadKeyOf(to.id(), to.isGroup());
            ticket = co_await invites.ticket(channel.id, kind, where);
            if (!self || !session_.mounted()) co_return false;
        }
        const ChannelCard card = ChannelCard::of(channel, ticket);
        SendTextOptions o = ServiceMessages::addressed(to);
        o.card = card.toCard();
        const QString body = card.fallback();
        const TextMessage sent = co_await session_.gateway().sendText(body, o);
        if (!self || !session_.mounted()) co_return false;
        // The card enters the chat only after the gateway has returned the sent message, so a
        // failed send leaves no trace there.
        session_.setState([&] { session_.forwardSending().acceptForward(to, sent); });
        session_.remember();
        co_return true;
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    } catch (const GatewayException& e) {
        ChatCore::toastFailure(self, e);
    }
    co_return false;
}

} // namespace qz
