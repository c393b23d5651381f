#pragma once
// The app's one gateway to the preferences store: the installation's device ID, up to three saved
// sign-ins, one saved session per e-mail, the device-wide code-send log, the settings and the
// per-account data of the other subsystems. Passwords and session tokens live in the protected
// credential store (CredentialStore), never in the preferences store.
//
// Operations that touch the credential store are tasks; the rest read the in-memory preferences
// map at once. Readers return their stated default for missing or malformed values. A write takes
// effect in the map at once and reaches the file from the store's writer thread; a failed one is
// logged and written again with the next change (PrefsStore). A failed credential write throws
// CredentialError to the caller.

#include <QString>
#include <QStringList>
#include <optional>

#include <QCoro/QCoroTask>

#include "json_util.h"
#include "prefs_store.h"

namespace qz {

struct SavedAccount {
    QString email;
    QString password;  // held in memory only; stored in the credential store
    QString userID;
    QString nickname;
    QString faceURL;
    qint64 unread = 0;
    // The server ended this sign-in because the account signed in on another computer of the same
    // kind: it waits for the user's own sign-in (a silent one would end that computer's in turn).
    bool signInNeeded = false;

    // The trimmed nickname, else the e-mail.
    QString title() const;
    bool operator==(const SavedAccount&) const = default;
};

struct SavedSession {
    qint64 at = 0;        // when it was saved, on this computer's clock
    qint64 serverAt = 0;  // the same on the server's clock (ServerClock); 0 when not known
    QString chatToken;
    QString imToken;
    QString qzSession;
    QString userID;
};

struct SavedLogin {
    QString email;
    QString password;
};

struct TermsAccepted {
    qint64 at = 0;
    QString version;
};

class LocalStore {
public:
    LocalStore() = delete;

    static constexpr int kMaxAccounts = 3;
    static constexpr int kCodesPerHour = 10;
    static constexpr qint64 kCodeSpacingMs = 60000;
    static constexpr qint64 kCodeLogKeepMs = 7200000;

    // --- the process-wide "X-Qz-Session" value (never stored)
    static QString sessionHeaderValue();
    static void setSessionHeaderValue(const QString& value);
    // The value a request made with this token sends: the session value of the sign-in that gave
    // the token, so requests of a background account never carry the active account's value; the
    // process-wide value for a request without a known token.
    static QString sessionHeaderFor(const QString& token);
    // Ties the tokens of one sign-in to its session value (sign-in, silent resume).
    static void bindSessionTokens(const QString& chatToken, const QString& imToken, const QString& qzSession);

    // --- device and sessions
    static QString deviceID();
    static QCoro::Task<void> saveSession(QString email, QString chatToken, QString imToken, QString qzSession, QString userID);
    static QCoro::Task<std::optional<SavedSession>> readSession(QString email);
    static QCoro::Task<void> dropSession(QString email);
    // "mivora.session." + the trimmed, lower-cased e-mail.
    static QString sessionKey(const QString& email);

    // --- saved accounts (list operations run one after another)
    // One entry per address, whatever its letter case: every operation below finds an account by
    // its address in any case, and a list stored holding one address twice is read as one.
    static QCoro::Task<QList<SavedAccount>> readAccounts();
    // Adds the account, or replaces the entry of its address in place (the e-mail then as given);
    // nullopt on success, else the message to show.
    static QCoro::Task<std::optional<QString>> saveAccount(SavedAccount account);
    static QCoro::Task<std::optional<SavedAccount>> readActive();
    static QCoro::Task<std::optional<SavedLogin>> readLogin();
    // Reads the saved accounts' passwords from the credential store now, so that the silent
    // sign-in finds them read: the store's first access (its connection and session) is the
    // slowest step of a start, and this lets it run beside the rest. A store that fails is left
    // for that sign-in to meet.
    static QCoro::Task<void> readLoginAhead();
    // The user ID stored with the active account, read without the credential store; "" when
    // there is none. What the next sign-in will most likely open, not a sign-in.
    static QString activeUserID();
    static QCoro::Task<void> setUnread(QString email, qint64 count);
    static QCoro::Task<void> rememberProfile(QString email, QString faceURL, QString nickname, QString userID);
    // Signing out of one account; the next active one is the first listed that needs no sign-in
    // by the user, else the first.
    static QCoro::Task<std::optional<SavedAccount>> removeAccount(QString email);
    // Keeps the account listed, marked as waiting for the user's own sign-in; the next saveAccount
    // of it (a sign-in the user made) clears the mark.
    static QCoro::Task<void> markSignInNeeded(QString email);
    // Whether the listed account (any case) carries that mark; read without the credential store.
    static bool signInNeeded(const QString& email);
    static QCoro::Task<void> forgetAccount(QString email);
    static QCoro::Task<void> forgetEverything();

