#pragma once
// A person's page: the profile as the server has it, the relation between that person and the
// signed-in account, and the relation actions. The page never touches the chat model: a change of
// the relation closes it with "block", "wipe", "unblock" or "chat", and the opener does the
// chat-side follow-up.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "front/group_pages.h"

class QVBoxLayout;

namespace qz {

class KxAvatar;
class ListRow;
class ToneLabel;
class PlainTextButton;

// What a relation offers on the page: one function for the page and its tests.
enum class PeerActions {
    friendActions,  // set remark, delete friend, add to blacklist
    addFriend,
    blockedChat,    // view chat history, remove from blacklist (plain text)
    blockedApply,   // remove from blacklist, which also sends a friend request
};
struct PeerRelation {
    bool momentsButton = false;
    bool momentsRow = false;
    PeerActions actions = PeerActions::addFriend;
    bool sharedMedia = false;
};
// givenFriend is the opener's friend flag; stillFriend and droppedMe come from the server.
PeerRelation peerRelation(bool givenFriend, bool blocked, bool stillFriend, bool droppedMe, bool hasHub, bool deletedName);

// The person page's shared-media tab area of the chat its arguments name (PeerPageArgs::shared),
// built by whoever owns the shared media (none installed, or no chat named: no tab area).
using PeerTabsMaker = std::function<QWidget*(const PeerPageArgs& args)>;
void setPeerTabsMaker(PeerTabsMaker maker);

class PeerPage : public QWidget {
    Q_OBJECT
public:
    // tabs: the chat's shared-media tabs (may be null); the page owns it.
    explicit PeerPage(PeerPageArgs args, QWidget* tabs = nullptr, QWidget* parent = nullptr);

    const Person& person() const { return person_; }
    bool blocked() const { return blocked_; }
    bool stillFriend() const { return stillFriend_; }
    bool droppedMe() const { return droppedMe_; }
    int autoDeleteDays() const { return autoDeleteDays_; }
    PeerRelation relation() const;
    // The account's friends as they are now: a request accepted meanwhile makes the person a
    // friend here too, and a remark saved elsewhere shows.
    void followFriends(const QList<Person>& friends);

Q_SIGNALS:
    // A remark was saved here: the account's copy of the friend takes it at once.
    void remarkSaved(const QString& userID, const QString& remark);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    void close(const QString& result);
    void copyID();
    QCoro::Task<void> loadProfile();
    QCoro::Task<void> loadBlocked();
    QCoro::Task<void> loadRelation();
    QCoro::Task<void> block();
    QCoro::Task<void> unblock();
    QCoro::Task<void> removeFriend();
    QCoro::Task<void> remark();
    QCoro::Task<void> addFriend();
    QCoro::Task<void> openAutoDelete();
    void openMoments();
    QCoro::Task<void> momentsMenu(QPointer<QWidget> button);
    void applyProfile(const Person& loaded);

    PeerPageArgs args_;
    Person person_;
    bool blocked_ = false;
    bool friend_ = false;
    bool stillFriend_ = false;
    bool droppedMe_ = false;
    int autoDeleteDays_ = 0;
    QWidget* body_ = nullptr;
    QVBoxLayout* col_ = nullptr;
    QPointer<QWidget> tabs_;
    QWidget* momentsButton_ = nullptr;
};

// Ties each person page made to the account it was opened for (PeerPageArgs::myUserID): the
// account's news reaches the page, and what the page changed reaches the account. Installed by
// whoever holds the accounts; none: the page stands alone.
using PeerFollower = std::function<void(PeerPage* page, const PeerPageArgs& args)>;
void setPeerFollower(PeerFollower follower);

// Registers the person page and the auto-delete page under their route names.
void installPeoplePages();

// The friend-remark dialog: the typed text (as typed), or none when cancelled.
QCoro::Task<std::optional<QString>> showRemarkDialog(QWidget* context, QString current);

} // namespace qz
