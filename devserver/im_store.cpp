/*
 * Keeps the messages of the loopback backend in SQL tables and numbers them per conversation. A
 * sent message is checked, given a conversation ID from its session type and ends, then stored
 * under the next seq, and its participants are joined to the conversation; later reads find a
 * user's conversations through those join rows. The message itself lives encoded in one column, so
 * marking it read or revoking it means decoding, changing and storing it again under the same seq.
 * What one user deletes or clears is kept in per-user rows, which leaves the shared messages
 * untouched for the others.
 */
#include "im_store.h"

#include <QCryptographicHash>
#include <QSet>
#include <algorithm>

#include <nlohmann/json.hpp>

#include "clock.h"
#include "dev_db.h"
#include "dev_server.h"

namespace qz::dev {

namespace {

// Runs each time a store is constructed, so every statement carries IF NOT EXISTS and leaves
// existing rows alone. A changed column here does not reach a database that already has the table.
void createTables(Db& db) {
    // max_seq is a counter of its own, not derived from the stored rows; it is what the next seq
    // is counted from.
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS im_conversations ("
                           "conversation_id TEXT PRIMARY KEY, max_seq INTEGER NOT NULL DEFAULT 0)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS im_messages ("
                           "conversation_id TEXT NOT NULL, seq INTEGER NOT NULL, client_msg_id TEXT NOT NULL,"
                           "server_msg_id TEXT NOT NULL, send_time INTEGER NOT NULL, data BLOB NOT NULL,"
                           "PRIMARY KEY (conversation_id, seq))"));
    // Not unique: the same client_msg_id may stand under several seqs of a conversation, and
    // messageByClientID then takes the highest.
    db.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS im_messages_client ON im_messages (conversation_id, client_msg_id)"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS im_user_conversations ("
                           "user_id TEXT NOT NULL, conversation_id TEXT NOT NULL, min_seq INTEGER NOT NULL DEFAULT 0,"
                           "has_read_seq INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (user_id, conversation_id))"));
    db.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS im_user_deleted ("
                           "user_id TEXT NOT NULL, conversation_id TEXT NOT NULL, seq INTEGER NOT NULL,"
                           "PRIMARY KEY (user_id, conversation_id, seq))"));
}

MsgData rowMessage(const QVariantMap& row) { return MsgData::decode(row.value(QStringLiteral("data")).toByteArray()); }

} // namespace

// One store per server: an existing direct child is reused, otherwise a new one is made with the
// server as parent, which then owns and deletes it.
ImStore& ImStore::of(DevServer& server) {
    if (auto* s = server.findChild<ImStore*>(QString(), Qt::FindDirectChildrenOnly)) return *s;
    return *new ImStore(server.db(), &server);
}

ImStore::ImStore(Db& db, QObject* parent) : QObject(parent), db_(db) { createTables(db_); }

// Sorting makes the ID the same in both directions: a message from "u2" to "u1" and its reply both
// give "si_u1_u2". The order is that of strings, so "10" comes before "9". markReadBy relies on
// the "si_" prefix.
QString ImStore::singleConversationID(const QString& a, const QString& b) {
    QStringList pair{a, b};
    std::sort(pair.begin(), pair.end());
    return QStringLiteral("si_") + pair.join(QLatin1Char('_'));
}

QString ImStore::groupConversationID(const QString& groupID) { return QStringLiteral("sg_") + groupID; }

QString ImStore::notificationConversationID(const QString& a, const QString& b) {
    QStringList pair{a, b};
    std::sort(pair.begin(), pair.end());
    return QStringLiteral("n_") + pair.join(QLatin1Char('_'));
}

QString ImStore::notificationConversationID(const QString& groupID) { return QStringLiteral("n_") + groupID; }

// An empty result means the message lacks the ends its session type needs; send turns that into an
// argument error. For a notification the group wins over the pair when both are filled in.
QString ImStore::conversationIDOf(const MsgData& m) {
    switch (m.sessionType) {
    case SessionType::Single:
        return m.sendID.isEmpty() || m.recvID.isEmpty() ? QString() : singleConversationID(m.sendID, m.recvID);
    case SessionType::Group: return m.groupID.isEmpty() ? QString() : groupConversationID(m.groupID);
    case SessionType::Notification:
        if (!m.groupID.isEmpty()) return notificationConversationID(m.groupID);
        return m.sendID.isEmpty() || m.recvID.isEmpty() ? QString() : notificationConversationID(m.sendID, m.recvID);
    default: return {};
    }
}

void ImStore::setGroupMembersResolver(std::function<QStringList(const QString&)> resolver) {
    groupMembers_ = std::move(resolver);
}

QStringList ImStore::groupMembers(const QString& groupID) const {
    return groupMembers_ ? groupMembers_(groupID) : QStringList();
}