    // --- code-send log
    static std::optional<QString> codeSendBlocked();
    static int codeCooldownLeft();
    static int codeHourCount();
    static void rememberCodeSend();

    // --- per-account data (content owned by other subsystems)
    static void saveThreads(const QString& uid, const Json& map);
    static Json readThreads(const QString& uid);
    static void saveChannels(const QString& uid, const Json& map);
    static Json readChannels(const QString& uid);
    static void saveErasedPeers(const QString& uid, const QStringList& ids);
    static QStringList readErasedPeers(const QString& uid);
    static void saveLeftGroups(const QString& uid, const QStringList& ids);
    static QStringList readLeftGroups(const QString& uid);
    // Groups the server says no longer exist (dismissed): a card inviting to one says so.
    static void saveGoneGroups(const QString& uid, const QStringList& ids);
    static QStringList readGoneGroups(const QString& uid);
    static void saveMissingGroups(const QString& uid, const QStringList& ids);
    static QStringList readMissingGroups(const QString& uid);
    static void saveFriendNotices(const QString& uid, const QStringList& keys);
    static QStringList readFriendNotices(const QString& uid);
    static void saveDeviceJoinedAt(const QString& uid, qint64 ms);
    static qint64 deviceJoinedAt(const QString& uid);
    static void clearDeviceJoined(const QString& uid);
    static void saveMomentsFeed(const QString& uid, const Json& list);
    static Json readMomentsFeed(const QString& uid);  // always an array of objects
    // The same key for callers that encode and parse off the UI thread: the JSON text of the array
    // as UTF-8, stored whole; and the value as held (empty when missing or not a text).
    static void saveMomentsFeedText(const QString& uid, const QByteArray& utf8);
    static std::optional<PrefsStore::HeldText> heldMomentsFeed(const QString& uid);

    // --- settings
    static void saveAlerts(bool on);
    static bool readAlerts();
    static void saveBanners(bool on);
    static bool readBanners();
    static void saveAlertSound(const QString& name);
    static QString readAlertSound();
    static void saveRingSound(const QString& name);
    static QString readRingSound();
    static void saveListWidth(double width);
    static std::optional<double> readListWidth();
    static void saveDeskScale(double scale);
    static double readDeskScale();
    // Theme modes as their stored names: "system", "light", "dark".
    static void saveTheme(const QString& mode);
    static QString readTheme();
    // Languages as their stored names: "en", "zh", "zhHant", "ja"; nullopt follows the system.
    static void saveLang(const QString& lang);
    static std::optional<QString> readLang();
    static void saveRecentEmoji(const QStringList& emoji);
    static QStringList readRecentEmoji();
    static void saveTermsAccepted(const QString& version, qint64 ms);
    static TermsAccepted readTermsAccepted();
    // Start-up: data stored for another server environment are wiped; settings survive.
    static QCoro::Task<void> adoptEnvironment();

    // Tests: forget the in-memory caches and the session value (as a new process would).
    static void resetForTesting();

private:
    static QCoro::Task<QList<SavedAccount>> readAccountsLocked();
    static QCoro::Task<void> write(QList<SavedAccount> list, std::optional<QString> active);
    static QCoro::Task<void> forgetEverythingLocked();
    static QList<qint64> codeTimes();
    static void saveCodeTimes(QList<qint64> times);
};

} // namespace qz
