// Deleting messages and group notices: per message a revoke of my own, a delete for me, or (for
// others' messages, for everyone) a delete for me plus one "hide" note that every client applies.
// Reactions: a "react" message every client replays. Saving pictures and videos to disk.

#include "front/composer.h"
#include "front/channel_pages.h"
#include "front/message_actions.h"

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/channels.h"
#include "chat/chats.h"
#include "chat/group_rights.h"
#include "chat/groups.h"
#include "front/home_core.h"
#include "chat/home_history.h"
#include "front/home_view.h"
#include "front/navigation.h"
#include "chat/service_messages.h"
#include "chat/text_sending.h"
#include "clock.h"

namespace qz {

namespace {
// My reaction on a message after every reaction the chat keeps: its emoji, or "".
QString myReaction(const Thread& chat, const QString& target, const QString& me) {
    QString emoji;
    for (const TextMessage& m : chat.messages()) {
        if (m.sendID() != me || m.serviceKind() != u"react") continue;
        const auto p = reactPayload(m.text());
        if (!p || p->second != target || p->first.isEmpty()) continue;
        // Replays my reactions in chat order: the same emoji again cancels it, another one
        // replaces it. So 👍, 👍 ends at "", and 👍, ❤ ends at ❤.
        emoji = emoji == p->first ? QString() : p->first;
    }
    return emoji;
}
} // namespace

MessageActions::MessageActions(HomeCore& session) : session_(session) {}

QCoro::Task<std::optional<QString>> HomeView::saveMedia(QString url, QString kind, QString name) {
    // The qz:: is needed: a plain saveMedia here would find this member first and call itself
    // without end.
    const std::optional<QString> result = co_await qz::saveMedia(url, kind, name);
    co_return result;
}

bool MessageActions::countsForSender(const TextMessage& message) {
    if (message.serviceKind().isEmpty()) return true;
    // A service message counts only if it parses as a call signal that ended the call. Reactions,
    // hide notes and signals in mid-call do not make their sender a candidate for "delete all of
    // this person's messages".
    const auto signal = CallSignal::tryParse(message);
    return signal && signal->isTerminal();
}

QCoro::Task<bool> MessageActions::canClearGroup(QString groupID) {
    // The session can be destroyed while a coroutine is suspended. Each method here that goes on
    // after a co_await tests this pointer before it touches session_ again.
    QPointer<HomeCore> self(&session_);
    // Only an unknown right costs a load. If it is still unknown afterwards, the answer below is
    // false, so the caller falls back to the narrower rights.
    if (session_.groupRights().hideRight(groupID, session_.session().userID) == GroupRights::Right::unknown) {
        co_await session_.groupRights().loadPinRole(groupID);
        if (!self) co_return false;
    }
    co_return session_.groupRights().hideRight(groupID, session_.session().userID) == GroupRights::Right::allowed;
}

QList<TextMessage> MessageActions::pickedMessages() {
    QList<TextMessage> out;
    const Thread* chat = session_.active();
    if (!chat || session_.composer().picked().isEmpty()) return out;
    // Walking the chat instead of the picked ids gives chat order and drops ids the chat no longer
    // holds.
    for (const TextMessage& m : chat->messages())
        if (session_.composer().picked().contains(m.clientMsgID())) out << m;
    return out;
}

QCoro::Task<void> MessageActions::deleteMessages(QList<TextMessage> messages) {
    QPointer<HomeCore> self(&session_);
    const Thread* open = session_.active();
    if (!open || messages.isEmpty()) co_return;
    if (session_.isChannelThread(*open)) {
        const QString key = open->key();
        co_await session_.channelPages().deleteChannelPosts(key, messages);
        co_return;
    }
    // The run keeps to this chat: its key, conversation and members, whatever opens meanwhile.
    const QString key = open->key();
    // These values are taken before the first suspension of the run. `open` points into the model
    // and is not read after a co_await.
    const QString groupID = open->isGroup() ? open->id() : QString();
    const bool group = open->isGroup();
    // The chat with myself has no other side, so it gets no check box.
    const bool peerOption = !group && !session_.isSavedThread(*open);
    const QString conversation = session_.conversationOf(*open);
    const QString me = session_.session().userID;
    bool manager = false;
    if (group) {
        manager = co_await canClearGroup(groupID);
        if (!self || !session_.mounted()) co_return;
    }

    // Without the clear right the run shrinks to my own messages: of three picked with one mine,
    // one goes on. The dialog then offers no check box, and the loop below revokes what is left.
    if (group && !manager) {
        messages.removeIf([&](const TextMessage& m) { return m.sendID() != me; });
        if (messages.isEmpty()) {
            session_.toast(L(QStringLiteral("只能删除自己的消息")));
            co_return;
        }
    }
    // Each sender once, for the second check box. Picking nothing but uncounted service messages
    // leaves this empty, and that box is not offered.
    QStringList senders;
    for (const TextMessage& m : messages)
        if (countsForSender(m) && !senders.contains(m.sendID())) senders << m.sendID();

    const QString question =
        messages.size() == 1 ? L(QStringLiteral("是否删除这条消息？")) : L(QStringLiteral("是否删除所选消息？"));
    std::optional<QString> first;
    if (peerOption) first = L(QStringLiteral("同时删除对方的消息"));
    else if (manager) first = L(QStringLiteral("为所有人删除"));
    std::optional<QString> second;
    if (manager && !senders.isEmpty())
        second = senders.size() == 1 ? L(QStringLiteral("同时删除此人在本群的全部消息"))
                                     : L(QStringLiteral("同时删除这些人在本群的全部消息"));
    auto asked = session_.view()->askDeleteMessages(question, first, second);
    const std::optional<HomeView::DeleteChoice> choice = co_await std::move(asked);
    if (!self || !session_.mounted() || !choice) co_return;
    // A tick counts only if its box was offered, whatever the dialog returned.
    const bool forEveryone = first && choice->forEveryone;
    const bool wholeSenders = second && choice->wholeSenders;

    QList<TextMessage> work;
    // The thread is looked up again by key because the dialog was open in between. If it is gone,
    // the work list stays empty and nothing is deleted.
    if (wholeSenders) {
        if (const Thread* chat = session_.model().thread(key))
            for (const TextMessage& m : chat->messages())
                if (countsForSender(m) && senders.contains(m.sendID())) work << m;
    } else {
        work = messages;
    }

    // Only messages the loop below can remove are animated. One with no seq that has not failed is
    // still being sent and stays in the chat.
    QStringList dusted;
    for (const TextMessage& m : work)
        if (m.seq() > 0 || m.localStatus() == u"failed") dusted << m.clientMsgID();
    // The animation needs its rows on screen, so it is skipped once another chat is active, and it
    // is awaited before any message is dropped.
    if (!dusted.isEmpty() && session_.model().activeKey() == key) {
        auto played = session_.dust().play(dusted);
        co_await std::move(played);
        if (!self || !session_.mounted()) co_return;
    }

    QStringList noteIds;
    QList<qint64> noteSeqs;
    std::optional<QString> failure;
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    for (const TextMessage& asked : work) {
        // The chat's own copy: a seq may have come since the selection, and a message the chat no
        // longer holds (or never held) is not deleted by a seq under this conversation.
        const Thread* chat = session_.model().thread(key);
        if (!chat) break;
        const int at = ChatModel::indexOfId(*chat, asked.clientMsgID());
        if (at < 0) continue;
        const TextMessage m = chat->messages()[at];
        if (!session_.model().mayMerge(m, asked)) continue;
        const QString id = m.clientMsgID();
        // A failed message without a seq has nothing on the server to delete, so it is dropped
        // locally with no request.
        if (m.localStatus() == u"failed" && m.seq() < 1) {
            session_.setState([&] {
                session_.chats().dropMessage(key, id);
            });
            continue;
        }
        // The server calls address a message by its seq, so one without it is passed over. This
        // does not count as a failure and the run goes on.
        if (m.seq() <= 0) {
            session_.toast(L(QStringLiteral("有消息还在同步，稍后再删")));
            continue;
        }
        const bool mine = m.sendID() == me;
        try {
            if (mine && (forEveryone || (group && !manager))) {
                const qint64 seq = m.seq();
                co_await api->revokeMine(conversation, seq);
            } else {
                const QList<qint64> one{m.seq()};
                co_await api->deleteForMe(conversation, one);
            }
        } catch (const ChatApiException& e) {
            failure = e.message();
        }
        if (!self || !session_.mounted()) co_return;
        // The first server error ends the run. The message that caused it stays in the chat and
        // out of the note, since both steps come after this line; those before it remain deleted.
        if (failure) break;
        if (forEveryone && !mine) {
            // The two lists run in parallel: the id and seq at one index belong to the same
            // message.
            noteIds << id;
            noteSeqs << m.seq();
        }
        // The local copy goes only after the server accepted the deletion.
        session_.setState([&] {
            session_.chats().dropMessage(key, id);
            session_.composer().dropReplyTo(id);
        });
    }
    if (failure) session_.toast(*failure);

    // Even a run an error stopped tells the others about what it already removed.
    if (!noteIds.isEmpty()) {
        try {
            const QString body = ServiceMessages::hideBody(noteIds, noteSeqs);
            const QString kind = QStringLiteral("hide");
            // One note covers the whole run: five deleted messages, three of them from others,
            // give a single note with three ids.
            co_await session_.serviceMessages().writeService(key, kind, body);
        } catch (const GatewayException& e) {
            HomeCore::toastFailure(self, e);
            // A note that could not be written also counts as a failure, so the selection is not
            // cleared below.
            failure = e.message();
        }
        if (!self) co_return;
    }
    // What was deleted stays deleted after a restart, whether the run ended or was stopped.
    if (!failure && session_.mounted()) session_.composer().clearPicked();
    session_.remember();
}

QCoro::Task<void> MessageActions::deleteNotice(Thread thread, TextMessage notice) {
    QPointer<HomeCore> self(&session_);
    const QString key = thread.key();
    const QString conversation = session_.conversationOf(thread);
    const bool mine = session_.model().isMine(notice);
    const std::shared_ptr<SocialApi> api = session_.socialApi();
    // A notice without a seq skips both the server call and the hide note and is only dropped
    // locally.
    if (notice.seq() > 0) {
        try {
            if (mine) {
                const qint64 seq = notice.seq();
                co_await api->revokeMine(conversation, seq);
            } else {
                const QList<qint64> one{notice.seq()};
                co_await api->deleteForMe(conversation, one);
            }
        } catch (const ChatApiException& e) {
            HomeCore::toastFailure(self, e);
            // Leaving here keeps the notice in the chat, as the server still has it.
            co_return;
        }
        if (!self) co_return;
    }
    if (session_.mounted()) {
        session_.setState([&] {
            session_.chats().dropMessage(key, notice.clientMsgID());
        });
    }
    // My own notice was revoked above, so only someone else's needs the note that hides it for the
    // other members.
    if (notice.seq() > 0 && !mine && session_.mounted()) {
        try {
            const QStringList ids{notice.clientMsgID()};
            const QList<qint64> seqs{notice.seq()};
            const QString body = ServiceMessages::hideBody(ids, seqs);
            const QString kind = QStringLiteral("hide");
            co_await session_.serviceMessages().writeService(key, kind, body);
        } catch (const GatewayException& e) {
            HomeCore::toastFailure(self, e);
        }
        if (!self) co_return;
    }
    session_.remember();
}

bool MessageActions::reactionsOpen(const QString& groupID) const {
    if (groupID.isEmpty()) return true;
    const GroupRoom* room = session_.groups().groupOf(groupID);
    // A group that is not known counts as open; only a known group with reactions switched off
    // refuses.
    return !room || room->allowReactions;
}

QCoro::Task<void> MessageActions::toggleReaction(TextMessage message, QString emoji) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat || message.clientMsgID().isEmpty() || emoji.isEmpty()) co_return;
    if (session_.isChannelThread(*chat)) {
        const QString key = chat->key();
        co_await session_.channels().reactChannel(key, message, emoji);
        co_return;
    }
    if (!reactionsOpen(chat->isGroup() ? chat->id() : QString())) {
        session_.toast(L(QStringLiteral("群主关闭了消息表情")));
        co_return;
    }
    const QString key = chat->key();
    const QString target = message.clientMsgID();
    // Worked out before the write, while `chat` is still valid and the history lacks the new
    // message. With 👍 current, tapping 👍 gives false and tapping ❤ gives true.
    const bool adding = myReaction(*chat, target, session_.session().userID) != emoji;
    try {
        const QString kind = QStringLiteral("react");
        // Adding and taking back write the same body. The replay in myReaction turns a repeat into
        // a removal.
        const QString body = ServiceMessages::reactBody(target, emoji);
        co_await session_.serviceMessages().writeService(key, kind, body);
    } catch (const GatewayException& e) {
        HomeCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted() || !adding) co_return;
    session_.setState([&] {
        // Only an added reaction is noted, under target and emoji joined by a bar, such as "m1|👍".
        session_.chats().noteReaction(target + u'|' + emoji, Clock::now());
    });
}

