// Which chats changed between two repaints, without a revision counter on every writer: each
// chat is summed up by a fingerprint of what its list row reads, compared with the last one.

#include "chat_model.h"

#include <QHashFunctions>

namespace qz {

namespace {

// Messages at the end of a chat whose state the fingerprint follows one by one. Anything further
// back only changes the row by adding or removing messages (an edit, a hide, a reaction are
// messages of their own), which the count catches.
constexpr int kTail = 3;
// Texts are summed by their length and their first characters: a row shows a line cut well
// within them, so a 100,000-character text costs no more than a short one.
constexpr int kTextHead = 160;

size_t textMark(const QString& text, size_t seed) {
    return qHash(QStringView(text).left(kTextHead), qHashMulti(seed, text.size()));
}

size_t fingerprint(const Thread& t) {
    size_t h = qHashMulti(0, t.isGroup, t.lastAt, t.baseAt, t.pinned, t.muted, t.hidden, t.unread, t.color,
                          t.autoDeleteDays, t.wipeAt, t.mentions.size(), t.messages.size());
    h = textMark(t.title, h);
    h = textMark(t.face, h);
    h = textMark(t.draft, h);
    h = qHashMulti(h, t.voiceDraft.has_value(), t.voiceDraft ? t.voiceDraft->seconds : 0);
    const qsizetype from = std::max<qsizetype>(0, t.messages.size() - kTail);
    for (qsizetype i = from; i < t.messages.size(); ++i) {
        const TextMessage& m = t.messages[i];
        h = qHashMulti(h, m.seq(), m.isRead(), m.sendTime(), m.localStatus(), m.clientMsgID(), m.serviceKind(),
                       m.mediaKind(), m.sendID());
        h = textMark(m.text(), h);
        h = textMark(m.card(), h);
    }
    return h;
}

} // namespace

QStringList ChatModel::takeChanged() {
    QStringList changed;
    // Updated in place: a repaint of a long list allocates nothing for the chats that stayed.
    int seen = 0;
    threads.forEach([&](const Thread& t) {
        const QString key = t.key();
        const size_t mark = fingerprint(t);
        ++seen;
        auto it = marks_.find(key);
        if (it == marks_.end()) {
            marks_.insert(key, mark);
            changed << key;
        } else if (*it != mark) {
            *it = mark;
            changed << key;
        }
    });
    if (marks_.size() != seen)
        for (auto it = marks_.begin(); it != marks_.end();) {
            if (threads.contains(it.key())) {
                ++it;
            } else {
                changed << it.key();
                it = marks_.erase(it);
            }
        }
    return changed;
}

} // namespace qz
