// Which chats changed between two repaints, without a revision counter on every writer: each
// chat is held against a shallow copy of what its list row reads. Strings are implicitly shared,
// so the copy costs a few reference counts, and any write through the model detaches the chat's
// own value from it: an unchanged chat compares by pointers. The message list is held by its
// revision: a copy of it would make every message added copy the whole list.

#include "chat_model.h"

namespace qz {

ChatModel::RowSeen::RowSeen(const Thread& t)
    : chat(&t), id(t.id()), isGroup(t.isGroup()), title(t.title()), face(t.face()), draft(t.draft()), messagesRevision(t.messagesRevision()),
      mentions(t.mentions()), lastAt(t.lastAt()), baseAt(t.baseAt()), unread(t.unread()), wipeAt(t.wipeAt()), pinned(t.pinned()),
      muted(t.muted()), hidden(t.hidden()), color(t.color()), autoDeleteDays(t.autoDeleteDays()),
      voiceSeconds(t.voiceDraft() ? std::optional<qint64>(t.voiceDraft()->seconds) : std::nullopt) {}

namespace {

bool rowSeenText(const QString& a, const QString& b) { return a.isSharedWith(b) || a == b; }

} // namespace

bool ChatModel::RowSeen::sameAs(const Thread& t) const {
    const RowSeen& s = *this;
    return s.chat == &t && s.lastAt == t.lastAt() && s.baseAt == t.baseAt() && s.unread == t.unread() && s.wipeAt == t.wipeAt() &&
           s.pinned == t.pinned() && s.muted == t.muted() && s.hidden == t.hidden() && s.color == t.color() &&
           s.autoDeleteDays == t.autoDeleteDays() && s.isGroup == t.isGroup() && s.messagesRevision == t.messagesRevision() &&
           s.voiceSeconds == (t.voiceDraft() ? std::optional<qint64>(t.voiceDraft()->seconds) : std::nullopt) &&
           rowSeenText(s.id, t.id()) && rowSeenText(s.title, t.title()) && rowSeenText(s.face, t.face()) && rowSeenText(s.draft, t.draft()) &&
           (s.mentions.isSharedWith(t.mentions()) || s.mentions == t.mentions());
}

QStringList ChatModel::takeChanged() {
    QStringList changed;
    const int n = threads_.size();
    if (threads_.shape() == rowsSeenShape_ && size_t(n) == rowsSeen_.size()) {
        // The same chats in the same places: each is held against its own copy.
        for (int i = 0; i < n; ++i) {
            const Thread& t = threads_.at(i);
            RowSeen& seen = rowsSeen_[size_t(i)];
            if (seen.sameAs(t)) continue;
            seen = RowSeen(t);
            changed << t.key();
        }
        return changed;
    }
    // Chats came or went: matched by key, every new one and every gone one is named.
    QHash<QString, qsizetype> before;
    before.reserve(qsizetype(rowsSeen_.size()));
    for (size_t i = 0; i < rowsSeen_.size(); ++i)
        before.insert(threadKeyOf(rowsSeen_[i].id, rowsSeen_[i].isGroup), qsizetype(i));
    std::vector<RowSeen> next;
    next.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        const Thread& t = threads_.at(i);
        const QString key = t.key();
        const auto it = before.constFind(key);
        if (it == before.constEnd() || !rowsSeen_[size_t(*it)].sameAs(t)) changed << key;
        if (it != before.constEnd()) before.erase(it);
        next.emplace_back(t);
    }
    for (auto it = before.cbegin(); it != before.cend(); ++it) changed << it.key();
    rowsSeen_ = std::move(next);
    rowsSeenShape_ = threads_.shape();
    return changed;
}

} // namespace qz
