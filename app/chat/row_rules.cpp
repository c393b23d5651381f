#include "row_rules.h"

#include <QTextBoundaryFinder>
#include <climits>

#include <nlohmann/json.hpp>

#include "base/alert_line.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/chat_model.h"
#include "server/message_text.h"
#include "server/json_util.h"
#include "server/social_api.h"

namespace qz {

namespace {

const QString kFriendNotice = QStringLiteral("你们现在已经是好友了");

} // namespace

bool isFriendNoticeMessage(const TextMessage& m) { return ChatModel::isFriendHello(m); }

bool isPostedMessage(const TextMessage& m) { return !m.isService() || isGroupInvite(m); }

// ---- delivery ----

PeerReplies PeerReplies::of(const QList<TextMessage>& later, const QString& myId) {
    PeerReplies p;
    for (const TextMessage& x : later) {
        if (x.sendID() == myId) continue;
        const bool plain = x.serviceKind().isEmpty();
        if (plain) p.maxPlainSeq = std::max(p.maxPlainSeq, x.seq());
        if (plain || x.serviceKind() == u"call" || isFriendNoticeMessage(x)) p.maxCallSeq = std::max(p.maxCallSeq, x.seq());
    }
    return p;
}

int deliveryChecks(const TextMessage& m, qint64 seenSeq, const QString& myId, const QList<TextMessage>& later) {
    return deliveryChecks(m, seenSeq, myId, PeerReplies::of(later, myId));
}

int deliveryChecks(const TextMessage& m, qint64 seenSeq, const QString& myId, const PeerReplies& later) {
    const auto call = CallSignal::tryParse(m);
    if (call && call->isTerminal()) {
        if (!call->partiesOf(m) || myId.isEmpty() || call->initiator() != myId) return 0;
        if (call->action == u"reject") return 2;
        if ((call->action == u"hangup" || call->action == u"drop") && call->seconds > 0) return 2;
        if (m.isRead()) return 2;
        if (m.seq() > 0 && seenSeq >= m.seq()) return 2;
        // A record without seq lets any such later message count.
        if (later.maxCallSeq >= 0 && later.maxCallSeq >= m.seq()) return 2;
        return 1;
    }
    if (m.isService() || m.sendID() != myId || myId.isEmpty()) return 0;
    if (m.isRead()) return 2;
    if (m.seq() < 1) return 1;
    if (seenSeq >= m.seq()) return 2;
    if (later.maxPlainSeq >= m.seq()) return 2;
    return 1;
}

// ---- lines ----

QString serviceNoticeLabel(const TextMessage& m) {
    if (m.serviceKind() == u"ttl") return ttlLine(m.text());
    if (isFriendNoticeMessage(m)) return L(kFriendNotice);
    return relocalizeService(m.text());
}

QString mediaRowLine(const TextMessage& m) {
    const QString label = m.mediaLabel();
    const QString& kind = m.mediaKind();
    if (kind != u"image" && kind != u"video") return label;
    // The label of the same media without its caption is the marker.
    const QString marker = TextMessage({.mediaKind = kind, .mediaName = m.mediaName()}).mediaLabel();
    return label == marker ? label : marker + u' ' + label;
}

std::optional<MomentShare> MomentShare::from(const QString& card) {
    if (card.isEmpty() || !card.contains(u"moment")) return std::nullopt;
    const std::optional<Json> o = parseJson(card);
    if (!o || !o->is_object() || jsonText(*o, "type") != u"moment") return std::nullopt;
    MomentShare share;
    share.userID = jsonText(*o, "userID");
    if (share.userID.isEmpty()) return std::nullopt;
    share.postID = jsonText(*o, "postID");
    share.name = jsonText(*o, "name");
    share.face = jsonText(*o, "face");
    share.text = jsonText(*o, "text");
    share.thumb = jsonText(*o, "thumb");
    const auto media = o->find("media");
    if (media != o->end() && !media->is_null()) share.media = jsonText(*media);
    const auto count = o->find("count");
    if (count != o->end()) {
        if (count->is_number_integer()) {
            const qint64 n = count->get<qint64>();
            share.count = int(std::clamp<qint64>(n, INT_MIN, INT_MAX));
        } else if (!count->is_null()) {
            bool ok = false;
            const int n = jsonText(*count).trimmed().toInt(&ok);
            share.count = ok ? n : 0;
        }
    }
    return share;
}

QString MomentShare::toCard() const {
    Json o = Json::object();
    o["type"] = "moment";
    o["postID"] = postID.toStdString();
    o["userID"] = userID.toStdString();
    o["name"] = name.toStdString();
    o["face"] = face.toStdString();
    o["text"] = text.toStdString();
    o["thumb"] = thumb.toStdString();
    o["media"] = media.toStdString();
    o["count"] = count;
    return QString::fromStdString(o.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString momentShareLine(const MomentShare& share) {
    QString body = share.text;
    if (body.isEmpty()) body = share.media == u"video" ? L(QStringLiteral("[视频]")) : share.media == u"image" ? L(QStringLiteral("[图片]")) : QString();
    return L(QStringLiteral("[朋友圈] %s：%s"), share.name, body);
}

std::optional<QString> momentShareLine(const QString& card) {
    const std::optional<MomentShare> share = MomentShare::from(card);
    if (!share) return std::nullopt;
    return momentShareLine(*share);
}

int momentGraphemeCount(const QString& text) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    int n = 0;
    while (f.toNextBoundary() >= 0) ++n;
    return n;
}

QString momentFirstGraphemes(const QString& text, int limit) {
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    qsizetype at = 0;
    for (int n = 0; n < limit; ++n) {
        const qsizetype next = f.toNextBoundary();
        if (next < 0) return text;
        at = next;
    }
    return text.left(at);
}

QString momentShareText(const QString& text) {
    const QString folded = text.simplified();
    const QString cut = momentFirstGraphemes(folded, 120);
    return cut.size() < folded.size() ? cut + QStringLiteral("…") : folded;
}

} // namespace qz
