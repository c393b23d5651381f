#include "message_rules.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "base/alert_line.h"
#include "kit/kx_style_text.h"
#include "base/l10n.h"
#include "chat/row_rules.h"

namespace qz {

namespace {

using Json = nlohmann::ordered_json;

QString textForm(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<Json> objectOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    Json j = parseReceivedJson(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!j.is_object()) return std::nullopt;
    return j;
}

qint64 decimal(const QString& s) {
    bool ok = false;
    const qint64 v = s.toLongLong(&ok);
    return ok ? v : 0;
}

const QString kFriendNotice = QStringLiteral("你们现在已经是好友了");
const QString kFriendNoticeOld = QStringLiteral("你们现在成为了好友");

} // namespace

// ---- call records ----

std::optional<CallRecord> CallRecord::tryParse(const TextMessage& m) {
    if (m.serviceKind() != u"call") return std::nullopt;
    const auto o = objectOf(m.text());
    if (!o) return std::nullopt;
    CallRecord r;
    r.action = textForm(*o, "action");
    r.callID = textForm(*o, "callID");
    r.from = textForm(*o, "from");
    r.to = textForm(*o, "to");
    if (r.action.isEmpty() || r.callID.isEmpty() || r.from.isEmpty() || r.to.isEmpty()) return std::nullopt;
    r.kind = textForm(*o, "kind") == u"video" ? QStringLiteral("video") : QStringLiteral("voice");
    r.caller = textForm(*o, "caller");
    r.seconds = decimal(textForm(*o, "seconds"));
    return r;
}

bool CallRecord::isTerminal() const {
    static const QStringList terminal = {QStringLiteral("reject"), QStringLiteral("cancel"), QStringLiteral("hangup"),
                                         QStringLiteral("busy"), QStringLiteral("timeout"), QStringLiteral("drop")};
    return terminal.contains(action);
}

QString CallRecord::initiator() const {
    if (!caller.isEmpty()) return caller;
    return action == u"reject" ? to : from;
}

bool CallRecord::partiesMatch(const TextMessage& m) const {
    return (from == m.sendID() && to == m.recvID()) || (from == m.recvID() && to == m.sendID());
}

qint64 CallRecord::keepScore() const {
    if (action == u"hangup") return 50 + seconds;
    if (action == u"cancel" || action == u"reject") return 40;
    if (action == u"timeout" || action == u"busy") return 30;
    if (action == u"drop") return 10 + seconds;
    return 0;
}

QString CallRecord::kindLabel() const { return isVideo() ? L(QStringLiteral("视频通话")) : L(QStringLiteral("语音通话")); }

QString CallRecord::line() const {
    const auto clock = [](qint64 s) { return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')); };
    if (action == u"hangup") return seconds > 0 ? L(QStringLiteral("通话结束  通话时间 %s"), clock(seconds)) : L(QStringLiteral("未接听"));
    if (action == u"reject") return L(QStringLiteral("已拒绝"));
    if (action == u"cancel") return L(QStringLiteral("已取消"));
    if (action == u"timeout" || action == u"busy") return L(QStringLiteral("未接听"));
    if (action == u"drop") return L(QStringLiteral("通话中断  通话时间 %s"), clock(std::max<qint64>(0, seconds)));
    return kindLabel();
}

bool isFinalCall(const TextMessage& m) {
    const auto r = CallRecord::tryParse(m);
    return r && r->isTerminal() && r->partiesMatch(m);
}

// ---- labels ----

QString quoteLabel(const TextMessage& m) {
    if (const std::optional<QString> moment = momentShareLine(m.card())) return *moment;
    if (m.mediaKind().isEmpty()) return m.text();
    QString word;
    if (m.mediaKind() == u"image") word = L(QStringLiteral("[图片]"));
    else if (m.mediaKind() == u"video") word = L(QStringLiteral("[视频]"));
    else if (m.mediaKind() == u"voice") word = L(QStringLiteral("[语音]"));
    else word = L(QStringLiteral("[文件]"));
    const QString caption = m.text().trimmed();
    return caption.isEmpty() ? word : word + u' ' + caption;
}

qint64 normalisedTime(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }

bool sameDay(qint64 a, qint64 b) {
    return QDateTime::fromMSecsSinceEpoch(normalisedTime(a)).date() == QDateTime::fromMSecsSinceEpoch(normalisedTime(b)).date();
}

QString dayLabel(qint64 t) {
    if (t < 1) return {};
    const qint64 now = Clock::now();
    if (sameDay(t, now)) return L(QStringLiteral("今天"));
    if (sameDay(t, now - 86400000LL)) return L(QStringLiteral("昨天"));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(normalisedTime(t));
    return qzDate(at, at.date().year() != QDateTime::fromMSecsSinceEpoch(now).date().year());
}

// ---- control payloads ----

bool rowrules::announcementQuote(const QString& id) { return id.startsWith(u"ann:"); }
bool rowrules::announcementSender(const QString& userId) { return userId == u"mivora-official"; }

bool rowrules::friendNotice(const QString& text) { return matchesL(text, kFriendNotice) || matchesL(text, kFriendNoticeOld); }

bool isSingleEmoji(const QString& text) {
    if (text.isEmpty()) return false;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    if (f.toNextBoundary() != text.size()) return false;
    const QList<KxSpan> spans = kxEmojiSpans(text, {});
    return spans.size() == 1 && spans.first().emoji;
}

std::optional<ReactPayload> reactionOf(const QString& text) {
    const auto o = objectOf(text);
    if (!o) return std::nullopt;
    ReactPayload r{textForm(*o, "emoji"), textForm(*o, "target")};
    if (r.emoji.isEmpty() || r.target.isEmpty() || !isSingleEmoji(r.emoji)) return std::nullopt;
    return r;
}

// ---- sizes ----

qreal voiceBarWidth(qint64 seconds) {
    const qint64 s = std::clamp<qint64>(seconds, 1, 60);
    return 148.0 + qreal(s - 1) * 60.0 / 59.0;
}

QString voiceDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString draftDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

PinMeterState pinMeter(int count, int index) {
    PinMeterState st;
    st.segments = std::clamp(count, 1, 6);
    const int i = std::clamp(index, 0, std::max(0, count - 1));
    st.lit = count <= 6 ? i : std::clamp(i * 6 / count, 0, 5);
    return st;
}

} // namespace qz
