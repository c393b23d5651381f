/*
 * Turns a moments post into one chat message that holds a share card and a readable line of text,
 * then hands it to the hub for forwarding. The message takes its sender name and media kind from
 * the finished card, so the line and the card agree on both.
 */
#include "chat/moment_share.h"

#include <QPointer>

#include "base/l10n.h"

namespace qz {

namespace {

QString momentShareMediaOf(const Moment& post) {
    // The order settles mixed posts: a video wins over images, and images win over a link.
    if (post.video) return QStringLiteral("video");
    if (!post.images.isEmpty()) return QStringLiteral("image");
    if (post.link) return QStringLiteral("link");
    return QStringLiteral("text");
}

QString momentShareName(const MomentsHub& hub, const Moment& post) {
    if (post.author.userID == hub.account().userID) return hub.me().second;
    const QString nick = post.author.nickname.trimmed();
    // A nickname of blanks alone counts as none, and the user ID stands in.
    return nick.isEmpty() ? post.author.userID : nick;
}

} // namespace

MomentShare momentShareOf(const MomentsHub& hub, const Moment& post) {
    const bool mine = post.author.userID == hub.account().userID;
    MomentShare share;
    share.postID = post.id;
    share.userID = post.author.userID;
    share.name = momentShareName(hub, post);
    share.face = mine ? hub.me().first : post.author.faceURL;
    share.text = momentShareText(post.text);
    // The link lends its title, and below its image, only where the post has no text or thumbnail
    // of its own.
    if (share.text.isEmpty() && post.link) share.text = post.link->title;
    share.thumb = post.thumb();
    if (share.thumb.isEmpty() && post.link) share.thumb = post.link->image;
    share.media = momentShareMediaOf(post);
    share.count = int(post.images.size());
    return share;
}

TextMessage momentShareMessage(const MomentsHub& hub, const Moment& post) {
    const MomentShare share = momentShareOf(hub, post);
    // The preview body of the message text: the card's text folds white space the same way, but
    // a link post's preview falls back to its URL where the card keeps an empty title.
    QString body = momentShareText(post.text);
    // A post by Ann with two images and no text gives the body "[图片]" and so the line "[朋友圈]
    // Ann：[图片]".
    if (body.isEmpty()) {
        if (share.media == u"video") body = storeL(QStringLiteral("[视频]"));
        else if (share.media == u"image") body = storeL(QStringLiteral("[图片]"));
        else if (share.media == u"link" && post.link) body = post.link->title.isEmpty() ? post.link->url : post.link->title;
    }
    // The ID derives from the post, so sharing post p1 again gives "moment-p1-share" again; the
    // time is the post's, not that of the sharing.
    return TextMessage({.clientMsgID = QStringLiteral("moment-") + post.id + QStringLiteral("-share"),
                        .sendID = post.author.userID,
                        .text = storeL(QStringLiteral("[朋友圈] %s：%s"), share.name, body),
                        .sendTime = post.at,
                        .senderName = share.name,
                        .card = share.toCard()});
}

QCoro::Task<void> forwardMoment(MomentsHub* hub, Moment post) {
    if (!hub) co_return;
    const QList<TextMessage> one{momentShareMessage(*hub, post)};
    co_await hub->forward(one);
}

} // namespace qz
