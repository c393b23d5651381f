// The channel actions that open something on screen: the join sheet of a channel card, the create
// page, the share picker, a subscriber's page, the questions before leaving, and a post's menu
// with what its rows do.

#include "front/channel_pages.h"

#include <QPointer>

#include "base/detached_task.h"
#include "base/l10n.h"
#include "bridge/platform_bridge_io.h"
#include "chat/channels.h"
#include "chat/people.h"
#include "chat/service_messages.h"
#include "front/composer.h"
#include "front/forwarding.h"
#include "front/home_core.h"
#include "front/home_view.h"
#include "front/message_actions.h"
#include "server/channel_api.h"
#include "server/invite_api.h"

namespace qz {

namespace {

// The post and the other items of its album, in album order.
QList<TextMessage> albumOf(const Thread& chat, const TextMessage& post) {
    // Without this return, an empty album ID would match every other post that has none, and a
    // single post would gather all of them.
    if (post.mediaAlbumID().isEmpty()) return {post};
    QList<TextMessage> out;
    for (const TextMessage& m : chat.messages())
        if (m.mediaAlbumID() == post.mediaAlbumID()) out << m;
    // The sort is stable, so items with equal album indexes keep the order they have in the chat.
    std::stable_sort(out.begin(), out.end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.mediaAlbumIndex() < b.mediaAlbumIndex(); });
    // When no message held by the chat carries the album ID, the post stands alone, so callers get
    // at least one item.
    return out.isEmpty() ? QList<TextMessage>{post} : out;
}

// An image or video without an address does not count, nor does any other kind of media, even with
// one.
bool savable(const TextMessage& m) {
    return (m.mediaKind() == QLatin1String("image") || m.mediaKind() == QLatin1String("video")) && !m.mediaURL().isEmpty();
}

// The post is taken by value and the session through a QPointer, because the copy may finish after
// the session is gone; then no toast is shown. A value in the result is the failure text to show,
// and an empty result means the copy worked.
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

// Asks according to role, then hands over to quitChannel. The owner is asked twice about deleting,
// a subscriber once about leaving, with a different warning for a private channel.
QCoro::Task<void> ChannelPages::leaveChannelThread(QString key) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat) co_return;
    const ChannelInfo* held = session_.channels().channelState().channels().find(chat->id());
    // A chat whose channel is not in the held list is quit without a question, since there is no
    // role or kind to word one from.
    if (!held) {
        co_await session_.channels().quitChannel(key);
        co_return;
    }
    // Role and kind are read before the first wait; held points into the channel list, which may
    // change while the question is open.
    const bool owner = held->mine();
    const bool isPublic = held->isPublic;
    bool sure = false;
    if (owner) {
        const QString title = L(QStringLiteral("删除频道"));
        const QString text = L(QStringLiteral("删除后所有订阅者都看不到这个频道和里面的内容。"));
        const QString action = L(QStringLiteral("删除"));
        // Without a view the owner cannot be asked, and that counts as a no: nothing is deleted.
        sure = session_.view() ? co_await session_.view()->confirmTwice(text, title, action) : false;
    } else {
        const QString title = L(QStringLiteral("退订频道"));
        const QString text = isPublic ? L(QStringLiteral("退订后不再收到这个频道的内容。"))
                                      : L(QStringLiteral("这是私有频道，退订后需要博主重新邀请才能回来。"));
        const QString action = L(QStringLiteral("退订"));
        sure = co_await session_.confirm(title, text, action, true);
    }
    // self is tested first because session_ refers to the same object; reading it after the
    // session is destroyed would be undefined behaviour.
    if (!self || !sure || !session_.mounted()) co_return;
    co_await session_.channels().quitChannel(key);
}

