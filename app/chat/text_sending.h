#pragma once
// Sending text and correcting it: the composer's text cut into chunks that show at once as
// pending entries and go out one after another, the reply it quotes, pasted invites sent as
// cards, typing signals, the reasons a chat cannot be written to, failed texts sent again, and
// the composer's edit mode with the correction sent as an "edit" service message. The session
// owns one (sending()).

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <functional>
#include <optional>
#include <QCoro/QCoroTask>

#include "chat/text_send.h"
#include "chat/thread.h"

namespace qz {

class HomeCore;
struct InviteLink;

class TextSending : public QObject {
public:
    explicit TextSending(HomeCore& session);

    // ---- sending text (text_sending.cpp)
    // Sends the composer's text to the open chat (an edit in progress is committed instead);
    // completes when every chunk is settled.
    QCoro::Task<void> send();
    // Sends one pending text of the chat with that key and settles its entry.
    QCoro::Task<void> dispatchText(QString key, TextMessage message);
    // A pasted invite link as a card: true when dealt with (sent, or refused by the gateway).
    QCoro::Task<bool> sendPastedInvite(QString key, InviteLink link);
    // Empties the chat's unsent text (and the composer while it is the open chat).
    void clearDraft(const QString& key);
    // After a send from the composer: the chat's draft, and when it is open the composer, reply
    // and emoji panel, are cleared (call inside setState).
    void clearSentDraft(Thread& chat);
    // A typing signal for the open chat, at most one every 3 s.
    void pulseTyping();
    // Why the chat cannot be written to now, or none.
    std::optional<QString> blockNote(const Thread& chat) const;
    // Asks, then sends a failed text of the open chat again under the same client ID; a send
    // that got no answer is first looked for on the server, and its copy there settles it.
    QCoro::Task<void> retrySend(TextMessage message);
    // Whether the server holds the message with that client ID of the chat: the recent history
    // is pulled, then the conversation searched; a copy found settles the entry (sent, its seq).
    enum class ServerCopy { settled, absent, unknown };
    QCoro::Task<ServerCopy> findServerCopy(QString key, QString id);
    // A gateway failure that is no answer from the server (a time-out, no or a lost link): the
    // message may have reached it.
    static bool unanswered(const QString& gatewayText);
    // Keeps the unshown chunks of sends cut short as their chats' drafts (sign-out, switch, quit).
    void keepUnsent();
    // What a chat that stops being the open one keeps as its draft.
    void keepTyped(Thread& open);
    // The one-line label of a replied or forwarded message: the conversation's rule once its view
    // told it (the chat layer can't reach the conversation's), the message's media label before.
    QString quoteLabel(const TextMessage& message) const;
    void setQuoteRule(std::function<QString(const TextMessage&)> rule) { quoteRule_ = std::move(rule); }

    // ---- editing (text_sending_edit.cpp)
    // Whether I may still correct that message (my own, within 5 minutes, the group allows it).
    bool canCorrect(const TextMessage& message) const;
    void beginEdit(const TextMessage& message);
    // Up on an empty composer: edits my newest message of the open chat when it still may be.
    bool editLast();
    // (cancelEdit, with navigation: leaves edit mode, and what was typed before comes back)
    QCoro::Task<void> commitEdit(TextMessage message);
    // An edit whose text is empty (toasts) or unchanged (ends the edit): nothing to commit.
    bool editSaysNothing(const TextMessage& message, const QString& text);
    // The draft from before an edit began, given back when the edit ends; forgotten once it has
    // been given back.
    const std::optional<QString>& editHeld() const { return editHeld_; }
    void dropEditHeld() { editHeld_.reset(); }
    // The edit ends: what was typed before it began comes back, in the chat and in the composer.
    void cancelEdit();

    // ---- the open chat's sending state (navigation, deleting and the views change it through
    // these, inside setState)
    // The message the composer replies to.
    const std::optional<TextMessage>& replyTo() const { return replyTo_; }
    void startReply(const TextMessage& message) { replyTo_ = message; }
    void dropReply() { replyTo_.reset(); }
    // A message gone from its chat: a reply that quotes it goes too.
    void dropReplyTo(const QString& clientMsgID);
    // A correction is being sent: nothing else goes out from the composer meanwhile.
    bool sendingMedia() const { return sendingMedia_; }
    void setCorrectionInFlight(bool sending) { sendingMedia_ = sending; }
    // Another chat is on screen: its first keystroke signals typing at once.
    void restartTypingPulse() { typedAt_ = 0; }

private:
    // The entry fails (unless the server's copy came meanwhile): refused by the server, or not.
    void markFailed(const QString& key, const QString& id, bool refused);
    std::function<QString(const TextMessage&)> quoteRule_;
    HomeCore& session_;
    // One record per running send with the chunks not yet shown.
    struct Unsent {
        QString key;
        QString text;               // the whole text as sent (mentions written out)
        QList<qsizetype> starts;    // where each chunk begins in it
        qsizetype next = 0;         // the first chunk not yet shown
    };
    static QCoro::Task<void> sendChunks(QPointer<HomeCore> self, QString key, QList<TextChunk> chunks,
                                        std::optional<TextMessage> reply, qint64 serial);
    QHash<qint64, Unsent> unsent_;
    qint64 unsentSerial_ = 0;
    // Chats whose pasted invite is being looked up and sent: a second Enter meanwhile sends nothing.
    QSet<QString> pastingInvite_;
    std::optional<QString> editHeld_;
    std::optional<TextMessage> replyTo_;
    bool sendingMedia_ = false;
    qint64 typedAt_ = 0;          // my last typing signal (ms)
};

} // namespace qz
