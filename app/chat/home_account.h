#pragma once
// The signed-in account itself: my profile and privacy policies, my standing and my peers' and
// groups' holds, the other accounts saved on this device, this computer's entry in the account's
// device list and the network place. The ends of the session it finds from outside (account gone,
// password reset elsewhere, this device signed out) are told by its signals; their notices, the
// teardown, the user's sign-out and the moves to another account are AccountFlows' (app/front). The session owns one (account()); its state is
// changed only inside the session's setState.

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <QCoro/QCoroTask>

#include "base/shared_result.h"
#include "chat/chat_gone.h"
#include "server/account_guard.h"
#include "server/local_store.h"
#include "server/social_api_records.h"
#include "server/token_refusals.h"

namespace qz {

class ChatCore;

class HomeAccount : public QObject {
    Q_OBJECT
public:
    explicit HomeAccount(ChatCore& session);

    // ---- account standing and sign-out (home_account_standing.cpp)
    // My standing, my peers' and my groups' holds; with peers false only mine. A check for a
    // kick (the gateway's kick frame, then the token's refusal as kicked) reads my standing once
    // for both: the later one takes the answer of the first.
    QCoro::Task<void> checkStanding(bool peers = true, bool forKick = false);
    // The call this device is in is left (whatever its end).
    QCoro::Task<void> leaveCall();

    // ---- accounts and login devices (home_account.cpp)
    struct Place {
        QString country;
        QString ip;
    };
    // The services of other parts the account switch needs; each part installs its own. Unset:
    // the background inboxes are ShadowInbox's. Process-wide; tests reset them.
    struct Hooks {
        std::function<std::optional<qint64>(const QString& email)> inboxUnread;
        std::function<QCoro::Task<void>(QString email)> clearInbox;
    };
    static void setHooks(Hooks hooks);
    static void resetHooksForTesting();
    static const Hooks& hooks();
    // The other saved accounts with their unread counts (passwords left out).
    QList<SavedAccount> railAccounts() const;
    // The saved accounts read again into accounts.
    QCoro::Task<void> readAccounts();
    // This computer's full entry in the account's device list (a new one when it just joined).
    QCoro::Task<void> syncDevice();
    // Refreshes this computer's entry without waiting.
    void touchDevice();
    // The awaited form of touchDevice().
    QCoro::Task<void> refreshDevice();
    void noticeNewDevices(const QList<LoginDevice>& list);
    // This device joined the account less than 90 s ago.
    bool justJoined() const;
    QCoro::Task<Place> networkPlace();
    // Forgets the shared place lookup (network change).
    void forgetPlace();
    QString deviceSettingsLine() const;
    // The place lookup's address: environment MIVORA_PLACE_URL, else "/geo/ip" on the API origin.
    static QString placeUrl();

    // ---- state (read by the views; changed only inside the session's setState)
    // standing: mine, peers' that are not normal, groups' holds
    const AccountStanding& standing() const { return standing_; }
    const QHash<QString, AccountStanding>& peerStandings() const { return peerStandings_; }
    const QHash<QString, GroupHold>& groupHolds() const { return groupHolds_; }
    // When the session began, on this computer's clock. A password reset later than this (read
    // on the server's clock) ends the session.
    qint64 sessionAt() const { return sessionAt_; }
    // me and this device
    const QString& myName() const { return myName_; }
    const QString& myBio() const { return myBio_; }
    const QString& myFace() const { return myFace_; }
    const QString& myPublicId() const { return myPublicId_; }
    bool findable() const { return findable_; }
    const QString& addPolicy() const { return addPolicy_; }
    const QString& invitePolicy() const { return invitePolicy_; }
    // Saved on this device, this one included.
    const QList<SavedAccount>& accounts() const { return accounts_; }
    const QList<LoginDevice>& devices() const { return devices_; }
    // This device was reported once.
    bool deviceSynced() const { return deviceSynced_; }
    qint64 deviceJoinedAt() const { return deviceJoinedAt_; }
    bool switching() const { return switching_; }
    void setSwitching(bool on) { switching_ = on; }
    // The session comes from a sign-in with credentials.
    bool freshSignIn() const { return freshSignIn_; }

    // My profile as a reload read it: name, bio, face, public ID, devices, findability and
    // policies. True when any of them differs from what was kept.
    bool applyProfile(const Person& profile);
    // My standing as the server tells it; true when what it shows (status, end) changed.
    bool applyStanding(const AccountStanding& mine);
    // The peers whose standing is not normal; true when their number changed.
    bool applyPeerStandings(QHash<QString, AccountStanding> peers);
    // The groups on hold (locked, frozen); true when a hold came, went or changed.
    bool applyGroupHolds(QHash<QString, GroupHold> holds);
    // The accounts saved on this device as the store lists them.
    void applySavedAccounts(QList<SavedAccount> list);
    // A saved account removed from this device (gone, or its password changed elsewhere).
    void forgetSavedAccount(const QString& email);
    void setFreshSignIn(bool fresh) { freshSignIn_ = fresh; }

    void setMyNameForTest(QString name) { myName_ = std::move(name); }
    void setDevicesForTest(QList<LoginDevice> list) { devices_ = std::move(list); }
    void setDeviceSyncedForTest(bool synced) { deviceSynced_ = synced; }
    void setDeviceJoinedAtForTest(qint64 at) { deviceJoinedAt_ = at; }
    void setSwitchingForTest(bool on) { switching_ = on; }

Q_SIGNALS:
    // A chat went away; the open view leaves it when it was the open one.
    void chatGone(const QString& key, qz::ChatGone why);
    // Ends from outside, found by the standing check and the device list: the account is gone,
    // its password was reset, this device was signed out. AccountFlows shows them and tears down.
    void standingEnded(const qz::AccountStanding& gone);
    void passwordReset();
    void signedOutHere(const QList<qz::LoginDevice>& list);
    // A notice for the person that ends nothing (a locked group).
    void noticeAsked(const QString& title, const QString& body);

private:
    AccountStanding standing_;
    QHash<QString, AccountStanding> peerStandings_;
    QHash<QString, GroupHold> groupHolds_;
    qint64 sessionAt_ = 0;
    qint64 sessionServerAt_ = 0;  // the same on the server's clock, when a reply had told it by then
    QString myName_;
    QString myBio_;
    QString myFace_;
    QString myPublicId_;
    bool findable_ = true;
    QString addPolicy_ = QStringLiteral("verify");
    QString invitePolicy_ = QStringLiteral("open");
    QList<SavedAccount> accounts_;
    QList<LoginDevice> devices_;
    bool deviceSynced_ = false;
    qint64 deviceJoinedAt_ = 0;
    bool switching_ = false;
    bool freshSignIn_ = false;

    bool devicesPrimed_ = false;
    QSet<QString> knownDevices_;

    ChatCore& session_;
    // the shared place lookup and when it started
    using PlaceLookup = SharedResult<Place>;
    QCoro::Task<void> lookUpPlace(std::shared_ptr<PlaceLookup> lookup);
    std::shared_ptr<PlaceLookup> placeLookup_;
    qint64 placeAt_ = 0;
    // The read of my own standing in flight: the checks that start meanwhile (a kick makes two
    // at once) wait for its answer instead of asking again.
    using StandingRead = SharedResult<std::optional<AccountStanding>>;
    QCoro::Task<std::optional<AccountStanding>> readMyStanding(bool forKick);
    QCoro::Task<void> fetchMyStanding(std::shared_ptr<StandingRead> read);
    std::shared_ptr<StandingRead> standingRead_;
    std::shared_ptr<StandingRead> kickRead_;
};

} // namespace qz