// Tries the cheapest answer first: a held channel opens at once, an old card ends with a toast,
// and a public card goes to openChannelRef by its code. What remains is a private card, whose
// ticket is looked up before anything is shown. Text that is no channel card is ignored.
QCoro::Task<void> ChannelPages::openChannelCard(QString cardText) {
    QPointer<HomeCore> self(&session_);
    const std::optional<ChannelCard> card = ChannelCard::from(cardText);
    if (!card) co_return;
    if (const ChannelInfo* held = session_.channels().channelState().channels().find(card->channelID)) {
        // Copied out of the channel list before showChannel runs, so the call does not depend on
        // that list staying unchanged.
        const ChannelInfo c = *held;
        session_.channels().showChannel(c, 0, true);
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
        co_await session_.channels().openChannelRef(none, code, 0);
        co_return;
    }
    InviteApi invites(session_.session());
    InviteTarget target;
    try {
        const QString ticket = card->ticket;
        target = co_await invites.ticketInfo(ticket);
    } catch (const ChatApiException& e) {
        ChatCore::toastFailure(self, e);
        co_return;
    }
    if (!self || !session_.mounted() || !target.channel) co_return;
    const ChannelInfo channel = *target.channel;
    if (channel.joined()) {
        session_.channels().adoptChannel(channel);
        co_await session_.channels().syncChannelsWait();
        if (!self || !session_.mounted()) co_return;
        const ChannelInfo* synced = session_.channels().channelState().channels().find(channel.id);
        // The synced record is preferred; the one from the ticket serves when the sync did not
        // bring the channel.
        const ChannelInfo c = synced ? *synced : channel;
        session_.channels().showChannel(c, 0, true);
        co_return;
    }
    if (!session_.view()) co_return;
    const QString ticket = card->ticket;
    const Session session = session_.session();
    QPointer<ChatCore> me(&session_);
    // The sheet runs this later, so it captures copies of the session data and ticket plus a
    // guarded pointer, and nothing that refers to this object or the local card.
    const std::function<QCoro::Task<void>()> join = [session, ticket, me]() -> QCoro::Task<void> {
        return Channels::acceptChannelTicket(me, session, ticket);
    };
    HomeView* view = session_.view();
    const bool joined = co_await showChannelJoinSheet(view, channel, join);
    if (!self || !joined || !session_.mounted()) co_return;
    session_.toast(L(QStringLiteral("已加入频道")));
    co_await session_.channels().syncChannelsWait();
    if (!self || !session_.mounted()) co_return;
    // The chat opens from the synced record. If the sync did not bring the channel, the user gets
    // the toast alone and no chat opens.
    if (const ChannelInfo* held = session_.channels().channelState().channels().find(channel.id)) {
        const ChannelInfo c = *held;
        session_.channels().showChannel(c, 0, true);
    }
}

QCoro::Task<void> ChannelPages::createChannel() {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const std::optional<ChannelInfo> made = co_await session_.view()->createChannelPage();
    if (!self || !made || !session_.mounted()) co_return;
    // Adopted before it is shown, so the new channel is known locally without waiting for the sync
    // started at the end.
    session_.channels().adoptChannel(*made);
    session_.toast(L(QStringLiteral("频道已创建")));
    session_.channels().showChannel(*made);
    session_.channels().syncChannels();
}

// Refuses what could not be shared before opening the picker: a private channel that is not mine,
// or a public one without its invite. The channel is a copy, since the picker and the sending both
// suspend. Cancelling the picker or a failed send ends it without revealing the chat or showing
// the sent toast.
QCoro::Task<void> ChannelPages::shareChannel(ChannelInfo channel) {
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
    const bool sent = co_await session_.channels().sendChannelCard(channel, to);
    if (!self || !sent || !session_.mounted()) co_return;
    session_.forwarding().revealForwarded(to);
    // A chat with a blank title is named by its ID, so the toast still says where the card went.
    session_.toast(L(QStringLiteral("已发送到 %s"), to.title().trimmed().isEmpty() ? to.id() : to.title()));
}

