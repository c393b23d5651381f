#pragma once
// The other saved accounts, kept signed in in the background while one account has the home
// screen: each gets its own gateway link, its unread messages are counted (published for the
// badge, the rail and the settings) and every new message that counts raises an alert. An
// account found deleted, banned or with its password changed is forgotten on this machine.
//
// One process-wide service: static operations on one hidden state, reset by tests.

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>

#include <QCoro/QCoroTask>

#include "server/account_guard.h"
#include "server/chat_api.h"
#include "server/local_store.h"
#include "server/proto_min.h"
#include "server/social_api.h"

namespace qz {

class ImGateway;

class ShadowInbox : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 45000;
    static constexpr qint64 kRecountMs = 15000;
    static constexpr qint64 kLookupMs = 3000;
    static constexpr int kClipChars = 80;

    // The object whose signal tells of a new unread map.
    static ShadowInbox& instance();
    // Tests: every watcher dropped (links closed), counts, people and hooks forgotten.
    static QCoro::Task<void> resetForTesting();

    // (Re)starts for the foreground account with that e-mail.
    static QCoro::Task<void> start(QString email);
    static QCoro::Task<void> stop();
    // stop() while that e-mail is still the active one; otherwise nothing.
    static QCoro::Task<void> stopFor(QString email);
    // Recounts every watched account, or the one signed in with that user ID.
    static QCoro::Task<void> refresh(QString userID = {});
    // Wakes every background link; an account whose silent sign-in could not reach the server is
    // tried again.
    static void wake();
    // Forgets the account's count (before switching to it).
    static QCoro::Task<void> clear(QString email);

    // e-mail -> unread count; accounts without unread messages have no entry.
    static QHash<QString, qint64> unread();
    static qint64 total();
    static QString activeEmail();
    // Whether the account has a live watcher (a session and a link).
    static bool watching(const QString& email);
    static ImGateway* gatewayOf(const QString& email);

    // (title, shown text, icon URL, alert key, face name); without it the host is told directly.
    using AlertHook = std::function<void(const QString&, const QString&, const QString&, const QString&, const QString&)>;
    using GoneHook = std::function<void(const SavedAccount&, const AccountStanding&)>;
    // Installed by the home session that shows the alerts; they act only while owner lives, and
    // clearHooks forgets them only while they are still that owner's.
    static void setHooks(QObject* owner, AlertHook onAlert, GoneHook onGone);
    static void clearHooks(QObject* owner);

    // Thread keys as the background account sees them.
    static QString threadOf(const TextMessage& message, const QString& userID);
    static QString threadOfConversation(const QString& conversationID, const QString& userID);
    // Whether a message counts as unread for that account.
    static bool counts(const TextMessage& message, const QString& userID);
    // Line breaks as blanks, at most 80 characters and "…".
    static QString clipText(const QString& text);

    // What a recount reads of a chats box: each thread's read seq and the muted chats.
    struct BoxMarks {
        QHash<QString, qint64> readSeq;
        QSet<QString> muted;
    };
    static BoxMarks readBoxMarks(const QByteArray& boxUtf8);
    // The unread count among recent messages: above their chat's read seq, not muted, counting.
    static qint64 countUnread(const QList<TextMessage>& recent, const BoxMarks& marks, const QString& userID);
    // The seqs the recent pull did not ask for (history.unpulled) above their chat's read seq and
    // above the newest of the user's own recent messages there, chats muted and the chat with
    // oneself left out: each counts.
    static qint64 countUnpulled(const ChatHistory& history, const BoxMarks& marks, const QString& userID);

Q_SIGNALS:
    void unreadChanged();

private:
    ShadowInbox() = default;
};

} // namespace qz