// The sender comes first and nobody appears twice, so a message to oneself gives one participant.
// Without a resolver a group message has only its sender here. A Single message ignores any
// groupID it carries.
QStringList ImStore::participantsOf(const MsgData& m) const {
    QStringList out;
    auto add = [&out](const QString& id) {
        if (!id.isEmpty() && !out.contains(id)) out << id;
    };
    add(m.sendID);
    if (!m.groupID.isEmpty() && m.sessionType != SessionType::Single) {
        for (const QString& id : groupMembers(m.groupID)) add(id);
    } else {
        add(m.recvID);
    }
    return out;
}

// IGNORE matters: a user who is already joined keeps min_seq and has_read_seq, which a replacing
// insert would set back to 0.
void ImStore::join(const QString& userID, const QString& conversationID) {
    db_.exec(QStringLiteral("INSERT OR IGNORE INTO im_user_conversations (user_id, conversation_id) VALUES (?, ?)"),
             {userID, conversationID});
}

MsgData ImStore::send(MsgData m) {
    // All refusals come before the counter or the database is touched, so a refused message leaves
    // no gap in the seqs.
    if (m.sendID.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("sendID is empty"));
    if (m.clientMsgID.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("clientMsgID is empty"));
    if (m.content.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("content is empty"));
    if (m.sessionType != SessionType::Single && m.sessionType != SessionType::Group &&
        m.sessionType != SessionType::Notification)
        throw ApiError(Err::Args, {}, QStringLiteral("sessionType is invalid"));
    const QString conversationID = conversationIDOf(m);
    if (conversationID.isEmpty()) throw ApiError(Err::Args, {}, QStringLiteral("recvID or groupID is empty"));

    const qint64 now = Clock::now();
    // Times given by the caller are kept and only missing ones filled in; status and isRead are
    // overwritten whatever the caller sent.
    if (m.sendTime <= 0) m.sendTime = now;
    if (m.createTime <= 0) m.createTime = m.sendTime;
    m.status = MsgStatus::Sent;
    m.isRead = false;
    // The counter keeps server IDs apart when the same clientMsgID is sent twice within one
    // reading of the clock.
    ++serverCounter_;
    m.serverMsgID = QString::fromLatin1(
        QCryptographicHash::hash((m.clientMsgID + QString::number(now) + QString::number(serverCounter_)).toUtf8(),
                                 QCryptographicHash::Md5)
            .toHex());
    // Returns with a server ID and times but without taking a seq or joining anyone, so such a
    // message never shows up in pull or in the max seqs.
    if (!m.option(QStringLiteral("history"))) return m;   // online-only: delivered, never kept

    // Raising the counter, reading it back and storing the row belong in one transaction; apart,
    // two sends could read the same max_seq and the second row would replace the first. With
    // max_seq at 4 the message gets seq 5. The group members resolver is also called inside this
    // transaction.
    db_.transaction([&] {
        db_.exec(QStringLiteral("INSERT OR IGNORE INTO im_conversations (conversation_id, max_seq) VALUES (?, 0)"),
                 {conversationID});
        db_.exec(QStringLiteral("UPDATE im_conversations SET max_seq = max_seq + 1 WHERE conversation_id = ?"),
                 {conversationID});
        m.seq = db_.scalar(QStringLiteral("SELECT max_seq FROM im_conversations WHERE conversation_id = ?"),
                           {conversationID})
                    .toLongLong();
        storeRow(m, conversationID);
        for (const QString& id : participantsOf(m)) join(id, conversationID);
    });
    return m;
}

// The key is conversation and seq, so storing a message again under its seq replaces it; revoke
// and markReadBy depend on that. Readers decode only data, the other columns serve for lookup.
void ImStore::storeRow(const MsgData& m, const QString& conversationID) {
    db_.exec(QStringLiteral("INSERT OR REPLACE INTO im_messages (conversation_id, seq, client_msg_id, server_msg_id,"
                            " send_time, data) VALUES (?, ?, ?, ?, ?, ?)"),
             {conversationID, m.seq, m.clientMsgID, m.serverMsgID, m.sendTime, m.encode()});
}

qint64 ImStore::maxSeq(const QString& conversationID) const {
    return db_.scalar(QStringLiteral("SELECT max_seq FROM im_conversations WHERE conversation_id = ?"), {conversationID})
        .toLongLong();
}

// MIN over no rows is NULL, which becomes 0; callers have to read 0 as "nothing stored".
qint64 ImStore::minSeq(const QString& conversationID) const {
    return db_.scalar(QStringLiteral("SELECT MIN(seq) FROM im_messages WHERE conversation_id = ?"), {conversationID})
        .toLongLong();
}

