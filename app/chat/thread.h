#pragma once
// One chat of the signed-in account as the home core keeps it: its kept messages (control messages
// included) in time order, list flags, read position, draft and pins. Its fields are private: the
// chat model hands a chat out writable only to the data side; views read it through const reads.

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
    Thread(QString id, bool isGroup, QString title) : id_(std::move(id)), isGroup_(isGroup), title_(std::move(title)) {}

    // ---- reads
    const QString& id() const { return id_; }
    bool isGroup() const { return isGroup_; }
    const QString& title() const { return title_; }
    qint64 lastAt() const { return lastAt_; }
    qint64 baseAt() const { return baseAt_; }
    bool pinned() const { return pinned_; }
    bool muted() const { return muted_; }
    bool hidden() const { return hidden_; }
    qint64 dismissedAt() const { return dismissedAt_; }
    qint64 unread() const { return unread_; }
    bool greetAlert() const { return greetAlert_; }
    qint64 readSeq() const { return readSeq_; }
    // Seqs [unpulledFrom, unpulledTo] the server held for this chat at the last recent pull but
    // did not hand over (only the newest were asked for): they count as unread above readSeq
    // unless the chat holds them. Stored, so that a start counts them before its first pull.
    qint64 unpulledFrom() const { return unpulledFrom_; }
    qint64 unpulledTo() const { return unpulledTo_; }
    const QString& face() const { return face_; }
    int color() const { return color_; }
    // Ascending send time; one message per client ID.
    const QList<TextMessage>& messages() const { return messages_; }
    // A number the message list takes anew (one no other list had) each time it is reached for
    // writing: a reader tells a changed list by it without holding a copy of the list, which
    // would make the next message added copy the whole list.
    quint64 messagesRevision() const { return messagesRevision_; }
    // Direct chats only, at most 20.
    const QList<GroupPin>& pins() const { return pins_; }
    // Unseen messages that mention me.
    const QStringList& mentions() const { return mentions_; }
    const std::optional<PickedFile>& voiceDraft() const { return voiceDraft_; }
    // 0, 1, 7, 15 or 30.
    int autoDeleteDays() const { return autoDeleteDays_; }
    const QString& draft() const { return draft_; }
    // Only grows.
    qint64 wipeAt() const { return wipeAt_; }

    // ---- changes: a chat of the model is reached writable only by the data side, which makes
    // them inside the core's setState; anyone may fill a fresh Thread of its own. The read state
    // (unread, read seq, greeting alert, unpulled range, @me list) has one writer, ReadMarks
    // (chat/read_marks.h), which counts by the one rule: the build refuses any other.
    void setTitle(QString title) { title_ = std::move(title); }
    void setLastAt(qint64 at) { lastAt_ = at; }
    void setBaseAt(qint64 at) { baseAt_ = at; }
    void setPinned(bool pinned) { pinned_ = pinned; }
    void setMuted(bool muted) { muted_ = muted; }
    void setHidden(bool hidden) { hidden_ = hidden; }
    void setDismissedAt(qint64 at) { dismissedAt_ = at; }
    void setFace(QString face) { face_ = std::move(face); }
    void setColor(int color) { color_ = color; }
    void setMessages(QList<TextMessage> messages) {
        messages_ = std::move(messages);
        touchMessages();
    }
    QList<TextMessage>& mutableMessages() {
        touchMessages();
        return messages_;
    }
    void setPins(QList<GroupPin> pins) { pins_ = std::move(pins); }
    QList<GroupPin>& mutablePins() { return pins_; }
    void setVoiceDraft(std::optional<PickedFile> draft) { voiceDraft_ = std::move(draft); }
    void setAutoDeleteDays(int days) { autoDeleteDays_ = days; }
    void setDraft(QString draft) { draft_ = std::move(draft); }
    void setWipeAt(qint64 at) { wipeAt_ = at; }

    // "g:" + id for a group, else "u:" + id.
    QString key() const;
    // The messages views display, in order; never changes the chat.
    QList<TextMessage> shown() const;
    // The send time of the last message of shown() (0 without one), without building the list.
    qint64 lastShownTime() const;

private:
    friend class ReadMarks;
    void setUnread(qint64 unread) { unread_ = unread; }
    void setGreetAlert(bool greetAlert) { greetAlert_ = greetAlert; }
    void setReadSeq(qint64 seq) { readSeq_ = seq; }
    void setUnpulled(qint64 from, qint64 to) {
        unpulledFrom_ = from;
        unpulledTo_ = to;
    }
    QStringList& mutableMentions() { return mentions_; }
    void touchMessages();

    QString id_;
    bool isGroup_ = false;
    QString title_;
    qint64 lastAt_ = 0;
    qint64 baseAt_ = 0;
    bool pinned_ = false;
    bool muted_ = false;
    bool hidden_ = false;
    qint64 dismissedAt_ = 0;
    qint64 unread_ = 0;
    bool greetAlert_ = false;
    qint64 readSeq_ = 0;
    qint64 unpulledFrom_ = 0;
    qint64 unpulledTo_ = 0;
    QString face_;
    int color_ = -1;
    QList<TextMessage> messages_;
    quint64 messagesRevision_ = 0;
    QList<GroupPin> pins_;
    QStringList mentions_;
    std::optional<PickedFile> voiceDraft_;
    int autoDeleteDays_ = 0;
    QString draft_;
    qint64 wipeAt_ = 0;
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