QCoro::Task<void> ChannelPages::openChannelSubscriber(ChannelSubscriber subscriber) {
    if (subscriber.userID.isEmpty() || subscriber.userID == session_.session().userID || !session_.view() || !session_.mounted())
        co_return;
    PageChoice page;
    page.kind = PageKind::peer;
    page.myID = session_.session().userID;
    // A friend's page uses the full friend record; for anyone else the person is put together from
    // the subscriber's ID, nickname and face.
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

ChannelPostMenu ChannelPages::channelPostMenu(const Thread& chat, const TextMessage& post) const {
    ChannelPostMenu menu;
    const ChannelInfo* c = session_.channels().channelOf(chat);
    if (!c) return menu;
    const bool owner = c->mine();
    const bool mayForward = owner || c->forward;
    const bool posted = post.seq() > 0;
    // The test for at least 1 matters: with no pin (0), an unposted item whose seq is 0 would
    // otherwise look pinned.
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
        // Each savable item adds one. An album of two images and a video whose address is still
        // empty counts 2, and one is enough for the save row, whose label is made from the whole
        // album.
        for (const TextMessage& m : album) media += savable(m);
        if (media > 0) {
            add("save", MessageActions::saveAlbumLabel(album), "download");
        }
        // Copying concerns the tapped post alone, while saving takes its album; the platform must
        // also be able to copy that kind of media.
        if (!post.mediaURL().isEmpty() && bridgeCanCopyMedia(post.mediaKind()))
            add("copyMedia", post.mediaKind() == QLatin1String("video") ? L(QStringLiteral("复制视频")) : L(QStringLiteral("复制图片")),
                "copy");
    }
    if (owner && session_.channels().canEditChannelPost(chat, post)) add("edit", L(QStringLiteral("修改")), "edit");
    if (owner && posted) add("pin", pinned ? L(QStringLiteral("取消置顶")) : L(QStringLiteral("置顶")), "pin");
    if (owner && posted) add("select", L(QStringLiteral("选择")), "select");
    if (!owner && posted) add("report", L(QStringLiteral("举报")), "flag");
    // Offered for unposted items too, unlike pin and select; deleteChannelPosts removes those
    // without asking.
    if (owner) add("delete", L(QStringLiteral("删除")), "delete", true, true);
    return menu;
}

// Chat and channel are looked up anew, as either may have gone while the menu was open. An entry
// that matches no branch does nothing.
void ChannelPages::runChannelPostEntry(QString key, TextMessage post, QString entry) {
    const Thread* chat = session_.model().thread(key);
    const ChannelInfo* c = chat ? session_.channels().channelOf(*chat) : nullptr;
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
        session_.composer().beginEdit(post);
    } else if (entry == u"pin") {
        const bool pinned = c->pin >= 1 && c->pin == post.seq();
        // Sending 0 takes the pin away. With post 7 pinned, the row on post 7 sends 0, and on post
        // 9 it sends 9, replacing the pin.
        detachTask(session_.channels().pinChannelPost(key, pinned ? 0 : post.seq()));
    } else if (entry == u"select") {
        session_.composer().pickThese({post.clientMsgID()});
    } else if (entry == u"report") {
        detachTask(reportChannelPost(key, post));
    } else if (entry == u"delete") {
        detachTask(deleteChannelPosts(key, {post}));
    }
}

QCoro::Task<void> ChannelPages::reportChannelPost(QString key, TextMessage post) {
    QPointer<HomeCore> self(&session_);
    if (!session_.view()) co_return;
    const QString title = L(QStringLiteral("举报这条内容"));
    const std::optional<QString> reason = co_await session_.view()->reportDialog(title);
    // A closed dialog and a reason of blanks both end here, so a report carries a trimmed,
    // non-empty reason.
    if (!self || !reason || reason->trimmed().isEmpty() || !session_.mounted()) co_return;
    co_await session_.channels().reportPost(key, post, reason->trimmed());
}

// Checks the right to delete, asks if subscribers would notice, then removes the posts. A key that
// leads to no channel chat is ignored.
QCoro::Task<void> ChannelPages::deleteChannelPosts(QString key, QList<TextMessage> posts) {
    QPointer<HomeCore> self(&session_);
    const Thread* chat = session_.model().thread(key);
    if (!chat || !session_.isChannelThread(*chat)) co_return;
    const bool owner = session_.channels().ownsChannel(chat->id());
    qsizetype posted = 0;
    // Counts the items with a sequence number. For seqs 12, 0 and 15 this gives 2: the question
    // speaks of 2 posts, yet all three are removed after a yes.
    for (const TextMessage& m : posts) posted += m.seq() > 0;
    // One posted item is enough to refuse the whole selection to anyone but the owner; the
    // unposted ones in it are kept as well.
    if (!owner && posted > 0) {
        session_.toast(L(QStringLiteral("只有博主可以删除频道里的内容")));
        co_return;
    }
    // With nothing posted there is nothing for subscribers to lose, so the question is skipped and
    // the removal starts at once.
    if (posted > 0) {
        const QString title = posted == 1 ? L(QStringLiteral("删除这条内容？"))
                                          : L(QStringLiteral("删除这 %s 条内容？"), QString::number(posted));
        const QString body = L(QStringLiteral("删除后所有订阅者都看不到。"));
        const QString action = L(QStringLiteral("删除"));
        const bool sure = co_await session_.confirm(title, body, action, true);
        if (!self || !sure || !session_.mounted()) co_return;
    }
    co_await session_.channels().removeChannelPosts(key, posts);
}

} // namespace qz
