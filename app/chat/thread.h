#pragma once
// One chat of the signed-in account as the home core keeps it: its kept messages (control messages
// included) in time order, list flags, read position, draft and pins. A plain record; the home
// session changes it, views only read it.

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>
#include <utility>

#include "server/proto_min.h"
#include "base/picked_file.h"
#include "server/social_api_records.h"

namespace qz {

class Thread {
public:
    Thread(QString id, bool isGroup, QString title) : id(std::move(id)), isGroup(isGroup), title(std::move(title)) {}

    QString id;
    bool isGroup = false;
    QString title;
    qint64 lastAt = 0;
    qint64 baseAt = 0;
    bool pinned = false;
    bool muted = false;
    bool hidden = false;
    qint64 dismissedAt = 0;
    qint64 unread = 0;
    bool greetAlert = false;
    qint64 readSeq = 0;
    // Seqs [unpulledFrom, unpulledTo] the server held for this chat at the last recent pull but
    // did not hand over (only the newest were asked for): they count as unread above readSeq
    // unless the chat holds them. Not stored; the next pull tells them again.
    qint64 unpulledFrom = 0;
    qint64 unpulledTo = 0;
    QString face;
    int color = -1;
    QList<TextMessage> messages;     // ascending send time; one message per client ID
    QList<GroupPin> pins;            // direct chats only, at most 20
    QStringList mentions;            // unseen messages that mention me
    std::optional<PickedFile> voiceDraft;
    int autoDeleteDays = 0;          // 0, 1, 7, 15 or 30
    QString draft;
    qint64 wipeAt = 0;               // only grows

    // "g:" + id for a group, else "u:" + id.
    QString key() const;
    // The messages views display, in order; never changes the chat.
    QList<TextMessage> shown() const;
    // The send time of the last message of shown() (0 without one), without building the list.
    qint64 lastShownTime() const;
};

// "g:" + id for a group, else "u:" + id.
QString threadKeyOf(const QString& id, bool isGroup);

// Whether a message removes others: kind "hide", or any text that is a JSON object with an
// "ids" array (and names "seqs").
bool isHideNote(const TextMessage& message);
// (emoji, target) of a reaction text, or none.
std::optional<std::pair<QString, QString>> reactPayload(const QString& text);
// Whether a text is the notice that two people became friends, in any language of the app.
bool friendHelloText(const QString& text);

} // namespace qz
