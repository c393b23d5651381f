/*
 * Interprets messages for display: it recognises call records, forwards, notices and reactions,
 * and works out labels, durations and sizes. Nothing is kept between calls; besides their
 * arguments, results depend only on the clock, the local time zone and the app's language. Call
 * rules are delegated to CallSignal, with CallRecord as a plain copy of its fields. Reaction
 * payloads go through objectOf and textForm, and input that does not fit comes back as an empty
 * value.
 */
#include "message_rules.h"

#include <QDateTime>
#include <QTextBoundaryFinder>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "base/alert_line.h"
#include "kit/kx_style_text.h"
#include "base/l10n.h"
#include "chat/call_signal.h"
#include "chat/row_rules.h"

namespace qz {

namespace {

using Json = nlohmann::ordered_json;

// A missing key and a null both give an empty string. Other values that are not strings come back
// as their JSON text, so the number 42 reads as "42".
QString textForm(const Json& o, const char* key) {
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    if (it->is_string()) return QString::fromStdString(it->get<std::string>());
    return QString::fromStdString(it->dump());
}

std::optional<Json> objectOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QByteArray utf8 = text.toUtf8();
    // The view points into utf8, which must therefore outlive the parse.
    Json j = parseReceivedJson(std::string_view(utf8.constData(), size_t(utf8.size())));
    if (!j.is_object()) return std::nullopt;
    return j;
}

// Both wordings are looked up by friendNotice, so dropping or editing one stops messages that
// carry it from being recognised.
const QString kFriendNotice = QStringLiteral("你们现在已经是好友了");
const QString kFriendNoticeOld = QStringLiteral("你们现在成为了好友");

} // namespace

// ---- call records ----

namespace {
// Rebuilds the signal so that the record's methods share CallSignal's rules. A field added to the
// record has to be copied here and in tryParse.
CallSignal signalOf(const CallRecord& r) {
    CallSignal s;
    s.action = r.action;
    s.callID = r.callID;
    s.kind = r.kind;
    s.from = r.from;
    s.to = r.to;
    s.caller = r.caller;
    s.seconds = r.seconds;
    return s;
}
} // namespace

std::optional<CallRecord> CallRecord::tryParse(const TextMessage& m) {
    const std::optional<CallSignal> s = CallSignal::tryParse(m);
    if (!s) return std::nullopt;
    // Filled by position: the order must follow the member declarations, and swapping two of the
    // strings would still compile.
    return CallRecord{s->action, s->callID, s->kind, s->from, s->to, s->caller, s->seconds};
}

bool CallRecord::isTerminal() const { return CallSignal::isTerminalAction(action); }

QString CallRecord::initiator() const { return signalOf(*this).initiator(); }

bool CallRecord::partiesMatch(const TextMessage& m) const { return signalOf(*this).partiesOf(m); }

QString CallRecord::kindLabel() const { return signalOf(*this).kindLabel(); }

QString CallRecord::line() const { return signalOf(*this).line(); }

bool isFinalCall(const TextMessage& m) {
    const auto r = CallRecord::tryParse(m);
    return r && r->isTerminal() && r->partiesMatch(m);
}

// ---- labels ----

QString quoteLabel(const TextMessage& m) {
    // A shared moment wins over both the media word and the plain text.
    if (const std::optional<QString> moment = momentShareLine(m.card())) return *moment;
    if (m.mediaKind().isEmpty()) return m.text();
    QString word;
    if (m.mediaKind() == u"image") word = L(QStringLiteral("[图片]"));
    else if (m.mediaKind() == u"video") word = L(QStringLiteral("[视频]"));
    else if (m.mediaKind() == u"voice") word = L(QStringLiteral("[语音]"));
    else word = L(QStringLiteral("[文件]"));
    // A blank caption leaves the word alone, with no trailing space. A media kind not named above
    // gets the file word.
    const QString caption = m.text().trimmed();
    return caption.isEmpty() ? word : word + u' ' + caption;
}

// 1700000000 becomes 1700000000000, while zero and negative values pass unchanged. Millisecond
// times before September 2001 fall below the limit too and would be multiplied.
qint64 normalisedTime(qint64 t) { return t > 0 && t < 1000000000000LL ? t * 1000 : t; }

