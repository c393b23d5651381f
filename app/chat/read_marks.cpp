#include "chat/read_marks.h"

#include <QSet>
#include <algorithm>

#include "chat/call_signal.h"
#include "chat/chat_model.h"

namespace qz {

namespace {
bool savedChat(const Thread& chat, const QString& me) { return !chat.isGroup() && chat.id() == me; }

// A message that never counts, whoever sent it and wherever it lies.
bool quietKind(const TextMessage& m) {
    const QString& kind = m.serviceKind();
    return kind == QLatin1String("react") || kind == QLatin1String("created") || kind == QLatin1String("edit") ||
           kind == QLatin1String("pin") || kind == QLatin1String("group_join");
}

// The seqs above the read position that no pull handed over count, but for those the chat holds
// after all (paged in, or pushed and numbered since) and those its hide notes took away. Those
// below a message of mine are taken as read: I wrote after them. Only while the chat still holds
// a message above them: a chat cleared or wiped since that pull holds nothing of what the pull
// found, and the next pull tells the range again.
qint64 unpulledUnread(const Thread& chat, const QString& me) {
    qint64 lo = std::max(chat.readSeq() + 1, chat.unpulledFrom());
    const qint64 hi = chat.unpulledTo();
    if (chat.unpulledFrom() < 1 || hi < lo) return 0;
    bool above = false;
    for (const TextMessage& m : chat.messages()) {
        if (m.seq() > hi) above = true;
        if (m.sendID() == me) lo = std::max(lo, m.seq() + 1);
    }
    if (!above || hi < lo) return 0;
    QSet<qint64> known;
    for (const TextMessage& m : chat.messages()) {
        if (m.seq() >= lo && m.seq() <= hi) known.insert(m.seq());
        if (isHideNote(m))
            for (const qint64 h : hideSeqs(m.text()))
                if (h >= lo && h <= hi) known.insert(h);
    }
    return hi - lo + 1 - known.size();
}

bool unpulledRange(const Thread& chat) { return chat.unpulledFrom() >= 1 && chat.unpulledTo() >= chat.unpulledFrom(); }
} // namespace

qint64 unreadOf(const Thread& chat, const QString& me) {
    // Everything in the chat with oneself is mine.
    qint64 n = savedChat(chat, me) ? 0 : unpulledUnread(chat, me);
    const ShownCalls calls(chat.messages());
    for (qsizetype i = 0; i < chat.messages().size(); ++i) {
        const TextMessage& m = chat.messages()[i];
        if (m.seq() < 1 || m.seq() <= chat.readSeq() || m.sendID() == me || quietKind(m)) continue;
        if (!calls.shows(i)) continue;
        ++n;
    }
    if (chat.greetAlert()) n = std::max<qint64>(n, 1);
    return n;
}

std::optional<qint64> unreadAfterAppend(const Thread& chat, qint64 before, const TextMessage& added, const QString& me) {
    const QList<TextMessage>& all = chat.messages();
    if (all.isEmpty() || all.constLast().clientMsgID() != added.clientMsgID() || chat.greetAlert() || isCallSignal(added) ||
        isHideNote(added))
        return std::nullopt;
    if (unpulledRange(chat) && !savedChat(chat, me)) {
        // Inside or below the range, or mine, it may change what the range counts; so does the
        // first message above it (the range counts only below a message the chat holds).
        if (added.seq() <= chat.unpulledTo() || added.sendID() == me) return std::nullopt;
        bool heldAbove = false;
        for (qsizetype i = all.size() - 2; i >= 0 && !heldAbove; --i) heldAbove = all[i].seq() > chat.unpulledTo();
        if (!heldAbove) return std::nullopt;
    }
    const bool counts = added.seq() >= 1 && added.seq() > chat.readSeq() && added.sendID() != me && !quietKind(added);
    return before + (counts ? 1 : 0);
}

void ReadMarks::restore(Thread& chat, const Stored& stored) {
    chat.setReadSeq(stored.readSeq);
    chat.setGreetAlert(stored.greetAlert);
    takeUnpulled(chat, stored.unpulledFrom, stored.unpulledTo);
}

void ReadMarks::readToNewest(Thread& chat) {
    for (const TextMessage& m : chat.messages()) chat.setReadSeq(std::max(chat.readSeq(), m.seq()));
}

void ReadMarks::recount(Thread& chat, const QString& me) { chat.setUnread(unreadOf(chat, me)); }

void ReadMarks::recountAppended(Thread& chat, const TextMessage& added, const QString& me) {
    if (const auto n = unreadAfterAppend(chat, chat.unread(), added, me)) chat.setUnread(*n);
    else recount(chat, me);
}

void ReadMarks::readAll(Thread& chat) {
    readToNewest(chat);
    chat.setUnread(0);
    chat.setGreetAlert(false);
}

bool ReadMarks::raiseReadSeq(Thread& chat, qint64 seq, const QString& me) {
    const qint64 unreadBefore = chat.unread();
    const qint64 readBefore = chat.readSeq();
    chat.setReadSeq(std::max(chat.readSeq(), seq));
    recount(chat, me);
    return chat.unread() != unreadBefore || chat.readSeq() != readBefore;
}

bool ReadMarks::takeUnpulled(Thread& chat, qint64 from, qint64 to) {
    // A range that is no range is none.
    if (from < 1 || to < from) from = to = 0;
    if (chat.unpulledFrom() == from && chat.unpulledTo() == to) return false;
    chat.setUnpulled(from, to);
    return true;
}

void ReadMarks::raiseGreeting(Thread& chat, const QString& me) {
    chat.setGreetAlert(true);
    recount(chat, me);
}

void ReadMarks::clearCounts(Thread& chat) {
    chat.setUnread(0);
    chat.mutableMentions().clear();
}

void ReadMarks::takeCount(Thread& chat, qint64 unread, qint64 readSeq) {
    chat.setUnread(std::max<qint64>(0, unread));
    chat.setReadSeq(std::max(chat.readSeq(), readSeq));
}

void ReadMarks::noteMention(Thread& chat, const QString& messageID) {
    if (!chat.mentions().contains(messageID)) chat.mutableMentions() << messageID;
}

bool ReadMarks::dropMention(Thread& chat, const QString& messageID) { return chat.mutableMentions().removeOne(messageID); }

bool ReadMarks::dropMentions(Thread& chat, const std::function<bool(const QString&)>& gone) {
    return chat.mutableMentions().removeIf(gone) > 0;
}

void ReadMarks::setMentions(Thread& chat, QStringList messageIDs) { chat.mutableMentions() = std::move(messageIDs); }

} // namespace qz
