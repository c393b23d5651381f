// Moving between chats and panes: the order of the chat list, opening and leaving chats, the
// close order of Esc and back, and the side rail's answers.

#include "home_session.h"

#include <algorithm>

#include "account/announce_api.h"

namespace qz {

bool HomeSession::isChannelPreview(const Thread& chat) const { return isChannelThread(chat) && !keepsChannel(chat.id); }

QList<Thread*> HomeSession::sortedThreads() {
    const int before = model_.threads.size();
    ensureSaved();
    ensureAnnounce();
    // Made here means kept: the two fixed chats persist with the others.
    if (model_.threads.size() != before) remember();

    const QString q = listQuery.trimmed().toLower();
    struct Row {
        Thread* chat;
        qint64 activity;
    };
    QList<Row> rows;
    model_.threads.forEach([&](Thread& t) {
        if (t.hidden || isChannelPreview(t)) return;
        // IDs are matched as they are: an upper-case search never matches a lower-case ID part.
        if (!q.isEmpty() && !t.title.toLower().contains(q) && !t.id.contains(q)) return;
        rows.append({&t, activity(t)});
    });
    std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
        if (a.chat->pinned != b.chat->pinned) return a.chat->pinned;
        if (a.activity != b.activity) return a.activity > b.activity;
        return a.chat->title < b.chat->title;
    });
    QList<Thread*> out;
    out.reserve(rows.size());
    for (const Row& r : rows) out.append(r.chat);
    return out;
}

} // namespace qz
