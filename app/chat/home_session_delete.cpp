// Deleting messages and group notices: per message a revoke of my own, a delete for me, or (for
// others' messages, for everyone) a delete for me plus one "hide" note that every client applies.

#include "home_session.h"

#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/home_history.h"
#include "chat/navigation.h"

namespace qz {

namespace {
// Removes a message from one chat only: another chat may hold a message under the same client ID.
bool dropFrom(Thread& chat, const QString& id) {
    // One client ID can sit in both the message list and the mention list, so both are cleared.
    // The result is true when either changed, and callers raise the history revision only then.
    bool changed = chat.messages.removeIf([&](const TextMessage& m) { return m.clientMsgID() == id; }) > 0;
    if (chat.mentions.removeOne(id)) changed = true;
    return changed;
}
} // namespace

QCoro::Task<std::optional<QString>> HomeView::saveMedia(QString url, QString kind, QString name) {
    // The qualifier picks the free function. A plain saveMedia here would find this member first
    // and call itself without end.
    const std::optional<QString> result = co_await qz::saveMedia(url, kind, name);
    co_return result;
}

// Decides which messages make their sender count for a "whole sender" deletion. Ordinary messages
// do; a service message does only when it parses as a call signal that ended the call, so control
// messages and calls still ringing are passed over.
bool HomeSession::countsForSender(const TextMessage& message) {
    if (message.serviceKind().isEmpty()) return true;
    const auto signal = CallSignal::tryParse(message);
    return signal && signal->isTerminal();
}

QCoro::Task<bool> HomeSession::canClearGroup(QString groupID) {
    QPointer<HomeSession> self(this);
    // The right has three states. Unknown means the role has not been loaded yet, so it is fetched
    // once and asked again; if it is still unknown after that, the answer is no.
    if (hideRight(groupID, session_.userID) == Right::unknown) {
        co_await loadPinRole(groupID);
        if (!self) co_return false;
    }
    co_return hideRight(groupID, session_.userID) == Right::allowed;
}

// The result follows the order of the chat, not the order of picking, and a picked ID the chat no
// longer holds simply drops out.
QList<TextMessage> HomeSession::pickedMessages() {
    QList<TextMessage> out;
    const Thread* chat = active();
    if (!chat || nav().picked.isEmpty()) return out;
    for (const TextMessage& m : chat->messages)
        if (nav().picked.contains(m.clientMsgID())) out << m;
    return out;
}

// Runs in fixed stages: narrow the selection to what the user may delete, ask, play the vanishing
// effect, delete one by one on the server and then here, and last send one hide note. The list is
// taken by value because it is filtered and must outlive every suspension.
QCoro::Task<void> HomeSession::deleteMessages(QList<TextMessage> messages) {
    QPointer<HomeSession> self(this);
    const Thread* open = active();
    if (!open || messages.isEmpty()) co_return;
    if (isChannelThread(*open)) {
        if (channelActions.deletePosts) co_await channelActions.deletePosts(messages);
        co_return;
    }
    // The run keeps to this chat: its key, conversation and members, whatever opens meanwhile.
    const QString key = open->key();
    // Copied out of the thread now, since the pointer may no longer be valid once the coroutine
    // has been suspended.
    const QString groupID = open->isGroup ? open->id : QString();
    const bool group = open->isGroup;
    const bool peerOption = !group && !isSavedThread(*open);
    const QString conversation = conversationOf(*open);
    const QString me = session_.userID;
    bool manager = false;
    if (group) {
        manager = co_await canClearGroup(groupID);
        if (!self || !mounted()) co_return;
    }

    // Without the group right only the user's own messages stay in the run. With three picked and
    // one of them mine, that one goes on; with none of mine the run ends here.
    if (group && !manager) {
        messages.removeIf([&](const TextMessage& m) { return m.sendID() != me; });
        if (messages.isEmpty()) {
            toast(L(QStringLiteral("只能删除自己的消息")));
            co_return;
        }
    }
    QStringList senders;
    for (const TextMessage& m : messages)
        if (countsForSender(m) && !senders.contains(m.sendID())) senders << m.sendID();

    const QString question =
        messages.size() == 1 ? L(QStringLiteral("是否删除这条消息？")) : L(QStringLiteral("是否删除所选消息？"));
    std::optional<QString> first;
    // A plain group member and the saved chat get no first option. The member's own messages are
    // revoked for everyone anyway, see the choice of server call below.
    if (peerOption) first = L(QStringLiteral("同时删除对方的消息"));
    else if (manager) first = L(QStringLiteral("为所有人删除"));
    std::optional<QString> second;
    if (manager && !senders.isEmpty())
        second = senders.size() == 1 ? L(QStringLiteral("同时删除此人在本群的全部消息"))
                                     : L(QStringLiteral("同时删除这些人在本群的全部消息"));
    auto asked = view_->askDeleteMessages(question, first, second);
    const std::optional<HomeView::DeleteChoice> choice = co_await std::move(asked);
    if (!self || !mounted() || !choice) co_return;
    // A flag counts only if its option was offered, so the later steps can rely on these two
    // without checking the rights again.
    const bool forEveryone = first && choice->forEveryone;
    const bool wholeSenders = second && choice->wholeSenders;

    QList<TextMessage> work;
    // Collected after the dialog closed, so messages that arrived from these senders while it was
    // open are included.
    if (wholeSenders) {
        if (const Thread* chat = model_.threads.find(key))
            for (const TextMessage& m : chat->messages)
                if (countsForSender(m) && senders.contains(m.sendID())) work << m;
    } else {
        work = messages;
    }

    QStringList dusted;
    // Only messages the loop below can remove are animated. One that is still being sent has no
    // seq and stays, so it must not appear to vanish.
    for (const TextMessage& m : work)
        if (m.seq() > 0 || m.localStatus() == u"failed") dusted << m.clientMsgID();
    if (!dusted.isEmpty() && model_.activeKey == key) {
        // Awaited before the deletion starts, because the effect needs the messages to be still in
        // the chat.
        auto played = dust_.play(dusted);
        co_await std::move(played);
        if (!self || !mounted()) co_return;
    }

    QStringList noteIds;
    QList<qint64> noteSeqs;
    std::optional<QString> failure;
    const std::shared_ptr<SocialApi> api = social_;
    for (const TextMessage& asked : work) {
        // The chat's own copy: a seq may have come since the selection, and a message the chat no
        // longer holds (or never held) is not deleted by a seq under this conversation.
        const Thread* chat = model_.threads.find(key);
        // The chat itself is gone, so the rest is dropped, but the note for messages already
        // removed still goes out below.
        if (!chat) break;
        const int at = ChatModel::indexOfId(*chat, asked.clientMsgID());
        if (at < 0) continue;
        const TextMessage m = chat->messages[at];
        // An equal client ID is not enough: if the model would not merge the two copies, the
        // chat's one is left alone.
        if (!model_.mayMerge(m, asked)) continue;
        const QString id = m.clientMsgID();
        // It never got a seq, so there is nothing to ask the server for and it is removed here
        // only. A failed message that does have a seq takes the normal way.
        if (m.localStatus() == u"failed" && m.seq() < 1) {
            setState([&] {
                if (Thread* c = model_.threads.find(key); c && dropFrom(*c, id)) history().bumpRevision();
            });
            continue;
        }
        if (m.seq() <= 0) {
            toast(L(QStringLiteral("有消息还在同步，稍后再删")));
            continue;
        }
        const bool mine = m.sendID() == me;
        try {
            // Own messages are revoked when the user chose "for everyone", and always for a plain
            // group member. A manager's own message without that choice, or mine in a private chat
            // with the option off, is deleted for me only, as are all messages of others.
            if (mine && (forEveryone || (group && !manager))) {
                const qint64 seq = m.seq();
                co_await api->revokeMine(conversation, seq);
            } else {
                const QList<qint64> one{m.seq()};
                co_await api->deleteForMe(conversation, one);
            }
        } catch (const ChatApiException& e) {
            // Kept instead of returning, so that the hide note and the saving below still happen.
            failure = e.message();
        }
        if (!self || !mounted()) co_return;
        if (failure) break;
        // Deleting for me does not reach the other clients, so these go into the note. My own were
        // revoked and need none. The two lists stay parallel: each ID has its seq at the same
        // index.
        if (forEveryone && !mine) {
            noteIds << id;
            noteSeqs << m.seq();
        }
        setState([&] {
            if (Thread* c = model_.threads.find(key); c && dropFrom(*c, id)) history().bumpRevision();
            if (replyTo && replyTo->clientMsgID() == id) replyTo.reset();
        });
    }
    if (failure) toast(*failure);

    // Even a run an error stopped tells the others about what it already removed.
    if (!noteIds.isEmpty()) {
        try {
            const QString body = hideBody(noteIds, noteSeqs);
            const QString kind = QStringLiteral("hide");
            co_await writeService(key, kind, body);
        } catch (const GatewayException& e) {
            toastFailure(self, e);
            // Recording this failure too keeps the selection from being cleared below.
            failure = e.message();
        }
        if (!self) co_return;
    }
    // What was deleted stays deleted after a restart, whether the run ended or was stopped.
    if (!failure && mounted()) setState([&] { nav().picked.clear(); });
    remember();
}

// Same server rule as for messages, but without a question: my own notice is revoked, another's is
// deleted for me and then hidden for the rest by a note. A notice without a seq is only removed
// here.
QCoro::Task<void> HomeSession::deleteNotice(Thread thread, TextMessage notice) {
    QPointer<HomeSession> self(this);
    const QString key = thread.key();
    const QString conversation = conversationOf(thread);
    const bool mine = model_.isMine(notice);
    const std::shared_ptr<SocialApi> api = social_;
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
            toastFailure(self, e);
            // Leaves before the local removal, so a notice the server refused to delete stays
            // visible.
            co_return;
        }
        if (!self) co_return;
    }
    if (mounted()) {
        setState([&] {
            if (Thread* c = model_.threads.find(key); c && dropFrom(*c, notice.clientMsgID())) history().bumpRevision();
        });
    }
    // Sent only after the server accepted the deletion. The note names its target by ID and seq,
    // so a notice without a seq gets none.
    if (notice.seq() > 0 && !mine && mounted()) {
        try {
            const QStringList ids{notice.clientMsgID()};
            const QList<qint64> seqs{notice.seq()};
            const QString body = hideBody(ids, seqs);
            const QString kind = QStringLiteral("hide");
            co_await writeService(key, kind, body);
        } catch (const GatewayException& e) {
            toastFailure(self, e);
        }
        if (!self) co_return;
    }
    remember();
}

} // namespace qz