// Conversations where no seq has been given out yet are left out, while minSeqs lists every joined
// one.
std::map<QString, qint64> ImStore::maxSeqs(const QString& userID) const {
    std::map<QString, qint64> out;
    const auto rows = db_.rows(QStringLiteral("SELECT c.conversation_id AS id, c.max_seq AS seq FROM im_conversations c"
                                              " JOIN im_user_conversations u ON u.conversation_id = c.conversation_id"
                                              " WHERE u.user_id = ? AND c.max_seq > 0"),
                               {userID});
    for (const auto& r : rows) out[r.value(QStringLiteral("id")).toString()] = r.value(QStringLiteral("seq")).toLongLong();
    return out;
}

std::map<QString, qint64> ImStore::minSeqs(const QString& userID) const {
    std::map<QString, qint64> out;
    const auto rows = db_.rows(QStringLiteral("SELECT u.conversation_id AS id, u.min_seq AS userMin,"
                                              " (SELECT MIN(seq) FROM im_messages m WHERE m.conversation_id = u.conversation_id) AS first"
                                              " FROM im_user_conversations u WHERE u.user_id = ?"),
                               {userID});
    for (const auto& r : rows) {
        const qint64 first = r.value(QStringLiteral("first")).toLongLong();
        // The first seq the user may see is the later of the oldest stored one and the user's own
        // limit: with messages from 1 and a limit of 8 after a clear, the result is 8. Single
        // deletions do not move it.
        out[r.value(QStringLiteral("id")).toString()] = std::max(first, r.value(QStringLiteral("userMin")).toLongLong());
    }
    return out;
}

QStringList ImStore::conversationIDs(const QString& userID) const {
    QStringList out;
    for (const auto& r : db_.rows(QStringLiteral("SELECT conversation_id FROM im_user_conversations WHERE user_id = ?"
                                                 " ORDER BY conversation_id"),
                                  {userID}))
        out << r.value(QStringLiteral("conversation_id")).toString();
    return out;
}

// Asks the join rows, not the group's resolver: a new group member counts only once a message has
// been stored with them among the participants, or another call has joined them.
bool ImStore::isMember(const QString& userID, const QString& conversationID) const {
    return db_.row(QStringLiteral("SELECT 1 FROM im_user_conversations WHERE user_id = ? AND conversation_id = ?"),
                   {userID, conversationID})
        .has_value();
}

std::optional<MsgData> ImStore::message(const QString& conversationID, qint64 seq) const {
    const auto row = db_.row(QStringLiteral("SELECT data FROM im_messages WHERE conversation_id = ? AND seq = ?"),
                             {conversationID, seq});
    if (!row) return std::nullopt;
    return rowMessage(*row);
}

std::optional<MsgData> ImStore::messageByClientID(const QString& conversationID, const QString& clientMsgID) const {
    const auto row = db_.row(QStringLiteral("SELECT data FROM im_messages WHERE conversation_id = ? AND client_msg_id = ?"
                                            " ORDER BY seq DESC LIMIT 1"),
                             {conversationID, clientMsgID});
    if (!row) return std::nullopt;
    return rowMessage(*row);
}

std::map<QString, PullMsgs> ImStore::pull(const QString& userID, const QList<SeqRange>& ranges) const {
    std::map<QString, PullMsgs> out;
    for (const SeqRange& range : ranges) {
        // Creates the entry even for a conversation the user has not joined, so the answer names
        // every requested one. If a conversation is asked for twice, its messages add up while
        // isEnd and endSeq are those of the last range.
        PullMsgs& pm = out[range.conversationID];
        if (!isMember(userID, range.conversationID)) {
            pm.isEnd = true;
            continue;
        }
        const auto member = db_.row(QStringLiteral("SELECT min_seq FROM im_user_conversations WHERE user_id = ? AND conversation_id = ?"),
                                    {userID, range.conversationID});
        const qint64 userMin = member ? member->value(QStringLiteral("min_seq")).toLongLong() : 0;
        // The floor of 1 covers a conversation with no stored messages, where minSeq gives 0.
        const qint64 first = std::max({minSeq(range.conversationID), userMin, qint64(1)});
        const qint64 begin = std::max(range.begin, first);
        const qint64 end = range.end;
        QList<MsgData> found;
        if (begin <= end) {
            // Deleted messages are filtered out in the query, so they don't use up the range's
            // num.
            const auto rows = db_.rows(
                QStringLiteral("SELECT data FROM im_messages m WHERE conversation_id = ? AND seq BETWEEN ? AND ?"
                               " AND NOT EXISTS (SELECT 1 FROM im_user_deleted d WHERE d.user_id = ?"
                               " AND d.conversation_id = m.conversation_id AND d.seq = m.seq) ORDER BY seq DESC"),
                {range.conversationID, begin, end, userID});
            // Rows come newest first, so num keeps the newest ones, and prepending restores
            // ascending order. For 1 to 10 with num 3 the result is 8, 9, 10; a num of 0 or less
            // sets no limit.
            for (const auto& r : rows) {
                if (range.num > 0 && found.size() >= range.num) break;
                found.prepend(rowMessage(r));
            }
        }
        pm.msgs += found;
        // The end is the oldest seq visible to the user, not the end of the range. In the example
        // above 8 is greater than 1, so more remains. If the user deleted seq 1, a pull that
        // starts at 2 is not yet the end, but the following pull of 1 to 1 finds nothing and
        // reports it, as begin is 1.
        pm.isEnd = found.isEmpty() ? begin <= first : found.first().seq <= first;
        pm.endSeq = found.isEmpty() ? 0 : found.last().seq;
    }
    return out;
}

