#pragma once
// How the signed-in account hears of something new: whether a chat message alerts at all, the
// alert's title, text and face, the choice between the in-app banner, a desktop notification
// through the host and a bare sound, the taskbar badge, and what the push service is told (the
// accounts this device serves, the alert preferences, whether the desktop is in use). Owned by
// the ChatCore; the host calls never fail from here.

#include <QObject>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>
#include <QCoro/QCoroTask>

#include "bridge/sounds.h"
#include "server/proto_min.h"

namespace qz {

class ChatCore;
class Thread;
struct SavedAccount;
class AccountStanding;

// The in-app banner being shown.
struct AlertBanner {
    QString text;
    QString faceName;
    QString iconURL;
    QString key;
    QString title;
    bool operator==(const AlertBanner&) const = default;
};

class AlertCenter : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kBannerMs = 5000;
    static constexpr int kClipChars = 42;
    static constexpr qint64 kDeskIdleMs = 60000;
    static constexpr qint64 kDeskRepeatMs = 30000;
    // One chat's alerts come at most this often: the first of a burst at once, then the newest
    // one each time the gap has passed, so the last message's alert is never later than this.
    static constexpr qint64 kAlertGapMs = 1000;

    explicit AlertCenter(ChatCore& home);

    // Reads the stored sound choice (the switches are the session's alerts and banners).
    void readSettings();

    // The rule and the texts of a message alert.
    bool shouldAlert(const Thread& chat, const TextMessage& message) const;
    bool repliesToMe(const TextMessage& message) const;
    QString alertBody(const Thread& chat, const TextMessage& message) const;
    static QString clipAlert(const QString& text);
    QString alertFace(const Thread& chat, QString senderID) const;
    // Composes the alert of a staged message that passed the rule and raises it.
    void alertMessage(const Thread& chat, const TextMessage& message);
    // Raises one alert: nothing for the chat on screen, the banner (and the sound) in the
    // foreground, the host's notification (or a sound) behind.
    void fireAlert(const QString& text, const QString& key, const QString& title, const QString& iconURL = {},
                   const QString& faceName = {});

    // The taskbar badge: this account's unread chats plus the background accounts'.
    void syncBadge();
    // The host's notifications of chats that have since been read (here or on another device)
    // are taken back.
    void clearRead();
    int total() const;

    QCoro::Task<void> registerPush();
    void syncPushPrefs();

    // Hooks of the background inboxes.
    void shadowAlert(const QString& title, const QString& text, const QString& iconURL, const QString& key,
                     const QString& faceName);
    void shadowGone(const SavedAccount& account, const AccountStanding& standing);

    // Pointer or key input; reports an active desktop at once when it was idle.
    void noteInput();
    void tickDesk();
    // The end of the session: an active desktop is reported idle.
    void deskIdle();

    // The in-app banner; a tap opens its key, and a tap or dismissal clears it.
    const std::optional<AlertBanner>& banner() const { return banner_; }
    void dismissBanner();
    void setBannerForTest(const AlertBanner& shown) { banner_ = shown; }

    // The message sound the alerts play (a key the host can play).
    const QString& msgSound() const { return msgSound_; }
    void setMsgSound(const QString& sound);
    // The unread total last given to the taskbar, -1 before the first.
    int badge() const { return badge_; }
    // A chat opened from its notification; opening it took its notifications back.
    void notificationOpened(const QString& key);

private:
    ChatCore& home_;
    QString msgSound_ = QStringLiteral("msg_ceres");
    std::optional<AlertBanner> banner_;
    int badge_ = -1;
    qint64 inputAt_ = 0;
    bool deskActive_ = false;
    qint64 deskAt_ = 0;
    // Chats with a notification at the host that may still be showing.
    QSet<QString> notified_;
    // Notified chats seen with unread messages since their notification.
    QSet<QString> counted_;
    // Each chat's last alert and the newest one held back since, raised when the gap has passed.
    struct HeldAlert {
        QString text;
        QString title;
        QString iconURL;
        QString faceName;
    };
    struct AlertPace {
        std::optional<qint64> lastAt;
        std::optional<HeldAlert> held;
    };
    QHash<QString, AlertPace> paces_;
    void raiseAlert(const QString& text, const QString& key, const QString& title, const QString& iconURL, const QString& faceName);
    void raiseHeld(const QString& key);
};

} // namespace qz
