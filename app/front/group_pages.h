#pragma once
// What the home session hands the pages it opens for group actions, invitations and links, and
// what those pages answer. The pages themselves live higher up (the home views, the people and
// group pages); the shell registers each under its route name, so the session and the home
// views never include them.

#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "front/page_choice.h"
#include "chat/qz_id.h"
#include "chat/thread.h"
#include "server/social_api.h"
#include "value.h"

namespace qz {

// What the create-group page closes with: the new group and the titles of the friends put in
// it, in the order of the friend list.
struct CreatedGroup {
    GroupRoom group;
    QStringList memberNames;

    // The route result the page pops with (a right-pane page closes with a Value).
    Value toValue() const;
    // None for a value that is not a created group.
    static std::optional<CreatedGroup> fromValue(const Value& value);
};

// Route names of the pages that later parts build; the shell registers a maker for each.
namespace routes {
inline const QString kPeer = QStringLiteral("/people/peer");
inline const QString kAutoDelete = QStringLiteral("/chat/auto-delete");
inline const QString kJoinSheet = QStringLiteral("/invite/join-sheet");
inline const QString kScan = QStringLiteral("/qr/scan");
// The group page's member browser and permission settings (args: GroupSubPageArgs).
inline const QString kGroupMembers = QStringLiteral("/group/members");
inline const QString kGroupPermissions = QStringLiteral("/group/permissions");
} // namespace routes

class MomentsHub;

// A person's page: it closes with "wipe", "block", "unblock", "chat" or nothing.
struct PeerPageArgs {
    std::shared_ptr<SocialApi> social;
    Person person;
    // The account's moments service: the page's moments row and menu (none: without them).
    MomentsHub* moments = nullptr;
    bool isFriend = false;
    bool blocked = false;
    QString myUserID;
    // "查看会话记录" of a blocked friend; unset: the page closes with "chat".
    std::function<void(QString userID)> openChat;
    int autoDeleteDays = 0;
    // Applies a new period to the direct chat; answers whether it took. Unset: no auto-delete row.
    std::function<QCoro::Task<bool>(int days)> onAutoDelete;
    // The greeting a friend request from the page carries, in the source language (storeL): the
    // one who reads it reads it in their own.
    QString greeting;
    // The group chat whose shared media the page shows, limited to this person's messages.
    QString groupID;
    QString groupTitle;
    // The shared media the page shows (the direct chat's, or the group's limited to this
    // person), built by the tab maker the shell installs; none: no tab area.
    std::optional<SharedTabs> shared;
};

class InviteApi;

// A group's information page. It changes the group on the server itself; what touches the chat
// model goes through these callbacks. It closes with true after I left or dismissed the group.
struct GroupInfoArgs {
    std::shared_ptr<SocialApi> social;
    GroupRoom group;
    std::shared_ptr<InviteApi> invites;
    // Lets me pick a chat and sends the group's card there.
    std::function<QCoro::Task<void>(GroupRoom room)> share;
    // The group's public flag changed.
    std::function<void(GroupRoom room)> changed;
    // Members the service mutes in this group.
    QSet<QString> mutedMembers;
    // The group chat's shared media (none: no tab area); a member's page limits it by sender.
    std::optional<SharedTabs> shared;
    QList<Person> friends;
    QString myUserID;
    QString myName;
    // Posts a service notice into the group.
    std::function<QCoro::Task<void>(QString text)> postNotice;
    bool muted = false;
    std::function<void(bool muted)> setMuted;
    // Clears the group chat's history; answers whether it was cleared.
    std::function<QCoro::Task<bool>()> clearHistory;
    // Opens the group chat at that message.
    std::function<void(QString messageID)> jump;
    // Adds the people to the group; may raise ChatApiException.
    std::function<QCoro::Task<void>(QStringList userIDs)> invite;
    // Calls news, for as long as context lives, with the group's member count each time the
    // account's copy of the group may have moved (a member joined or left elsewhere).
    std::function<void(QObject* context, std::function<void(int memberCount)> news)> follow;
    // Reads the account's copy of the group's members and of my rights again, after a member's
    // role, mute or removal was changed here or refused: the chat's role badges and menus follow.
    std::function<QCoro::Task<void>()> reread;
};

// What the member browser and the permissions page of a group start from.
struct GroupSubPageArgs {
    std::shared_ptr<SocialApi> social;
    GroupRoom group;
    QList<GroupMember> members;
    QString myUserID;
    QSet<QString> mutedMembers;
    // The group page that opens them: it holds the rows' rules, actions and setters.
    QPointer<QObject> owner;
};

// The auto-delete page of a chat. onPick runs for a different choice when editable and answers
// whether the new period took; onClear (empty: no clear entry) runs after the page's own two
// confirmations and answers whether the history was cleared.
struct AutoDeleteArgs {
    int days = 0;
    bool editable = false;
    std::function<QCoro::Task<bool>(int days)> onPick;
    std::function<QCoro::Task<bool>()> onClear;
    QString note;
    // Calls gone, once and for as long as context lives, when the chat the page is for leaves the
    // account (deleted from the list, left, removed): the page closes with it. Unset: it stays.
    std::function<void(QObject* context, std::function<void()> gone)> follow;
};

// The join sheet previewing a group or channel. join raises ChatApiException on a refusal; the
// sheet then shows the refusal and stays open. The sheet answers true after a join succeeded.
struct JoinSheetArgs {
    QString title;
    QString face;
    QString line;
    QString about;
    QString button;
    std::function<QCoro::Task<void>()> join;
};

// The QR scan page: "user:" + a user ID, "join:" + channel code, "group:" + group code,
// "expired:", or nothing. The resolver turns a contact-card code into its owner's user ID.
struct ScanArgs {
    std::function<QCoro::Task<QString>(QString code)> cardOwner;
};
// The scan page's result for a user: tagged, as a user ID may itself start with "group:".
inline QString scanUserResult(const QString& userID) { return QStringLiteral("user:") + userID; }

// The one-chat target picker of forwarding and sharing.
struct ForwardAsk {
    QString preview;
    QList<Thread> targets;
    QString title;
    QString note;
    QString action;
};

} // namespace qz
