// Message history and read state over the IM server's HTTP API: the catch-up, seq ranges, the
// window around one message, read cursors, and recall/delete/clear.

#include <QSet>
#include <QStringDecoder>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "server/social_api.h"
#include "server/social_api_read.h"

namespace qz {

using namespace socialread;

namespace {

// Reads conversations by sequence number: newest_seq gives the top of each one, pull_msg_by_seq
// the entries of a range, and textFromServer turns entries into messages that are then sorted by
// send time. pullSeqRange is the step shared by findSeq, copiesFrom and messagesAround, while
// recentMessages covers many conversations in one pull and also reports recalled and deleted
// entries. The remaining calls send read marks and removals. rememberGroupRead differs from them
// by storing its cursor in the user's profile, under profileGate.
constexpr int kRevokeType = 2101;
constexpr int kDeletedStatus = 4;
// How much later than this computer's clock another sender's clock may date a message stored
// before a given moment, for the search of a send's copy. Larger only makes a late search longer;
// the search stops early on a clock further ahead only when that message and the copy lie a
// whole window apart, which takes 80 messages within one acknowledgement wait.
constexpr qint64 kCopyClockSlackMs = 5000;

// Both ends are inclusive. Callers pass a num at least as large as the span, so that the count
// does not cut the range short.
Json seqRange(const QString& conversationID, qint64 begin, qint64 end, qint64 num) {
    Json r = Json::object();
    r["conversationID"] = js(conversationID);
    r["begin"] = begin;
    r["end"] = end;
    r["num"] = num;
    return r;
}

// The message lists of a pull reply's "msgs": "Msgs" or, when that is absent, "msgs".
QList<Json> pulledEntries(const Json& reply) {
    QList<Json> out;
    auto msgs = reply.find("msgs");
    if (msgs == reply.end() || !msgs->is_object()) return out;
    // The reply groups its lists by conversation. The key is not carried along, so entries of
    // several conversations end up in one flat list.
    for (const auto& [conv, group] : msgs->items()) {
        if (!group.is_object()) continue;
        auto list = group.find("Msgs");
        if (list == group.end()) list = group.find("msgs");
        if (list == group.end() || !list->is_array()) continue;
        for (const auto& e : *list)
            if (e.is_object()) out.append(e);
    }
    return out;
}

void sortBySendTime(QList<TextMessage>& messages) {
    // Stable, so messages with equal send times keep the order in which they were pulled.
    std::stable_sort(messages.begin(), messages.end(),
                     [](const TextMessage& a, const TextMessage& b) { return a.sendTime() < b.sendTime(); });
}

QString decodeContent(const QString& content) {
    const QByteArray raw = content.toLatin1();
    // Padded Base64 has a length divisible by 4. A character outside Latin-1 may be dropped or
    // replaced by the conversion: the size comparison catches the first case, and a question mark
    // makes the strict decoding below fail.
    if (content.size() % 4 != 0 || raw.size() != content.size()) return content;
    auto decoded = QByteArray::fromBase64Encoding(raw, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return content;
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    // Plain text can look like Base64: "abcd" decodes to the bytes 69 B7 1D, and B7 cannot start a
    // UTF-8 character, so the original text is returned.
    if (utf8.hasError()) return content;
    return text;
}

} // namespace

// Yields nothing when the content is empty before or after decoding, so callers must skip such
// entries; the decision on recalled and deleted entries is left to them.
std::optional<TextMessage> SocialApi::textFromServer(const Json& entry) {
    const QString content = textAt(entry, "content");
    if (content.isEmpty()) return std::nullopt;
    const QString decoded = decodeContent(content);
    if (decoded.isEmpty()) return std::nullopt;
    MessagePayload p;
    p.clientMsgID = textAt(entry, "clientMsgID");
    p.contentType = int(intAt(entry, "contentType"));
    p.groupID = textAt(entry, "groupID");
    p.content = decoded;
    p.recvID = textAt(entry, "recvID");
    p.sendID = textAt(entry, "sendID");
    p.sendTime = intAt(entry, "sendTime");
    p.senderName = textAt(entry, "senderNickname");
    p.seq = intAt(entry, "seq");
    auto read = entry.find("isRead");
    // Only a boolean true counts as read; a missing field or another type leaves the message
    // unread.
    p.isRead = read != entry.end() && read->is_boolean() && read->get<bool>();
    return messageFromPayload(std::move(p));
}

QList<TextMessage> SocialApi::messagesFromPull(const Json& reply) {
    QList<TextMessage> out;
    for (const Json& e : pulledEntries(reply)) {
        // Recalled and deleted entries vanish here without a trace, so a pulled range can hold
        // fewer messages than its span, and findSeq cannot find such a message.
        if (intAt(e, "contentType") == kRevokeType || intAt(e, "status") == kDeletedStatus) continue;
        if (auto m = textFromServer(e)) out.append(*m);
    }
    sortBySendTime(out);
    return out;
}

// pulledTo maps a conversation to the highest seq the caller already has. Each conversation gets
// at most its newest 50 messages, and older ones are reported as a gap in unpulled.
QCoro::Task<ChatHistory> SocialApi::recentMessages(QHash<QString, qint64> pulledTo) {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    const QString newestRoute = QStringLiteral("/msg/newest_seq");
    const Json newest = co_await im(newestRoute, body);
    auto maxSeqs = newest.find("maxSeqs");
    if (maxSeqs == newest.end() || !maxSeqs->is_object() || maxSeqs->empty()) co_return ChatHistory{};
    ChatHistory history;
    Json ranges = Json::array();
    const auto minSeqs = newest.find("minSeqs");
    for (const auto& [key, value] : maxSeqs->items()) {
        // Recorded before the check on top, so a conversation without messages is still listed.
        history.conversationIDs.append(qs(key));
        const qint64 top = asInt(value);
        if (top < 1) continue;
        history.tops.insert(qs(key), top);
        // With top 120, from is 71. If the caller has pulled to 100, begin is 101 and only 101 to
        // 120 are asked for; if it has pulled to 120, begin is 121 and no range is added.
        const qint64 from = top < 50 ? 1 : top - 49;
        const qint64 begin = std::max(from, pulledTo.value(qs(key), 0) + 1);
        if (begin <= top) ranges.push_back(seqRange(qs(key), begin, top, 50));
        // The lowest seq available to the user, never below 1. For top 120 and a minimum of 1 the
        // gap is 1 to 70; for a minimum of 80 there is none. The gap is measured from the
        // 50-message window and ignores pulledTo.
        const qint64 first = minSeqs != newest.end() && minSeqs->is_object() ? std::max<qint64>(1, intAt(*minSeqs, key.c_str())) : 1;
        if (first < from) history.unpulled.insert(qs(key), {first, from - 1});
    }
    // Nothing new to pull, but the conversation IDs, tops and gaps gathered so far are still
    // returned.
    if (ranges.empty()) co_return history;
    Json pull = Json::object();
    pull["userID"] = js(session.userID);
    pull["seqRanges"] = std::move(ranges);
    pull["order"] = 0;
    const QString route = QStringLiteral("/msg/pull_msg_by_seq");
    const Json reply = co_await im(route, pull);
    for (const Json& e : pulledEntries(reply)) {
        const QString id = textAt(e, "clientMsgID");
        if (!id.isEmpty() && (intAt(e, "contentType") == kRevokeType || intAt(e, "status") == kDeletedStatus)) {
            history.revokedIDs.append(id);
            // Both kinds are listed in revokedIDs, but only a recall that is not also marked
            // deleted produces a notice with sender and target.
            if (intAt(e, "contentType") == kRevokeType && intAt(e, "status") != kDeletedStatus)
                history.recalls.append(RevokeNotice{id, textAt(e, "sendID"), textAt(e, "recvID"), textAt(e, "groupID")});
            continue;
        }
        if (auto m = textFromServer(e)) history.messages.append(*m);
    }
    // The pull lists entries conversation by conversation; sorting merges them into one timeline.
    sortBySendTime(history.messages);
    co_return history;
}

QCoro::Task<QList<TextMessage>> SocialApi::pullSeqRange(QString conversationID, qint64 begin, qint64 end) {
    // Seqs start at 1. An impossible range gives an empty list without a request.
    if (conversationID.isEmpty() || end < begin || begin < 1) co_return QList<TextMessage>{};
    Json body = Json::object();
    body["userID"] = js(session.userID);
    // num equals the span, for example 80 for 41 to 120.
    body["seqRanges"] = Json::array({seqRange(conversationID, begin, end, end - begin + 1)});
    body["order"] = 0;
    const QString route = QStringLiteral("/msg/pull_msg_by_seq");
    const Json reply = co_await im(route, body);
    co_return messagesFromPull(reply);
}

// Walks back from the newest message, so recent ones are found fastest and a missing one costs a
// pull for every 80 seqs. Returns 0 when nothing matches, which is never a valid seq.
QCoro::Task<qint64> SocialApi::findSeq(QString conversationID, QString clientMsgID) {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/msg/newest_seq");
    const Json newest = co_await im(route, body);
    auto maxSeqs = newest.find("maxSeqs");
    if (maxSeqs == newest.end() || !maxSeqs->is_object()) co_return 0;
    qint64 top = intAt(*maxSeqs, conversationID.toStdString().c_str());
    while (top > 0) {
        // Windows of 80 that neither overlap nor leave gaps: for top 200 they are 121 to 200, 41
        // to 120 and 1 to 40.
        const qint64 start = top < 81 ? 1 : top - 79;
        const auto window = co_await pullSeqRange(conversationID, start, top);
        for (const auto& m : window)
            if (m.clientMsgID() == clientMsgID) co_return m.seq();
        if (start == 1) break;
        top = start - 1;
    }
    co_return 0;
}

QCoro::Task<QList<TextMessage>> SocialApi::copiesFrom(QString conversationID, QStringList clientMsgIDs, qint64 fromSeq, qint64 storedBy) {
    QList<TextMessage> found;
    if (conversationID.isEmpty() || clientMsgIDs.isEmpty()) co_return found;
    Json body = Json::object();
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/msg/newest_seq");
    const Json newest = co_await im(route, body);
    auto maxSeqs = newest.find("maxSeqs");
    if (maxSeqs == newest.end() || !maxSeqs->is_object()) co_return found;
    const qint64 top = intAt(*maxSeqs, conversationID.toStdString().c_str());
    QSet<QString> wanted(clientMsgIDs.cbegin(), clientMsgIDs.cend());
    // Nearest first: a copy, if any, was stored soon after the send left, and before any message
    // sent once storedBy had passed. The senders' clocks date the messages: one dated a little
    // past it may still have come first.
    bool past = false;
    // Walks forward, unlike findSeq: from 100 with top 250 it pulls 100 to 179, then 180 to 250.
    // It ends early once all IDs are found or a message is dated past the limit.
    for (qint64 begin = std::max<qint64>(1, fromSeq); begin <= top && !wanted.isEmpty() && !past; begin += 80) {
        const qint64 end = std::min(top, begin + 79);
        const auto window = co_await pullSeqRange(conversationID, begin, end);
        for (const auto& m : window) {
            // remove() succeeds once per ID, so a second message with the same ID is not added
            // again.
            if (wanted.remove(m.clientMsgID())) found << m;
            // A storedBy of 0 or less turns the time limit off. With 10000, a message dated 15001
            // ends the search and one dated 15000 does not. The current window is still read to
            // its end, since the wanted copy may come after that message.
            if (storedBy > 0 && m.sendTime() > storedBy + kCopyClockSlackMs) past = true;
        }
    }
    co_return found;
}

QCoro::Task<QList<TextMessage>> SocialApi::messagesAround(QString conversationID, QString clientMsgID, qint64 seq) {
    const qint64 target = seq > 0 ? seq : co_await findSeq(conversationID, clientMsgID);
    if (target < 1) co_return QList<TextMessage>{};
    // Up to 30 seqs on each side: target 100 gives 70 to 130, target 20 gives 1 to 50.
    auto window = co_await pullSeqRange(conversationID, target < 31 ? 1 : target - 30, target + 30);
    // Without an ID there is nothing to check the window against, so the given seq is taken at its
    // word.
    if (clientMsgID.isEmpty()) co_return window;
    for (const auto& m : window)
        if (m.clientMsgID() == clientMsgID) co_return window;
    // The window does not contain the message, so the seq did not lead to it. Searching by ID
    // gives the position to use instead, and failure returns an empty list rather than unrelated
    // messages.
    const qint64 fresh = co_await findSeq(conversationID, clientMsgID);
    if (fresh < 1) co_return QList<TextMessage>{};
    co_return co_await pullSeqRange(conversationID, fresh < 31 ? 1 : fresh - 30, fresh + 30);
}

QCoro::Task<QHash<QString, ReadCursor>> SocialApi::readCursors() {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    const QString route = QStringLiteral("/msg/get_conversations_has_read_and_max_seq");
    const Json reply = co_await im(route, body);
    QHash<QString, ReadCursor> out;
    auto seqs = reply.find("seqs");
    if (seqs == reply.end() || !seqs->is_object()) co_return out;
    for (const auto& [key, value] : seqs->items())
        if (value.is_object()) out.insert(qs(key), ReadCursor{intAt(value, "hasReadSeq")});
    co_return out;
}

QCoro::Task<void> SocialApi::markConversationRead(QString conversationID, qint64 hasReadSeq, QList<qint64> seqs) {
    // An empty seqs sends nothing, even with a higher hasReadSeq, so the caller has to name the
    // messages it marks.
    if (conversationID.isEmpty() || seqs.isEmpty()) co_return;
    Json list = Json::array();
    for (qint64 s : seqs) list.push_back(s);
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["conversationID"] = js(conversationID);
    body["seqs"] = std::move(list);
    body["hasReadSeq"] = hasReadSeq;
    const QString route = QStringLiteral("/msg/mark_conversation_as_read");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::rememberGroupRead(QString key, qint64 seq) {
    if (key.isEmpty() || seq < 1) co_return;
    // Held across reading the profile, changing the map and writing it back. Without it, two calls
    // for different keys could start from the same map, and the later write would drop the other's
    // cursor.
    auto held = co_await profileGate(session.userID).enter();
    const auto current = co_await findUser(session.userID);
    SeqMap reads = current ? current->reads : SeqMap{};
    // The cursor only moves forward: with 40 stored, a call with 35 writes nothing.
    if (seqIn(reads, key) >= seq) co_return;
    setSeqIn(reads, key, seq);
    ProfileParts parts;
    // The whole map is handed over, not just the changed key, which is why it starts from the
    // stored one.
    parts.readSeqs = reads;
    co_await writeProfilePart(current, std::move(parts));
}

QCoro::Task<void> SocialApi::revokeMine(QString conversationID, qint64 seq) {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["conversationID"] = js(conversationID);
    // The server is told the position in the conversation, not the client ID; findSeq can turn an
    // ID into one.
    body["seq"] = seq;
    const QString route = QStringLiteral("/msg/revoke_msg");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::deleteForMe(QString conversationID, QList<qint64> seqs) {
    Json list = Json::array();
    for (qint64 s : seqs) list.push_back(s);
    Json body = Json::object();
    body["userID"] = js(session.userID);
    body["conversationID"] = js(conversationID);
    body["seqs"] = std::move(list);
    const QString route = QStringLiteral("/msg/delete_msgs");
    co_await im(route, body);
}

QCoro::Task<void> SocialApi::clearConversation(QString conversationID) {
    Json body = Json::object();
    body["userID"] = js(session.userID);
    // The route takes a list of conversations, so the single ID is wrapped in an array.
    body["conversationIDs"] = Json::array({js(conversationID)});
    const QString route = QStringLiteral("/msg/clear_conversation_msg");
    co_await im(route, body);
}

} // namespace qz
