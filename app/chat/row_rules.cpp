#include "row_rules.h"

#include <nlohmann/json.hpp>

#include "base/alert_line.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/chat_model.h"
#include "kit/kx_style_text.h"
#include "server/json_util.h"

namespace qz {

namespace {

const QString kFriendNotice = QStringLiteral("你们现在已经是好友了");

// Who started the call: the caller when it is named; else the side that was rung (a reject is
// written by the callee, so its "to" is the caller).
QString initiatorOf(const CallSignal& s) {
    if (!s.caller.isEmpty()) return s.caller;
    return s.action == QLatin1String("reject") ? s.to : s.from;
}

QString rowCallClock(qint64 s) {
    s = std::max<qint64>(0, s);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

bool isFriendNoticeMessage(const TextMessage& m) { return ChatModel::isFriendHello(m); }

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
        if (!call->partiesOf(m) || myId.isEmpty() || initiatorOf(*call) != myId) return 0;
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

QString callPreview(const TextMessage& m, const QString& viewerID) {
    const auto s = CallSignal::tryParse(m);
    if (!s) return m.text();
    const QString kind = s->isVideo() ? L(QStringLiteral("视频通话")) : L(QStringLiteral("语音通话"));
    QString result;
    const QString& a = s->action;
    if (a == u"hangup" && s->seconds >= 1) result = L(QStringLiteral("通话结束  通话时间 %s"), rowCallClock(s->seconds));
    else if (a == u"reject") result = L(QStringLiteral("已拒绝"));
    else if (a == u"cancel") result = L(QStringLiteral("已取消"));
    else if (a == u"drop") result = L(QStringLiteral("通话中断  通话时间 %s"), rowCallClock(s->seconds));
    else if (a == u"timeout" || a == u"busy" || a == u"hangup") result = L(QStringLiteral("未接听"));
    else result = kind;
    if (viewerID.isEmpty()) return kind + u' ' + result;
    const QString way = initiatorOf(*s) == viewerID ? L(QStringLiteral("去电")) : L(QStringLiteral("来电"));
    return way + u' ' + kind + u' ' + result;
}

std::optional<MomentShare> MomentShare::from(const QString& card) {
    if (card.isEmpty() || !card.contains(u"moment")) return std::nullopt;
    const std::optional<Json> o = parseJson(card);
    if (!o || !o->is_object() || jsonText(*o, "type") != u"moment") return std::nullopt;
    MomentShare share{jsonText(*o, "userID"), jsonText(*o, "name"), jsonText(*o, "face"), jsonText(*o, "text"), jsonText(*o, "media")};
    if (share.userID.isEmpty()) return std::nullopt;
    return share;
}

std::optional<QString> momentShareLine(const QString& card) {
    const std::optional<MomentShare> share = MomentShare::from(card);
    if (!share) return std::nullopt;
    QString body = share->text;
    if (body.isEmpty()) body = share->media == u"video" ? L(QStringLiteral("[视频]")) : share->media == u"image" ? L(QStringLiteral("[图片]")) : QString();
    return L(QStringLiteral("[朋友圈] %s：%s"), share->name, body);
}

} // namespace qz
