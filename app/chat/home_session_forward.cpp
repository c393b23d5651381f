// Forwarding (the quote a copy carries, one target picked for one or several messages), what may
// be forwarded or copied, and saving pictures and videos to disk.

#include "home_session.h"

#include "account/announce_api.h"
#include "base/l10n.h"
#include "chat/navigation.h"
#include "chat/side_pages.h"
#include "server/invite_api.h"

namespace qz {

// A card is locked when its copy would be of no use to the receiver: a group invite that does not
// parse or is not open, or a channel card that is not public or has no code. Everything else is
// free to forward.
bool HomeSession::lockedCard(const TextMessage& message) {
    // Tested before the service check below, because an invite travels as a service message itself
    // and would otherwise be passed over.
    if (isGroupInvite(message)) {
        const auto card = GroupCard::from(message.text());
        return !card || !card->open();
    }
    if (!message.isService() && !message.isMedia()) {
        if (const auto card = ChannelCard::from(message.card()))
            return !card->isPublic || card->code.isEmpty();
    }
    return false;
}

// Uses the same tests as lockedCard, so a locked card gives an empty string. An open card gives
// its readable form instead of the raw text it is stored as.
QString HomeSession::copyTextOf(const TextMessage& message) {
    if (isGroupInvite(message)) {
        const auto card = GroupCard::from(message.text());
        return card && card->open() ? card->copyText() : QString();
    }
    if (!message.isService() && !message.isMedia())
        if (const auto card = ChannelCard::from(message.card()))
            return card->isPublic && !card->code.isEmpty() ? card->fallback() : QString();
    return message.text();
}

// The result is never empty: without an open chat, an album ID or a matching picture or video, it
// holds just the given message. Otherwise it lists the album in chat order, the given message
// among them if it is a picture or video in that chat.
QList<TextMessage> HomeSession::albumSiblings(const TextMessage& message) {
    const Thread* chat = active();
    if (!chat || message.mediaAlbumID().isEmpty()) return {message};
    QList<TextMessage> out;
    for (const TextMessage& m : chat->messages)
        if (m.mediaAlbumID() == message.mediaAlbumID() && (m.mediaKind() == u"image" || m.mediaKind() == u"video")) out << m;
    return out.isEmpty() ? QList<TextMessage>{message} : out;
}

namespace {
// The URL is part of the test, so a picture still uploading does not count as something to save.
bool saveable(const TextMessage& m) {
    return (m.mediaKind() == u"image" || m.mediaKind() == u"video") && !m.mediaURL().isEmpty();
}

// Media still on its way up has no URL yet: a copy of it would reach the target as a file
// nobody can open.
bool stillUploading(const TextMessage& m) { return m.isMedia() && m.mediaURL().isEmpty(); }
} // namespace

// Only saveable items decide the label. One video with a URL next to a picture still uploading
// counts as one item and gets the video label; with nothing saveable the picture label is the
// fallback.
QString HomeSession::saveAlbumLabel(const QList<TextMessage>& messages) {
    QList<TextMessage> kept;
    for (const TextMessage& m : messages)
        if (saveable(m)) kept << m;
    if (kept.size() > 1) return L(QStringLiteral("保存合集"));
    return !kept.isEmpty() && kept.first().mediaKind() == u"video" ? L(QStringLiteral("保存视频")) : L(QStringLiteral("保存图片"));
}

// Saves one item after another and reports once at the end, so a large album does not raise a
// message for each item.
QCoro::Task<void> HomeSession::saveAlbum(QList<TextMessage> messages) {
    QPointer<HomeSession> self(this);
    messages.removeIf([](const TextMessage& m) { return !saveable(m); });
    if (messages.isEmpty()) {
        toast(L(QStringLiteral("还不能保存")));
        co_return;
    }
    int saved = 0;
    bool cancelled = false;
    std::optional<QString> lastError;
    for (const TextMessage& m : messages) {
        // Checked on every pass, since the view may go away while the previous item is being
        // saved.
        if (!view_) co_return;
        auto asked = view_->saveMedia(m.mediaURL(), m.mediaKind(), m.mediaName());
        const std::optional<QString> result = co_await std::move(asked);
        if (!self) co_return;
        // The result has three meanings: no value is success, an empty string means the user
        // cancelled, and other text is the error to show.
        if (!result) {
            ++saved;
        } else if (result->isEmpty()) {
            // Cancelling stops the remaining items too, while those already saved are still
            // counted and reported.
            cancelled = true;
            break;
        } else {
            // An error does not stop the run. Of several errors the last one is kept, and it is
            // shown only if nothing was saved: with three items and one failure the user reads
            // that 2 were saved.
            lastError = *result;
        }
    }
    if (!mounted()) co_return;
    if (saved == 1) toast(L(QStringLiteral("已保存")));
    else if (saved > 1) toast(L(QStringLiteral("已保存 %s 个"), saved));
    else if (!cancelled) toast(lastError.value_or(L(QStringLiteral("保存失败"))));
}

// Offers every friend and group, also those without a chat yet, with the most recently active
// first.
QList<Thread> HomeSession::forwardTargets() {
    QList<Thread> out;
    const auto activityOf = [&](const QString& key) {
        const Thread* chat = model_.threads.find(key);
        // Zero stands for "no chat yet" and puts the target behind those with activity.
        return chat ? activity(*chat) : qint64(0);
    };
    for (const Person& p : friends) {
        Thread t(p.userID, false, p.title());
        t.face = p.faceURL;
        t.lastAt = activityOf(key(p.userID, false));
        out << t;
    }
    for (const GroupRoom& g : groups) {
        Thread t(g.groupID, true, g.title());
        t.face = g.faceURL;
        t.color = g.colorIndex;
        t.lastAt = activityOf(key(g.groupID, true));
        out << t;
    }
    // The stable sort keeps equal entries in the order they were added, friends before groups.
    // Friend A at 0, friend B at 0 and group G at 500 come out as G, A, B.
    std::stable_sort(out.begin(), out.end(), [](const Thread& x, const Thread& y) { return x.lastAt > y.lastAt; });
    return out;
}

// Returns no value when the list is empty, the view is gone or the user picks nothing, so callers
// need a single test. A list passed in replaces the default one even when it is empty; an empty
// title or action gets the forwarding wording.
QCoro::Task<std::optional<Thread>> HomeSession::pickForwardTarget(QString preview, std::optional<QList<Thread>> targets, QString title,
                                                                  QString note, QString action) {
    const QList<Thread> list = targets ? *targets : forwardTargets();
    if (list.isEmpty()) {
        toast(L(QStringLiteral("还没有可以转发的好友或群")));
        co_return std::nullopt;
    }
    if (!view_) co_return std::nullopt;
    ForwardAsk ask;
    ask.preview = preview;
    ask.targets = list;
    ask.title = title.isEmpty() ? L(QStringLiteral("转发到")) : title;
    ask.note = note;
    ask.action = action.isEmpty() ? L(QStringLiteral("转发")) : action;
    auto shown = view_->pickForwardTarget(std::move(ask));
    const std::optional<Thread> chosen = co_await std::move(shown);
    co_return chosen;
}

// Brings the user to the target chat after sending: back to the first page, then the thread is
// created or refreshed, then opened.
void HomeSession::revealForwarded(const Thread& target) {
    if (!mounted()) return;
    // Popping to the first page closes the info pages pushed over the home screen: the result
    // each hands back then is stale, not the user's choice.
    if (view_) {
        // The flag has to be set before toRoot, so that it is already there when the closing pages
        // hand back their results.
        if (sidePages().infoRoutes() > 0) sidePages().revealed = true;
        view_->toRoot();
    }
    setState([&] {
        Thread* chat = model_.threads.find(target.key());
        // A friend or group can be a target without ever having had a chat, so the thread may have
        // to be created first.
        if (!chat) chat = &model_.threads.put(Thread(target.id, target.isGroup, target.title));
        chat->title = target.title;
        chat->face = target.face;
        chat->color = target.color;
    });
    if (const Thread* chat = model_.threads.find(target.key())) nav().openThread(*chat);
}

// Sends one copy and returns it; the callers put it into the target chat. It catches nothing, so a
// gateway error reaches them and they decide what to keep. Invites and cards go out unchanged,
// while other text and media carry a quote that names the source.
QCoro::Task<TextMessage> HomeSession::sendForwarded(Thread target, TextMessage message, std::optional<ChannelInfo> channel) {
    SendTextOptions o = addressed(target);
    if (isGroupInvite(message)) {
        // The kind must go along with the text, or the copy would arrive as plain text instead of
        // an invite.
        o.serviceKind = QStringLiteral("group_invite");
        const QString text = message.text();
        const TextMessage sent = co_await gateway_->sendText(text, o);
        co_return sent;
    }
    QString quoteName;
    QString quoteText;
    QString quoteID;
    // The quote ID is built from the channel and the seq, so a post without a seq cannot link back
    // and falls through to the cases below. A post with a card goes on to the card case and gets
    // no quote.
    if (channel && message.seq() > 0 && message.card().isEmpty()) {
        quoteName = L(QStringLiteral("转发自 %s"), channel->title());
        quoteText = L(QStringLiteral("查看频道"));
        quoteID = channelQuoteID(channel->id, message.seq());
    } else if (!message.card().isEmpty()) {
        o.card = message.card();
        const QString text = message.text();
        const TextMessage sent = co_await gateway_->sendText(text, o);
        co_return sent;
    } else if (isAnnounceID(message.sendID()) || isAnnounceQuote(message.clientMsgID())) {
        // The announcement's own client ID serves as quote ID, which is what isAnnounceQuote looks
        // at when the message is forwarded again.
        quoteName = L(QStringLiteral("转发自 %s"), L(QStringLiteral("官方公告")));
        quoteText = L(QStringLiteral("查看详情"));
        quoteID = message.clientMsgID();
    } else {
        // Only the sender's name is given; the quote text and ID stay empty, so the copy has
        // nothing to link back to.
        quoteName = L(QStringLiteral("转发自 %s"), publicName(message.sendID(), message.senderName()));
    }
    // The copy points at the media already uploaded and sends no file again, so the URL must not
    // be empty. The callers refuse messages still uploading for this reason.
    if (message.isMedia()) {
        SendMediaArgs a;
        a.caption = message.text();
        a.groupID = o.groupID;
        a.recvUserID = o.recvUserID;
        a.mediaKind = message.mediaKind();
        a.url = message.mediaURL();
        a.fileName = message.mediaName();
        a.size = message.mediaSize();
        a.seconds = message.mediaSeconds();
        a.width = message.mediaWidth();
        a.height = message.mediaHeight();
        a.quoteMsgID = quoteID;
        a.quoteName = quoteName;
        a.quoteText = quoteText;
        const TextMessage sent = co_await gateway_->sendMedia(a);
        co_return sent;
    }
    o.quoteName = quoteName;
    o.quoteText = quoteText;
    o.quoteMsgID = quoteID;
    const QString text = message.text();
    const TextMessage sent = co_await gateway_->sendText(text, o);
    co_return sent;
}

// Works on the chat that is open now, not on the chat the message came from, so it has to be asked
// while the source channel is still active.
std::optional<ChannelInfo> HomeSession::channelSourceOf(const TextMessage& message) const {
    const Thread* chat = model_.activeKey ? model_.threads.find(*model_.activeKey) : nullptr;
    if (!chat || !isChannelThread(*chat) || !channelActions.source) return std::nullopt;
    return channelActions.source(message);
}

QCoro::Task<void> HomeSession::forward(TextMessage message) {
    QPointer<HomeSession> self(this);
    if (lockedCard(message)) {
        toast(L(QStringLiteral("私有邀请卡片不能转发")));
        co_return;
    }
    if (stillUploading(message)) {
        toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    // Read before the picker is shown, because another chat may be open by the time the user has
    // chosen.
    const std::optional<ChannelInfo> channel = channelSourceOf(message);
    // The owner may always forward; anyone else needs the channel's permission.
    if (channel && channel->role != u"owner" && !channel->forward) {
        toast(L(QStringLiteral("博主不允许转发这个频道的内容")));
        co_return;
    }
    const QString preview = quoteLabel ? quoteLabel(message) : message.mediaLabel();
    auto picking = pickForwardTarget(preview);
    const std::optional<Thread> target = co_await std::move(picking);
    if (!self || !mounted() || !target) co_return;
    try {
        auto sending = sendForwarded(*target, message, channel);
        const TextMessage sent = co_await std::move(sending);
        if (!self || !mounted()) co_return;
        setState([&] {
            // The sent copy is put into the target chat first, so it is already there when
            // revealForwarded opens that chat. If sending throws, none of this runs and the reply
            // and the selection stay as they were.
            acceptForward(*target, sent);
            replyTo.reset();
            nav().picked.clear();
        });
        revealForwarded(*target);
        toast(L(QStringLiteral("已转发到 %s"), target->title));
        remember();
    } catch (const GatewayException& e) {
        if (self && mounted()) toast(e.message());
    }
}

// Sends several messages to one target. The checks come before the picker, so a refused run has
// sent nothing.
QCoro::Task<void> HomeSession::forwardMany(QList<TextMessage> messages) {
    QPointer<HomeSession> self(this);
    if (messages.isEmpty()) co_return;
    // The first message that yields a channel decides for the whole list, and messages without one
    // are passed over until then.
    for (const TextMessage& m : messages) {
        const std::optional<ChannelInfo> channel = channelSourceOf(m);
        if (!channel) continue;
        if (channel->role != u"owner" && !channel->forward) {
            toast(L(QStringLiteral("博主不允许转发这个频道的内容")));
            co_return;
        }
        break;
    }
    if (std::any_of(messages.cbegin(), messages.cend(), stillUploading)) {
        toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    // A single message takes the normal way, with its own preview, checks and error handling.
    if (messages.size() == 1) {
        const TextMessage only = messages.first();
        co_await forward(only);
        if (self && mounted()) setState([&] { nav().picked.clear(); });
        co_return;
    }
    const QString preview = countL(messages.size(), QStringLiteral("1 条消息"), QStringLiteral("%s 条消息"));
    auto picking = pickForwardTarget(preview);
    const std::optional<Thread> target = co_await std::move(picking);
    if (!self || !mounted() || !target) co_return;
    try {
        // Each send is awaited before the next starts, which keeps the copies in the order of the
        // list. Each copy is accepted at once, so with five messages and an error on the third,
        // the first two are already in the target chat.
        for (const TextMessage& m : messages) {
            const std::optional<ChannelInfo> channel = channelSourceOf(m);
            auto sending = sendForwarded(*target, m, channel);
            const TextMessage sent = co_await std::move(sending);
            if (!self || !mounted()) co_return;
            setState([&] { acceptForward(*target, sent); });
        }
    } catch (const GatewayException& e) {
        // The copies already sent stay; the rest and the selection wait for another try.
        if (self && mounted()) {
            toast(e.message());
            // Saves the copies accepted before the error, since the normal save at the end is not
            // reached.
            remember();
        }
        co_return;
    }
    setState([&] { nav().picked.clear(); });
    // Only after the last copy went out, so an error leaves the user in the source chat with the
    // selection still in view.
    revealForwarded(*target);
    toast(L(QStringLiteral("已转发到 %s"), target->title));
    remember();
}

} // namespace qz
