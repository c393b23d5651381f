// What a channel chat shows and offers in the open chat: its header (kind and subscribers, mute
// or join), reading only for subscribers, the pin bar, chips, view counts and edit marks, the
// post and header menus, and the taps on channel cards and quoted posts in any chat.

#include "open_chat.h"

#include <QPointer>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "front/channel_pages.h"
#include "chat/channels.h"
#include "chat/chat_pins.h"
#include "front/conversation_bindings.h"
#include "front/home_core.h"
#include "conversation/timeline.h"
#include "home_menus.h"
#include "home_menus_chat.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "kit/kx_style_menu.h"

namespace qz {

namespace {

QCoro::Task<void> headerMenu(QPointer<QWidget> context, QPointer<HomeCore> s, QString key, QRect global) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().thread(key);
    if (!chat) co_return;
    const QList<KxMenuAction> rows = menuActions(s->channelPages().channelHeaderMenu(*chat), [s, key](const QString& id) {
        if (s) s->channelPages().runChannelHeaderEntry(key, id);
    });
    const QRect anchor(context->window()->mapFromGlobal(global.topLeft()), global.size());
    co_await showAnchoredMenu(context, anchor, rows);
}

QCoro::Task<void> postMenu(QPointer<QWidget> context, QPointer<HomeCore> s, QString key, TextMessage post, MessagePeek peek) {
    if (!context || !s) co_return;
    const Thread* chat = s->model().thread(key);
    if (!chat) co_return;
    const ChannelPostMenu menu = s->channelPages().channelPostMenu(*chat, post);
    QPointer<QWidget> header;
    if (menu.reactions)
        header = quickReactionRow([s, key, post](const QString& emoji) {
            if (s) detachTask(s->channels().reactChannel(key, post, emoji));
        });
    const QList<KxMenuAction> rows = menuActions(menu.entries, [s, key, post](const QString& id) {
        if (s) s->channelPages().runChannelPostEntry(key, post, id);
    });
    co_await showMessageMenu(context, rows, std::move(peek), header);
}

} // namespace

void OpenChat::channelInputs(const Thread& chat, ConversationInputs& in) {
    HomeCore* s = session_;
    const ChannelInfo* c = s->channels().channelOf(chat);
    if (!c) return;
    const QString key = chat.key();
    in.title = c->title();
    in.readOnly = !c->mine();
    in.channelId = c->id;
    in.muted = chat.muted();
    if (c->role == QLatin1String("sub")) in.onHeaderAction = [s, key] { detachTask(s->channels().toggleChannelMute(key)); };
    if (!c->joined()) in.onJoinPreview = [s, key] { detachTask(s->channels().joinPreview(key)); };
    in.pins = s->channels().channelPins(chat);
    in.canModerate = c->mine();
    // The owner takes the channel's pin down from the bar.
    if (c->mine()) in.onUnpin = [s](const GroupPin& pin) { detachTask(s->pins().unpin(pin)); };
    in.reactionsAllowed = c->react;
    in.notFriend = false;
    in.blocked = false;
    if (!c->mine()) in.onFiles = nullptr;
    in.onReply = nullptr;
    QPointer<QWidget> self(this);
    in.onChatMenu = [self, s, key](const QRect& global) {
        detachTask(headerMenu(self, s, key, global));
    };
}

void OpenChat::channelTimeline(const Thread& chat, TimelineInputs& ti) {
    HomeCore* s = session_;
    ti.onOpenChannelQuote = [s](const QString& q) { detachTask(s->channels().openChannelQuote(q)); };
    ti.onOpenChannelCard = [s](const QString& card) { detachTask(s->channelPages().openChannelCard(card)); };
    ti.isJoinedChannel = [s](const QString& id) {
        const ChannelInfo* c = s->channels().channelState().channels().find(id);
        return c && c->joined();
    };
    const ChannelInfo* c = s->channels().channelOf(chat);
    if (!c) return;
    const QString key = chat.key();
    const QString id = c->id;
    ti.chat.channelId = id;
    ti.chat.reactionsAllowed = c->react;
    QHash<QString, QList<ReactionChip>> chips;
    const auto mine = s->channels().channelChips(chat);
    for (auto it = mine.cbegin(); it != mine.cend(); ++it) {
        QList<ReactionChip>& row = chips[it.key()];
        for (const ChannelChip& chip : *it) row << ReactionChip{chip.emoji, {}, chip.mine, int(chip.count)};
    }
    ti.chat.channelChips = std::move(chips);
    ti.chat.channelEdited = s->channels().channelState().edits().value(id);
    ti.channelViews = s->channels().channelState().views().value(id);
    // Channels take no replies (the bindings give no reply callback); replyOff only turns off
    // the chips' taps, which stay live unless the chat's account is gone.
    ti.replyOff = s->bindings().replyOff(chat);
    ti.onPostSeen = [s, id](qint64 seq) { s->channels().sawChannelPost(id, seq); };
    ti.onReact = [s, key](const TextMessage& m, const QString& emoji) { detachTask(s->channels().reactChannel(key, m, emoji)); };
    QPointer<QWidget> self(this);
    ti.onMessageMenu = [self, s, key](const TextMessage& m, MessagePeek peek) {
        // A failed post keeps the ordinary menu (resend, delete); every other post gets the channel's.
        if (m.localStatus() == QLatin1String("failed")) detachTask(openMessageMenu(self, s, m, std::move(peek)));
        else detachTask(postMenu(self, s, key, m, std::move(peek)));
    };
}

} // namespace qz