// Overwrites the message in place: seq, clientMsgID and sender stay, while the former content is
// gone for everyone. No new seq is used, so max_seq does not show that anything changed; the
// returned message is what a caller can announce. An unknown seq gives nullopt.
std::optional<MsgData> ImStore::revoke(const QString& conversationID, qint64 seq, const QString& revokerID) {
    auto m = message(conversationID, seq);
    if (!m) return std::nullopt;
    nlohmann::ordered_json detail = {{"revokerID", revokerID.toStdString()},
                                     {"revokerRole", 0},
                                     {"clientMsgID", m->clientMsgID.toStdString()},
                                     {"revokerNickname", ""},
                                     {"revokeTime", Clock::now()},
                                     {"sourceMessageSendTime", m->sendTime},
                                     {"sourceMessageSendID", m->sendID.toStdString()},
                                     {"sourceMessageSenderNickname", m->senderNickname.toStdString()},
                                     {"sessionType", m->sessionType},
                                     {"seq", m->seq},
                                     {"ex", ""}};
    const std::string text = detail.dump();
    m->contentType = 2101;
    m->content = QByteArray(text.data(), qsizetype(text.size()));
    db_.transaction([&] { storeRow(*m, conversationID); });
    return m;
}

// Only records what to hide from this user. Repeated seqs are ignored, and a seq need not exist.
void ImStore::deleteForUser(const QString& userID, const QString& conversationID, const QList<qint64>& seqs) {
    db_.transaction([&] {
        for (qint64 seq : seqs)
            db_.exec(QStringLiteral("INSERT OR IGNORE INTO im_user_deleted (user_id, conversation_id, seq) VALUES (?, ?, ?)"),
                     {userID, conversationID, seq});
    });
}

void ImStore::clearForUser(const QString& userID, const QString& conversationID) {
    db_.transaction([&] {
        // The update below changes nothing without a row, so the user is joined first.
        join(userID, conversationID);
        // One past the highest seq hides all messages so far and nothing later: with max_seq 7 the
        // limit is 8, and the next message, seq 8, is visible.
        db_.exec(QStringLiteral("UPDATE im_user_conversations SET min_seq = ? WHERE user_id = ? AND conversation_id = ?"),
                 {maxSeq(conversationID) + 1, userID, conversationID});
    });
}

qint64 ImStore::hasReadSeq(const QString& userID, const QString& conversationID) const {
    return db_.scalar(QStringLiteral("SELECT has_read_seq FROM im_user_conversations WHERE user_id = ? AND conversation_id = ?"),
                      {userID, conversationID})
        .toLongLong();
}

// The read position only moves forward and never past the last message: with max_seq 5, a request
// for 9 stores 5, and a later one for 3 changes nothing.
void ImStore::setHasReadSeq(const QString& userID, const QString& conversationID, qint64 seq) {
    const qint64 capped = std::min(seq, maxSeq(conversationID));
    db_.transaction([&] {
        join(userID, conversationID);
        db_.exec(QStringLiteral("UPDATE im_user_conversations SET has_read_seq = ? WHERE user_id = ? AND conversation_id = ?"
                                " AND has_read_seq < ?"),
                 {capped, userID, conversationID, capped});
    });
}

// Works on one-to-one conversations only, since isRead is a single flag in the shared message and
// could not tell several readers apart. The user's own messages are skipped: only the other side
// can make them read.
void ImStore::markReadBy(const QString& userID, const QString& conversationID, const QList<qint64>& seqs) {
    if (!conversationID.startsWith(QLatin1String("si_"))) return;
    db_.transaction([&] {
        for (qint64 seq : seqs) {
            std::optional<MsgData> m = message(conversationID, seq);
            if (!m || m->isRead || m->sendID == userID) continue;
            m->isRead = true;
            // The flag is part of the encoded data, so the whole row is written again under its
            // seq.
            storeRow(*m, conversationID);
        }
    });
}

} // namespace qz::dev
