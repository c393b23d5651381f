#pragma once
// Small pure rules about one message that the chat list, the timeline and the alerts share:
// delivery ticks, the notice line of a service message, the preview of a call record and of a
// shared moment. Pure: no state, no I/O.

#include <QList>
#include <QString>
#include <algorithm>
#include <optional>

#include "chat/call_signal.h"
#include "server/proto_min.h"

namespace qz {

// ---- delivery ----

// What the later messages of a direct chat tell about one of mine, gathered once for the whole
// list so that every row asks in constant time.
struct PeerReplies {
    qint64 maxPlainSeq = -1;   // highest seq of a plain message from someone else, -1 when none
    qint64 maxCallSeq = -1;    // the same, also counting calls and friend notices
    static PeerReplies of(const QList<TextMessage>& later, const QString& myId);
    bool operator==(const PeerReplies&) const = default;
};

// 0 no mark, 1 sent, 2 read.
int deliveryChecks(const TextMessage& m, qint64 seenSeq, const QString& myId, const QList<TextMessage>& later);
int deliveryChecks(const TextMessage& m, qint64 seenSeq, const QString& myId, const PeerReplies& later);

// The highest read position among a group's readers (anything with a readSeq), 0 for none.
template <class Readers> qint64 maxSeenSeq(const Readers& readers) {
    qint64 best = 0;
    for (const auto& r : readers) best = std::max<qint64>(best, r.readSeq);
    return best;
}

// ---- lines ----

// A message someone posted, as the saved messages count them: one without a service kind, or a
// group card (an invitation carries the service kind "group_invite" but shows as a card like any
// other).
bool isPostedMessage(const TextMessage& m);

// The friends notice: by its client ID, or its text in any language of the app.
bool isFriendNoticeMessage(const TextMessage& m);
// The notice line of a service message in the reader's language.
QString serviceNoticeLabel(const TextMessage& m);
// A media message on one line: its marker, then its caption when it has one ("[图片] at the lake").
QString mediaRowLine(const TextMessage& m);
// A moment shared into a chat: a message's card that is JSON of type "moment" with its author's
// user ID. The card is what the sharer wrote, so every field is read leniently and nothing in it
// is trusted beyond being text.
struct MomentShare {
    QString postID;
    QString userID;
    QString name;   // the author's name as the sharer saw it
    QString face;
    QString text;   // white space folded, at most 120 characters plus "…"
    QString thumb;  // the first picture, else the video cover, else the link's picture
    QString media = QStringLiteral("text");   // "text", "image", "video" or "link"
    int count = 0;  // the post's pictures
    static std::optional<MomentShare> from(const QString& card);
    // The card as written into a message: the keys in a fixed order.
    QString toCard() const;
};
// "[朋友圈] name：text" of a shared moment in the reader's language (media words for an empty text).
QString momentShareLine(const MomentShare& share);
// The same for a message's card; none when the card is no shared moment.
std::optional<QString> momentShareLine(const QString& card);
// A post text as a share carries it: every run of white space one blank, trimmed, and cut to 120
// user-perceived characters with "…".
QString momentShareText(const QString& text);
int momentGraphemeCount(const QString& text);
// The first `limit` user-perceived characters of a text.
QString momentFirstGraphemes(const QString& text, int limit);

} // namespace qz
