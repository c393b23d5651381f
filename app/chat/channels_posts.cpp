// Deleting channel posts as the owner. The post menu and what its rows open are ChannelPages'
// (front/channel_pages_flows.cpp).

#include "chat/channels.h"

#include "base/detached_task.h"
#include "base/l10n.h"
#include "chat/chat_core.h"
#include "chat/home_history.h"
#include "chat/inbound.h"
#include "chat/model_edit.h"
#include "chat/text_sending.h"
#include "server/channel_api.h"

namespace qz {

namespace {




} // namespace




// Deletes picked posts from a channel chat and sends in reports about a post. Deletion sorts the
// picks into posted ones, which only the owner may remove and the server must confirm, and failed
// ones, which need neither. It then plays the dust, removes the failed ones, asks the server about
// the rest and drops just what the reply names. The session can end during a wait, so it is
// checked before it is used again.
QCoro::Task<void> Channels::removeChannelPosts(QString key, QList<TextMessage> posts) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.isChannelThread(*chat)) co_return;
    const QString channelID = chat->id();
    const bool owner = channels_.owns(channelID);
    QList<TextMessage> posted;
    QList<TextMessage> unsent;
    for (const TextMessage& m : posts) {
        // A seq above 0 marks a post the channel has stored. Picking post 12, a failed one and one
        // still being sent gives posted = [12] and unsent = [the failed one].
        if (m.seq() > 0) posted << m;
        else if (m.localStatus() == QLatin1String("failed")) unsent << m;
        // Still being sent: left alone.
    }
    if (!owner && !posted.isEmpty()) {
        session_.toast(L(QStringLiteral("只有博主可以删除频道里的内容")));
        co_return;
    }
    QStringList ids;
    for (const TextMessage& m : posted + unsent) ids << m.clientMsgID();
    if (!ids.isEmpty()) co_await session_.dust().play(ids);
    if (!self || !session_.mounted()) co_return;
    if (!unsent.isEmpty()) {
        session_.setState([&] {
            if (Thread* c = ModelEdit::model(session_).thread(key)) {
                // Each index is found afresh, since a removal shifts the messages behind it; one
                // that left during the wait gives a negative index and is passed over.
                for (const TextMessage& m : unsent)
                    if (const int at = ChatModel::indexOfId(*c, m.clientMsgID()); at >= 0) c->mutableMessages().removeAt(at);
                session_.history().bumpRevision();
            }
        });
    }
    if (posted.isEmpty()) {
        Q_EMIT pickAsked({});
        session_.remember();
        co_return;
    }
    QList<qint64> seqs;
    for (const TextMessage& m : posted) seqs << m.seq();
    ChannelApi api(session_.session());
    QList<qint64> deleted;
    try {
        deleted = co_await api.deletePosts(channelID, seqs);
    } catch (const ChatApiException& e) {
        // The failed posts have already left the chat by now, so that is remembered even when the
        // server refuses the rest.
        if (self) {
            session_.toast(e.message());
            session_.remember();
        }
        co_return;
    }
    if (!self || !session_.mounted()) co_return;
    // Only what the server says it deleted leaves the chat; the rest stays, and the user hears so.
    const QSet<qint64> gone(deleted.cbegin(), deleted.cend());
    int kept = 0;
    session_.setState([&] {
        for (const TextMessage& m : posted) {
            // Asked to delete 5, 7 and 9 and told 5 and 9, this drops those two, leaves 7 in the
            // chat and ends with kept = 1.
            if (!gone.contains(m.seq())) {
                ++kept;
                continue;
            }
            session_.inbound().drop(m.clientMsgID());
            channels_.dropPostMarks(channelID, m.clientMsgID());
        }
        Q_EMIT pickAsked({});
    });
    session_.remember();
    if (kept > 0) session_.toast(countL(kept, QStringLiteral("有 1 条内容没能删除"), QStringLiteral("有 %s 条内容没能删除")));
}

// Names the post by channel ID and seq. The chat itself stays unchanged, whether or not the report
// is taken.
QCoro::Task<void> Channels::reportPost(QString key, TextMessage post, QString reason) {
    QPointer<ChatCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    ChannelApi api(session_.session());
    const QString id = chat->id();
    const qint64 seq = post.seq();
    const QString text = reason;
    try {
        co_await api.report(id, seq, text);
        if (self) session_.toast(L(QStringLiteral("已提交举报，我们会尽快处理")));
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
    }
}

} // namespace qz
