#pragma once
// What the chat list shows of each chat: the one order of the list, previews, group marks, sender
// names, delivery marks and the tab counts. A chat's record is computed once and kept until that
// chat, a name the record shows or the language changes, so a repaint of a long list costs only
// the rows on screen. The session owns one (listRows()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "chat/chat_model.h"
#include "front/home_rows.h"
#include "gateway/im_gateway.h"
#include "chat/read_cursors.h"

namespace qz {

class HomeCore;

// The colour a chat shows wherever it shows (its row, its header, the pickers): a group's and a
// person's follow the ID unless one was chosen, so a remark or a new name leaves it; a channel's is
// the one it was given.
int chatColorIndex(const Thread& t);

class ChatListRows : public QObject {
public:
    explicit ChatListRows(HomeCore& session);

    // The one order of the listed chats: pinned first, then the latest activity, then the title
    // (UTF-16 code units); hidden chats and channel previews left out, the chat search text
    // (listQuery) applied to titles in lower case and to IDs as they are. Makes sure the
    // saved-messages and the announcements chats exist (saving the chats when it made one).
    // The pointers live until the next change of the model. Kept between calls: only the chats
    // whose order inputs changed are taken out and put back in their places.
    QList<const Thread*> sortedThreads();
    // The thread keys of sortedThreads(), in its order.
    QStringList sortedKeys();
    // The keys of the last sortedThreads() as they were, without looking at the model again.
    const QStringList& lastSortedKeys() const { return orderKeys_; }
    // The one-line preview of a chat's newest message that a row shows.
    QString rowPreview(const Thread& chat) const;
    // A group's last sender (name and face); none for other chats or a group with no message.
    std::optional<GroupMark> groupMark(const Thread& chat) const;
    // A message sender's display name.
    QString senderLabel(const QString& userID) const;
    // The delivery mark of a chat's last message: -2 failed, -1 pending, 0 none, 1 sent, 2 read.
    int outgoingChecks(const Thread& chat) const;
    // The link badge's text: "" while online and not catching up.
    static QString linkLabel(LinkState link, bool syncing);
    // The friends matching a search (title or public ID in lower case, user ID as it is), in order.
    QList<Person> filterFriends(const QString& query) const;
    // Chats tab: the account's one unread total (ReadCursors::unreadTotal, as the badge and the
    // tray show it), or while a search is typed the same sum over the chats listed; friends tab:
    // notices and requests, and a dot for new moments.
    TabCounts tabCounts(const QList<const Thread*>& listed, int requests, const MomentBadge& moments) const;
    // The row record of a chat, computed when missing or stale.
    const ChatRow& chatRow(const Thread& chat);
    // The chats whose rows changed, named while changed() is emitted.
    const QStringList& changedKeys() const { return changedKeys_; }
    const ChatRows& rows() const { return rows_; }
    // Drops the records of changed chats (and of chats showing a renamed person) before the
    // session's changed().
    void settleRows(const QStringList& changed);

private:
    ChatRow buildRow(const Thread& chat) const;

    HomeCore& session_;
    // The chat list's order as last worked out, and what each chat's place in it was worked out
    // from (shallow copies: an unchanged chat compares by pointers).
    struct OrderSeen {
        const Thread* chat = nullptr;
        quint64 messagesRevision = 0;
        QString title;
        qint64 baseAt = 0;
        bool pinned = false;
        bool hidden = false;
        bool preview = false;
    };
    struct OrderRow {
        const Thread* chat = nullptr;
        qint64 activity = 0;
        int place = 0;  // in the thread map: the last tie-break, as a stable sort keeps it
        QString key;
    };
    std::vector<OrderSeen> orderSeen_;
    std::vector<OrderRow> order_;
    QList<const Thread*> orderList_;
    QStringList orderKeys_;
    quint64 orderShape_ = ~quint64(0);
    QString orderQuery_;
    ChatRows rows_;
    QStringList changedKeys_;
    int rowsLang_ = -1;
    QList<Person> rowsFriends_;
    QHash<QString, QString> rowsNicknames_;
    QString rowsMyName_;
    QHash<QString, QList<ReadCursors::Seen>> rowsReaders_;
};

} // namespace qz