QList<TextMessage> MessageActions::albumSiblings(const TextMessage& message) {
    const Thread* chat = session_.active();
    if (!chat || message.mediaAlbumID().isEmpty()) return {message};
    QList<TextMessage> out;
    for (const TextMessage& m : chat->messages())
        if (m.mediaAlbumID() == message.mediaAlbumID() && (m.mediaKind() == u"image" || m.mediaKind() == u"video")) out << m;
    // The result is never empty: if the open chat holds no picture or video of that album, the
    // message stands alone.
    return out.isEmpty() ? QList<TextMessage>{message} : out;
}

namespace {
// Shared by the label and the saving, so the menu text matches what will be saved.
bool saveable(const TextMessage& m) {
    return (m.mediaKind() == u"image" || m.mediaKind() == u"video") && !m.mediaURL().isEmpty();
}
} // namespace

QString MessageActions::saveAlbumLabel(const QList<TextMessage>& messages) {
    QList<TextMessage> kept;
    for (const TextMessage& m : messages)
        if (saveable(m)) kept << m;
    if (kept.size() > 1) return L(QStringLiteral("保存合集"));
    // With one video that has a URL and one picture that has none, only the video counts and the
    // label names a video. With nothing to save it falls back to the picture label.
    return !kept.isEmpty() && kept.first().mediaKind() == u"video" ? L(QStringLiteral("保存视频")) : L(QStringLiteral("保存图片"));
}

