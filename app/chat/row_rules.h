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

// The friends notice: by its client ID, or its text in any language of the app.
bool isFriendNoticeMessage(const TextMessage& m);
// The notice line of a service message in the reader's language.
QString serviceNoticeLabel(const TextMessage& m);
// A moment shared into a chat: a message's card that is JSON of type "moment" with its author's
// user ID. Only what the chats read of it: the author, the text and the kind of media.
struct MomentShare {
    QString userID;
    QString name;   // the author's name as the sharer saw it
    QString face;
    QString text;
    QString media;  // "text", "image", "video" or "link"
    static std::optional<MomentShare> from(const QString& card);
};
// "[朋友圈] name：text" of a moment shared as a card (media words for an empty text); none when
// the card is no shared moment.
std::optional<QString> momentShareLine(const QString& card);

} // namespace qz
