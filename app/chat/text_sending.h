#pragma once
// Sending text and corrections: a text cut into chunks that show at once as pending entries and
// go out one after another, the reply it quotes, pasted invites sent as cards, typing signals, the
// reasons a chat cannot be written to, failed texts sent again, and a correction sent as an "edit"
// service message. What goes out comes as arguments (the composer hands it over); what became of
// it goes back by return or by the signals below. The session owns one (sending()).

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

class ChatCore;
struct InviteLink;

class TextSending : public QObject {
    Q_OBJECT
public:
    explicit TextSending(ChatCore& session);

    // ---- sending text (text_sending.cpp)
    // Sends text to the chat with that key, quoting reply; completes when every chunk is settled.
    QCoro::Task<void> sendText(QString key, QString text, std::optional<TextMessage> reply);
    // Sends one pending text of the chat with that key and settles its entry.
    QCoro::Task<void> dispatchText(QString key, TextMessage message);
    // A pasted invite link (the text pasted) as a card: true when dealt with (sent, or refused by
    // the gateway).
    QCoro::Task<bool> sendPastedInvite(QString key, InviteLink link, QString pasted);
    // A typing signal for the open chat, at most one every 3 s.
    void pulseTyping();
    // Why the chat cannot be written to now, or none.
    std::optional<QString> blockNote(const Thread& chat) const;
    // Sends a failed message of the chat again under the same client ID (MessageActions asks
    // first); a send that got no answer is first looked for on the server, and its copy there
    // settles it. Nothing when it is no longer failed.
    QCoro::Task<void> resend(QString key, TextMessage message);
    // Whether the server holds the message with that client ID of the chat: the conversation is
    // searched above the seq the chat had reached when it left; a copy found settles the entry
    // (sent, its seq). Unknown when the search failed.
    enum class ServerCopy { settled, absent, unknown };
    QCoro::Task<ServerCopy> findServerCopy(QString key, QString id);
    // After a restart: the entries still pending from the last run (no send of this run holds
    // them) are looked for on the server; a copy settles one, the rest become failed and offer a
    // resend.
    QCoro::Task<void> settleRestored();
    // The lowest seq the server's copy of a message leaving the chat now can have.
    static qint64 nextSeqOf(const Thread& chat);
    // The same for an entry of the chat, from what it kept (or, stored by an older build, from
    // the messages held that were sent well before it).
    static qint64 copyFloor(const Thread& chat, const TextMessage& message);
    // A send of this run holds the entry with that ID (its dispatch, upload or queue).
    void holdSend(const QString& id) { ++inFlight_[id]; }
    void releaseSend(const QString& id);
    // Keeps the unshown chunks of sends cut short as their chats' drafts (sign-out, switch, quit).
    void keepUnsent();
    // The one-line label of a replied or forwarded message: the conversation's rule once its view
    // told it (the chat layer can't reach the conversation's), the message's media label before.
    QString quoteLabel(const TextMessage& message) const;
    void setQuoteRule(std::function<QString(const TextMessage&)> rule) { quoteRule_ = std::move(rule); }
    // Another chat is on screen: its first keystroke signals typing at once.
    void restartTypingPulse() { typedAt_ = 0; }

    // ---- correcting (text_sending_edit.cpp)
    // Whether I may still correct that message (my own, within 5 minutes, the group allows it).
    bool canCorrect(const TextMessage& message) const;
    // Sends the correction of my message editedID in the chat with that key; true when it went
    // out (a refusal is toasted).
    QCoro::Task<bool> sendCorrection(QString key, QString editedID, QString text);

Q_SIGNALS:
    // A text from the composer went out to the chat with that key (its chunks are pending now).
    void textSent(const QString& key);
    // A pasted invite went out as a card; the text pasted is done with.
    void invitePasted(const QString& key, const QString& pasted);

private:
    // The entry fails (unless the server's copy came meanwhile): refused by the server, or not.
    void markFailed(const QString& key, const QString& id, bool refused);
    // Searches the chat's conversation for the server's copies of those entries and merges what
    // it finds (which settles them); the IDs settled, none when the search failed.
    QCoro::Task<std::optional<QSet<QString>>> settleByServer(QString key, QStringList ids);
    QHash<QString, int> inFlight_;
    std::function<QString(const TextMessage&)> quoteRule_;
    ChatCore& session_;
    // One record per running send with the chunks not yet shown.
    struct Unsent {
        QString key;
        QString text;               // the whole text as sent (mentions written out)
        QList<qsizetype> starts;    // where each chunk begins in it
        qsizetype next = 0;         // the first chunk not yet shown
    };
    static QCoro::Task<void> sendChunks(QPointer<ChatCore> self, QString key, QList<TextChunk> chunks,
                                        std::optional<TextMessage> reply, qint64 serial);
    QHash<qint64, Unsent> unsent_;
    qint64 unsentSerial_ = 0;
    // Chats whose pasted invite is being looked up and sent: a second Enter meanwhile sends nothing.
    QSet<QString> pastingInvite_;
    qint64 typedAt_ = 0;          // my last typing signal (ms)
};

} // namespace qz
