// A channel post's menu (what it offers depends on my role and the channel's rights), reporting a
// post, and deleting posts as the owner.

#include "chat/channels.h"

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/forwarding.h"
#include "chat/home_core.h"
#include "chat/home_history.h"
#include "chat/home_view.h"
#include "chat/inbound.h"
#include "chat/message_actions.h"
#include "chat/text_sending.h"
#include "server/channel_api.h"

namespace qz {

namespace {

// The post and the other items of its album, in album order.
QList<TextMessage> albumOf(const Thread& chat, const TextMessage& post) {
    if (post.mediaAlbumID().isEmpty()) return {post};
    QList<TextMessage> out;
    for (const TextMessage& m : chat.messages)
        if (m.mediaAlbumID() == post.mediaAlbumID()) out << m;
    std::stable_sort(out.begin(), out.end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.mediaAlbumIndex() < b.mediaAlbumIndex(); });
    return out.isEmpty() ? QList<TextMessage>{post} : out;
}

bool savable(const TextMessage& m) {
    return (m.mediaKind() == QLatin1String("image") || m.mediaKind() == QLatin1String("video")) && !m.mediaURL().isEmpty();
}

QCoro::Task<void> copyPostMedia(QPointer<HomeCore> self, TextMessage post) {
    const QString url = post.mediaURL();
    const QString kind = post.mediaKind();
    const QString name = post.mediaName();
    const std::optional<QString> failed = co_await copyMedia(url, kind, name);
    if (!self) co_return;
    if (failed) self->toast(*failed);
    else
        self->toast(kind == QLatin1String("video") ? L(QStringLiteral("视频已复制，可以粘贴到任何会话"))
                                                   : L(QStringLiteral("图片已复制，可以粘贴到任何会话")));
}

} // namespace

ChannelPostMenu Channels::channelPostMenu(const Thread& chat, const TextMessage& post) const {
    ChannelPostMenu menu;
    const ChannelInfo* c = channelOf(chat);
    if (!c) return menu;
    const bool owner = c->mine();
    const bool mayForward = owner || c->forward;
    const bool posted = post.seq() > 0;
    const bool pinned = c->pin >= 1 && c->pin == post.seq();
    menu.reactions = c->react && c->joined() && posted;
    auto add = [&](const char* id, const QString& label, const char* icon, bool danger = false, bool divider = false) {
        menu.entries << ChannelMenuEntry{QString::fromLatin1(id), label, QString::fromLatin1(icon), danger, divider};
    };
    if (mayForward && posted) add("forward", L(QStringLiteral("转发")), "forward");
    if (mayForward && !post.text().trimmed().isEmpty()) add("copy", L(QStringLiteral("复制")), "copy");
    if (mayForward) {
        const QList<TextMessage> album = albumOf(chat, post);
        int media = 0;
        for (const TextMessage& m : album) media += savable(m);
        if (media > 0) {
            add("save", MessageActions::saveAlbumLabel(album), "download");
        }
        if (!post.mediaURL().isEmpty() && bridgeCanCopyMedia(post.mediaKind()))
            add("copyMedia", post.mediaKind() == QLatin1String("video") ? L(QStringLiteral("复制视频")) : L(QStringLiteral("复制图片")),
                "copy");
    }
    if (owner && canEditChannelPost(chat, post)) add("edit", L(QStringLiteral("修改")), "edit");
    if (owner && posted) add("pin", pinned ? L(QStringLiteral("取消置顶")) : L(QStringLiteral("置顶")), "pin");
    if (owner && posted) add("select", L(QStringLiteral("选择")), "select");
    if (!owner && posted) add("report", L(QStringLiteral("举报")), "flag");
    if (owner) add("delete", L(QStringLiteral("删除")), "delete", true, true);
    return menu;
}

void Channels::runChannelPostEntry(QString key, TextMessage post, QString entry) {
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* c = chat ? channelOf(*chat) : nullptr;
    if (!c) return;
    if (entry == u"forward") {
        detachTask(session_.forwarding().forward(post));
    } else if (entry == u"copy") {
        if (session_.view()) session_.view()->copyText(post.text());
        session_.toast(L(QStringLiteral("已复制")));
    } else if (entry == u"save") {
        detachTask(session_.actions().saveAlbum(albumOf(*chat, post)));
    } else if (entry == u"copyMedia") {
        detachTask(copyPostMedia(&session_, post));
    } else if (entry == u"edit") {
        Q_EMIT editAsked(post);
    } else if (entry == u"pin") {
        const bool pinned = c->pin >= 1 && c->pin == post.seq();
        detachTask(pinChannelPost(key, pinned ? 0 : post.seq()));
    } else if (entry == u"select") {
        Q_EMIT pickAsked({post.clientMsgID()});
    } else if (entry == u"report") {
        detachTask(reportChannelPost(key, post));
    } else if (entry == u"delete") {
        detachTask(deleteChannelPosts(key, {post}));
    }
}

QCoro::Task<void> Channels::reportChannelPost(QString key, TextMessage post) {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const QString title = L(QStringLiteral("举报这条内容"));
    const std::optional<QString> reason = co_await session_.view()->reportDialog(title);
    if (!self || !reason || reason->trimmed().isEmpty() || !session_.mounted()) co_return;
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    ChannelApi api(session_.session());
    const QString id = chat->id;
    const qint64 seq = post.seq();
    const QString text = reason->trimmed();
    try {
        co_await api.report(id, seq, text);
        if (self) session_.toast(L(QStringLiteral("已提交举报，我们会尽快处理")));
    } catch (const ChatApiException& e) {
        HomeCore::toastFailure(self, e);
    }
}

QCoro::Task<void> Channels::deleteChannelPosts(QString key, QList<TextMessage> posts) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.isChannelThread(*chat)) co_return;
    const QString channelID = chat->id;
    const bool owner = channels_.owns(channelID);
    QList<TextMessage> posted;
    QList<TextMessage> unsent;
    for (const TextMessage& m : posts) {
        if (m.seq() > 0) posted << m;
        else if (m.localStatus() == QLatin1String("failed")) unsent << m;
        // Still being sent: left alone.
    }
    if (!owner && !posted.isEmpty()) {
        session_.toast(L(QStringLiteral("只有博主可以删除频道里的内容")));
        co_return;
    }
    if (!posted.isEmpty()) {
        const QString title = posted.size() == 1 ? L(QStringLiteral("删除这条内容？"))
                                                 : L(QStringLiteral("删除这 %s 条内容？"), QString::number(posted.size()));
        const QString body = L(QStringLiteral("删除后所有订阅者都看不到。"));
        const QString action = L(QStringLiteral("删除"));
        const bool sure = co_await session_.confirm(title, body, action, true);
        if (!self || !sure || !session_.mounted()) co_return;
    }
    QStringList ids;
    for (const TextMessage& m : posted + unsent) ids << m.clientMsgID();
    if (!ids.isEmpty()) co_await session_.dust().play(ids);
    if (!self || !session_.mounted()) co_return;
    if (!unsent.isEmpty()) {
        session_.setState([&] {
            if (Thread* c = session_.model().thread(key)) {
                for (const TextMessage& m : unsent)
                    if (const int at = ChatModel::indexOfId(*c, m.clientMsgID()); at >= 0) c->messages.removeAt(at);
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

} // namespace qz