bool sameDay(qint64 a, qint64 b) {
    // Both sides are normalised, so seconds may be compared with milliseconds. The days are those
    // of the local time zone.
    return QDateTime::fromMSecsSinceEpoch(normalisedTime(a)).date() == QDateTime::fromMSecsSinceEpoch(normalisedTime(b)).date();
}

QString dayLabel(qint64 t) {
    if (t < 1) return {};
    // Used as milliseconds from here on, without normalising.
    const qint64 now = Clock::now();
    if (sameDay(t, now)) return L(QStringLiteral("今天"));
    if (sameDay(t, now - 86400000LL)) return L(QStringLiteral("昨天"));
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(normalisedTime(t));
    return qzDate(at, at.date().year() != QDateTime::fromMSecsSinceEpoch(now).date().year());
}

// ---- control payloads ----

bool rowrules::announcementQuote(const QString& id) { return id.startsWith(u"ann:"); }
bool rowrules::announcementSender(const QString& userId) { return userId == u"mivora-official"; }

std::optional<QString> rowrules::forwardedFrom(const QString& quoteName) {
    static const QString marker = QStringLiteral("转发自 ");
    if (const auto from = takeL(quoteName, QStringLiteral("转发自 %s")); from && from->size() == 1 && !from->first().trimmed().isEmpty())
        return from->first().trimmed();
    // A name before the marker ("Ann：转发自 …", a forward forwarded again).
    const qsizetype at = quoteName.lastIndexOf(marker);
    // The search above takes the last marker, so a name forwarded several times yields what
    // follows the final one: "Ann：转发自 Bob" gives "Bob". A marker with nothing after it counts as
    // no forward.
    if (at < 0) return std::nullopt;
    const QString rest = quoteName.mid(at + marker.size()).trimmed();
    return rest.isEmpty() ? std::nullopt : std::optional<QString>(rest);
}

bool rowrules::announcementForward(const TextMessage& m) {
    const auto from = forwardedFrom(m.quoteName());
    // The source name alone is not enough, since another chat could bear the same title; the
    // quoted text has to match as well.
    return from && matchesL(*from, QStringLiteral("官方公告")) && matchesL(m.quoteText(), QStringLiteral("查看详情"));
}

bool rowrules::friendNotice(const QString& text) { return matchesL(text, kFriendNotice) || matchesL(text, kFriendNoticeOld); }

bool isSingleEmoji(const QString& text) {
    if (text.isEmpty()) return false;
    QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, text);
    // The first boundary must be the end of the text: "ab" stops at 1 of 2 and fails. A single
    // letter passes here and is left to the emoji test below.
    if (f.toNextBoundary() != text.size()) return false;
    const QList<KxSpan> spans = kxEmojiSpans(text, {});
    return spans.size() == 1 && spans.first().emoji;
}

std::optional<ReactPayload> reactionOf(const QString& text) {
    const auto o = objectOf(text);
    if (!o) return std::nullopt;
    // A target sent as a number is accepted, as textForm turns it into text.
    ReactPayload r{textForm(*o, "emoji"), textForm(*o, "target")};
    if (r.emoji.isEmpty() || r.target.isEmpty() || !isSingleEmoji(r.emoji)) return std::nullopt;
    return r;
}

// ---- sizes ----

qreal voiceBarWidth(qint64 seconds) {
    const qint64 s = std::clamp<qint64>(seconds, 1, 60);
    // Grows evenly from 148 at one second to 208 at sixty; 31 seconds give about 178.5. Values
    // outside that range take the nearer end.
    return 148.0 + qreal(s - 1) * 60.0 / 59.0;
}

QString voiceDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    // Minutes are not split into hours: 3725 seconds read "62:05".
    return QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString draftDuration(qint64 seconds) {
    const qint64 s = std::max<qint64>(0, seconds);
    return QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0'));
}

PinMeterState pinMeter(int count, int index) {
    PinMeterState st;
    st.segments = std::clamp(count, 1, 6);
    // The inner max keeps the bounds valid when there are no pins, which gives one segment with
    // index 0 lit.
    const int i = std::clamp(index, 0, std::max(0, count - 1));
    // Up to six pins have a segment each. Beyond that the index is scaled: pin 4 of 9 lights 4 * 6
    // / 9 = 2, so neighbouring pins can share a segment.
    st.lit = count <= 6 ? i : std::clamp(i * 6 / count, 0, 5);
    return st;
}

} // namespace qz
