#pragma once
// What the chat list shows of each chat, computed without a widget: one record per chat, kept
// until the chat, a name the record shows or the language changes. The home session owns the
// cache; views read records and never compute texts themselves.

#include "server/moments_api.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace qz {

class Thread;

// The sender's display name and face of a group's last message.
struct GroupMark {
    QString name;
    QString face;
    QString userID;   // whose colour the mark takes
    bool operator==(const GroupMark&) const = default;
};

// The values of one chat row (typing and the open chat are live and not part of it).
struct ChatRow {
    enum class Icon { none, megaphone, folder };

    QString key;
    QString title;          // one line, cut
    bool deletedTitle = false;
    QString preview;        // one line, cut
    QString draft;          // "" for none; one line, cut
    QString time;           // "HH:mm", "" for none
    qint64 activity = 0;    // the later of the last shown message and the base time
    bool isGroup = false;
    bool pinned = false;
    bool muted = false;
    bool mention = false;
    bool fixed = false;     // the announcements or the saved messages: never deleted
    bool star = false;
    bool channelMark = false;
    Icon icon = Icon::none;
    int autoDeleteDays = 0;
    qint64 unread = 0;
    int checks = 0;         // -2 failed, -1 pending, 0 none, 1 sent, 2 read
    QString markName;
    QString markFace;
    QString markID;
    QString face;
    int colorIndex = -1;
    // The user IDs whose names the record shows, with the names shown.
    QList<std::pair<QString, QString>> names;
};

struct TabCounts {
    qint64 chats = 0;
    qint64 friends = 0;
    bool friendsDot = false;
    bool operator==(const TabCounts&) const = default;
};

// A row's line: line breaks as spaces, direction controls dropped (a peer's text never reorders
// the row around it), cut to at most `limit` UTF-16 units, never inside a surrogate pair.
QString rowLine(const QString& text, int limit = 160);

// Chat records by thread key.
class ChatRows {
public:
    const ChatRow* find(const QString& key) const;
    void put(ChatRow row) { rows_.insert(row.key, std::move(row)); }
    void forget(const QString& key) { rows_.remove(key); }
    void clear() { rows_.clear(); }
    int size() const { return int(rows_.size()); }
    // How many records were computed (tests and benchmarks).
    qint64 built = 0;
    const QHash<QString, ChatRow>& all() const { return rows_; }

private:
    QHash<QString, ChatRow> rows_;
};

} // namespace qz
