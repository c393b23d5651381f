// Forwarding (the quote a copy carries, one target picked for one or several messages) and what
// may be forwarded or copied.

#include "front/composer.h"
#include "front/forwarding.h"

#include "base/l10n.h"
#include "chat/channels.h"
#include "chat/forward_sending.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "front/home_view.h"
#include "front/message_actions.h"
#include "front/navigation.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "front/side_pages.h"
#include "chat/text_sending.h"
#include "server/invite_api.h"

namespace qz {

// Sends copies of messages to one chosen chat. Both routes, for one message and for several, test
// what may leave the source chat before they open the picker, then send through the forwarding
// domain, accept each sent copy inside setState, and finally open the target and save. Every wait
// can outlive the session or its view, so both are checked again on resuming. The static helpers
// answer from the message alone and need no session.
Forwarding::Forwarding(HomeCore& session) : session_(session) {}

// An invite that cannot be parsed counts as locked, just like one that is not open. A channel card
// is free only when the channel is public and has a code. Text that holds no card is not locked.
// Replying uses this test as well.
bool Forwarding::lockedCard(const TextMessage& message) {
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

// Follows the same conditions as lockedCard: a locked card yields an empty string, an open one its
// own copy text, and any other message its plain text. The two have to change together, or a card
// refused for forwarding could still be copied.
QString Forwarding::copyTextOf(const TextMessage& message) {
    if (isGroupInvite(message)) {
        const auto card = GroupCard::from(message.text());
        return card && card->open() ? card->copyText() : QString();
    }
    if (!message.isService() && !message.isMedia())
        if (const auto card = ChannelCard::from(message.card()))
            return card->isPublic && !card->code.isEmpty() ? card->fallback() : QString();
    return message.text();
}

namespace {
// Media still on its way up has no URL yet: a copy of it would reach the target as a file
// nobody can open.
bool stillUploading(const TextMessage& m) { return m.isMedia() && m.mediaURL().isEmpty(); }
} // namespace

QList<Thread> Forwarding::forwardTargets() {
    QList<Thread> out;
    // A friend or group without a chat in the model gets activity 0 and is still offered.
    const auto activityOf = [&](const QString& key) {
        const Thread* chat = session_.model().thread(key);
        return chat ? session_.activity(*chat) : qint64(0);
    };
    for (const Person& p : session_.people().friends()) {
        // Targets are built from the friend and group lists, not from the chat list, so someone
        // never written to can be picked.
        Thread t(p.userID, false, p.title());
        t.setFace(p.faceURL);
        t.setLastAt(activityOf(HomeCore::key(p.userID, false)));
        out << t;
    }
    for (const GroupRoom& g : session_.groups().groups()) {
        Thread t(g.groupID, true, g.title());
        t.setFace(g.faceURL);
        t.setColor(g.colorIndex);
        t.setLastAt(activityOf(HomeCore::key(g.groupID, true)));
        out << t;
    }
    // The latest activity comes first: 50, 0 and 80 become 80, 50, 0. Stable sorting keeps equal
    // entries in the order they were added, so friends stay ahead of groups with the same
    // activity.
    std::stable_sort(out.begin(), out.end(), [](const Thread& x, const Thread& y) { return x.lastAt() > y.lastAt(); });
    return out;
}

QCoro::Task<std::optional<Thread>> Forwarding::pickForwardTarget(QString preview, std::optional<QList<Thread>> targets, QString title,
                                                                  QString note, QString action) {
    // Only an absent list is replaced by the default targets. A list that is given but empty stays
    // empty and ends in the toast.
    const QList<Thread> list = targets ? *targets : forwardTargets();
    if (list.isEmpty()) {
        session_.toast(L(QStringLiteral("还没有可以转发的好友或群")));
        co_return std::nullopt;
    }
    // Without a view the answer is nullopt, which callers treat like a picker closed without a
    // choice.
    if (!session_.view()) co_return std::nullopt;
    ForwardAsk ask;
    ask.preview = preview;
    ask.targets = list;
    ask.title = title.isEmpty() ? L(QStringLiteral("转发到")) : title;
    ask.note = note;
    ask.action = action.isEmpty() ? L(QStringLiteral("转发")) : action;
    auto shown = session_.view()->pickForwardTarget(std::move(ask));
    const std::optional<Thread> chosen = co_await std::move(shown);
    co_return chosen;
}

void Forwarding::revealForwarded(const Thread& target) {
    if (!session_.mounted()) return;
    // Popping to the first page closes the info pages pushed over the home screen.
    if (session_.view()) {
        // The side pages are told before toRoot() pops anything.
        session_.sidePages().forwardPopsInfo();
        session_.view()->toRoot();
    }
    session_.setState([&] { session_.forwardSending().keepTarget(target); });
    // Looked up by key after keepTarget, so the model's own thread is opened and not the picker's
    // copy; if there is none, no chat opens.
    if (const Thread* chat = session_.model().thread(target.key())) session_.nav().openThread(*chat);
}

// Gives a source only while the open chat is a channel. It returns a copy because callers hold it
// across the picker and the send, during which the channel's record may change.
std::optional<ChannelInfo> Forwarding::channelSourceOf(const TextMessage& message) const {
    const Thread* chat = session_.model().activeKey() ? session_.model().thread(*session_.model().activeKey()) : nullptr;
    if (!chat || !session_.isChannelThread(*chat)) return std::nullopt;
    const ChannelInfo* source = session_.channels().channelSource(message);
    return source ? std::optional<ChannelInfo>(*source) : std::nullopt;
}

QCoro::Task<void> Forwarding::forward(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    if (lockedCard(message)) {
        session_.toast(L(QStringLiteral("私有邀请卡片不能转发")));
        co_return;
    }
    if (stillUploading(message)) {
        session_.toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    const std::optional<ChannelInfo> channel = channelSourceOf(message);
    // The owner may forward regardless of the setting; anyone else needs the channel's forward
    // flag. A message without a channel source is not restricted here.
    if (channel && channel->role != u"owner" && !channel->forward) {
        session_.toast(L(QStringLiteral("博主不允许转发这个频道的内容")));
        co_return;
    }
    const QString preview = session_.sending().quoteLabel(message);
    auto picking = pickForwardTarget(preview);
    const std::optional<Thread> target = co_await std::move(picking);
    // Closing the picker without a choice ends here, with the reply and the picked messages
    // untouched.
    if (!self || !session_.mounted() || !target) co_return;
    try {
        auto sending = session_.forwardSending().sendForwarded(*target, message, channel);
        const TextMessage sent = co_await std::move(sending);
        if (!self || !session_.mounted()) co_return;
        // The copy is accepted before revealForwarded opens the target, so the chat can show it at
        // once. On a failed send this block is skipped, which keeps the reply and the picks.
        session_.setState([&] {
            session_.forwardSending().acceptForward(*target, sent);
            session_.composer().dropReply();
            session_.composer().clearPicked();
        });
        revealForwarded(*target);
        session_.toast(L(QStringLiteral("已转发到 %s"), target->title()));
        session_.remember();
    } catch (const GatewayException& e) {
        if (self && session_.mounted()) session_.toast(e.message());
    }
}

QCoro::Task<void> Forwarding::forwardMany(QList<TextMessage> messages) {
    QPointer<HomeCore> self(&session_);
    if (messages.isEmpty()) co_return;
    // The first message with a channel source decides for the whole selection: if the first two
    // have none and the third does, the third's channel is tested and the loop stops.
    for (const TextMessage& m : messages) {
        const std::optional<ChannelInfo> channel = channelSourceOf(m);
        if (!channel) continue;
        if (channel->role != u"owner" && !channel->forward) {
            session_.toast(L(QStringLiteral("博主不允许转发这个频道的内容")));
            co_return;
        }
        break;
    }
    // One unfinished upload holds back the whole selection, before a target is asked for.
    if (std::any_of(messages.cbegin(), messages.cend(), stillUploading)) {
        session_.toast(L(QStringLiteral("还在上传")));
        co_return;
    }
    // A single message takes the route of forward(), so it gets the locked card test and a preview
    // quoting its text instead of a count.
    if (messages.size() == 1) {
        const TextMessage only = messages.first();
        co_await forward(only);
        if (self && session_.mounted()) session_.composer().clearPicked();
        co_return;
    }
    const QString preview = countL(messages.size(), QStringLiteral("1 条消息"), QStringLiteral("%s 条消息"));
    auto picking = pickForwardTarget(preview);
    const std::optional<Thread> target = co_await std::move(picking);
    if (!self || !session_.mounted() || !target) co_return;
    try {
        // Strictly one after another, which keeps the copies in list order. Each is accepted
        // before the next is sent, so if the third of five fails, two are already in the target.
        for (const TextMessage& m : messages) {
            const std::optional<ChannelInfo> channel = channelSourceOf(m);
            auto sending = session_.forwardSending().sendForwarded(*target, m, channel);
            const TextMessage sent = co_await std::move(sending);
            if (!self || !session_.mounted()) co_return;
            session_.setState([&] { session_.forwardSending().acceptForward(*target, sent); });
        }
    } catch (const GatewayException& e) {
        // The copies already sent stay; the rest and the selection wait for another try.
        if (self && session_.mounted()) {
            session_.toast(e.message());
            // Saves the copies accepted before the failure.
            session_.remember();
        }
        co_return;
    }
    // Reached only when every copy went out.
    session_.composer().clearPicked();
    revealForwarded(*target);
    session_.toast(L(QStringLiteral("已转发到 %s"), target->title()));
    session_.remember();
}

} // namespace qz
