#pragma once
// The open chat's composer: the text shared by every chat with its mentions, the text held aside
// while a recording takes the composer, the picked messages, the message being corrected and what
// was typed before it, the reply, the correction in flight and the emoji panel. The session owns
// one (composer()). It hands the sending domains what to send (the text, the reply, a correction
// in flight) and acts on what they report by the news the session connects; they never read it.
// Its media side (composer_media.cpp): the attach menu, the picks and the album.

#include <QObject>
#include <QSet>
#include <QString>
#include <optional>
#include <QCoro/QCoroTask>

#include "base/picked_file.h"
#include "chat/media_sending.h"
#include "chat/thread.h"

namespace qz {

class HomeCore;
class MentionDraft;

class Composer : public QObject {
public:
    explicit Composer(HomeCore& session);

    // ---- read by the views and the sending
    // The text, each paragraph break a "\n".
    QString text() const;
    // The composer's text held aside while a recording takes the composer.
    const std::optional<QString>& heldDraft() const { return heldDraft_; }
    const QSet<QString>& picked() const { return picked_; }
    // The message being corrected, and what was typed before the correction began (given back
    // when it ends; forgotten once given back).
    const std::optional<TextMessage>& editing() const { return editing_; }
    const std::optional<QString>& editHeld() const { return editHeld_; }
    // The message the composer replies to.
    const std::optional<TextMessage>& replyTo() const { return replyTo_; }
    // A correction is being sent: nothing else goes out from the composer meanwhile.
    bool correcting() const { return correcting_; }
    void setCorrectingForTest(bool on) { correcting_ = on; }
    bool emojiOpen() const { return emojiOpen_; }
    // The text field's document (made on first use), which the field edits as the user types:
    // the one handle on the composer's state that is not read-only, as a text field needs.
    MentionDraft* document();

    // ---- changes; those that run their own setState say so
    // Replaces the text from code (a chat opened, a held text put back, a send done).
    void setText(const QString& text);
    // The text is held aside (once, whatever is typed after); taking it back ends the holding.
    // (own setState)
    void holdDraft();
    QString takeHeldDraft();
    // (own setState)
    void startEditing(const TextMessage& message);
    void stopEditing();
    void togglePicked(const QString& id);
    // Picking starts with this one message.
    void pickOnly(const QString& id);
    void clearPicked();
    // Exactly these messages are picked (none ends the picking).
    void pickThese(const QSet<QString>& ids);
    void openEmoji(bool open);
    // (inside setState)
    void startReply(const TextMessage& message) { replyTo_ = message; }
    void dropReply() { replyTo_.reset(); }
    // A message gone from its chat: a reply that quotes it goes too (inside setState).
    void dropReplyTo(const QString& clientMsgID);
    // The emoji panel closes with the change the caller makes (inside setState).
    void closeEmoji() { emojiOpen_ = false; }

    // ---- the open chat changes (navigation, inside or beside its state change)
    // What the open chat keeps as its draft when it stops being the open one.
    void keepTyped(const Thread& open);
    // The open chat is left: it keeps what was typed, and a held text is forgotten.
    void leaveOpen();
    void forgetHeld() { heldDraft_.reset(); }
    // The open chat's picking, correction and reply end (inside setState).
    void dropOpenState();

    // ---- media (composer_media.cpp)
    // The attach button: the attach menu beside the rectangle anchor gives (an empty one shows no
    // menu), then the chosen pick.
    QCoro::Task<void> attachSheet(std::function<QRect()> anchor);
    // The result of a picking row: the composer with the file, or the pick's error as a toast.
    void usePicked(std::optional<PickedFile> file, std::optional<QString> error);
    // The media composer with the files (dropped, pasted or picked); it keeps at most nine.
    void openComposer(QList<PickedFile> files);
    // Up to nine files as one album (caption on the last); none, or the text that stopped it.
    QCoro::Task<std::optional<QString>> sendAlbum(QList<PickedFile> files, QString caption);
    // The recorded voice draft of the open chat, with the composer's reply.
    QCoro::Task<void> sendVoiceDraft();
    // What a file sent from the composer carries: its reply, and whether a correction is going out.
    MediaSending::PickedOptions sendOptions() const;

    // ---- the composer's own flows
    // Sends the text to the open chat (a correction in progress is committed instead); completes
    // when every chunk is settled.
    QCoro::Task<void> send();
    void beginEdit(const TextMessage& message);
    // Up on an empty composer: corrects my newest message of the open chat when it still may be.
    bool editLast();
    QCoro::Task<void> commitEdit(TextMessage message);
    // The correction ends: what was typed before it began comes back, in the chat and here.
    void cancelEdit();
    // Text went out from the chat with that key (inside setState): when it is the open chat the
    // text, the reply and the emoji panel are done with.
    void textSent(const QString& key);
    // A keystroke: a typing signal for the open chat while there is text.
    void pulseTyping();
    // A recording takes the composer: its text is held aside; and given back (inside setState).
    void holdForVoice();
    void restoreHeld();
    // Something went out from the chat with that key (inside setState): when it is the open chat
    // its reply and emoji panel are done with.
    void sentFrom(const QString& key);
    // A pasted invite went out as a card: the text still in the composer is done with.
    void invitePasted(const QString& key, const QString& pasted);

private:
    // An edit whose text is empty (toasts) or unchanged (ends the edit): nothing to commit.
    bool editSaysNothing(const TextMessage& message, const QString& text);
    QCoro::Task<void> commitChannelEdit(QString key, TextMessage message, QString text);

    HomeCore& session_;
    MentionDraft* draft_ = nullptr;
    std::optional<QString> heldDraft_;
    QSet<QString> picked_;
    std::optional<TextMessage> editing_;
    std::optional<QString> editHeld_;
    std::optional<TextMessage> replyTo_;
    bool correcting_ = false;
    bool emojiOpen_ = false;
};

} // namespace qz