QCoro::Task<void> MessageActions::saveAlbum(QList<TextMessage> messages) {
    QPointer<HomeCore> self(&session_);
    messages.removeIf([](const TextMessage& m) { return !saveable(m); });
    if (messages.isEmpty()) {
        session_.toast(L(QStringLiteral("还不能保存")));
        co_return;
    }
    int saved = 0;
    bool cancelled = false;
    std::optional<QString> lastError;
    for (const TextMessage& m : messages) {
        // The view is fetched anew on each round, because it may have gone while the previous file
        // was being saved.
        if (!session_.view()) co_return;
        auto asked = session_.view()->saveMedia(m.mediaURL(), m.mediaKind(), m.mediaName());
        const std::optional<QString> result = co_await std::move(asked);
        if (!self) co_return;
        // No value means saved. An empty text is a cancelled dialog and stops the remaining files;
        // any other text is an error, and the next file is still tried.
        if (!result) {
            ++saved;
        } else if (result->isEmpty()) {
            cancelled = true;
            break;
        } else {
            lastError = *result;
        }
    }
    if (!session_.mounted()) co_return;
    // Successes outrank errors: two saved and one failed reports two saved. If nothing was saved,
    // a cancel stays silent and otherwise the last error is shown.
    if (saved == 1) session_.toast(L(QStringLiteral("已保存")));
    else if (saved > 1) session_.toast(L(QStringLiteral("已保存 %s 个"), saved));
    else if (!cancelled) session_.toast(lastError.value_or(L(QStringLiteral("保存失败"))));
}

QCoro::Task<void> MessageActions::retrySend(TextMessage message) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.active();
    if (!chat || message.localStatus() != QLatin1String("failed")) co_return;
    // The key is kept from before the dialog, so the message is resent in its own chat even if
    // another one is opened meanwhile.
    const QString key = chat->key();
    const QString id = message.clientMsgID();
    // Refuses a message that the open chat does not hold, since the key above would then name the
    // wrong chat.
    if (ChatModel::indexOfId(*chat, id) < 0) co_return;
    const QString title = L(QStringLiteral("重新发送"));
    const QString body = L(QStringLiteral("这条消息没有发出去。要再发送一次吗？"));
    const QString action = L(QStringLiteral("发送"));
    const bool yes = co_await session_.confirm(title, body, action);
    if (!yes || !self || !session_.mounted()) co_return;
    co_await session_.sending().resend(key, message);
}

} // namespace qz
