#pragma once
// A group's information page and what it opens: the profile and invite dialogs, the avatar colour
// dialog and the pins page. The page works on its own copy of the group, changes the group on the
// server itself and hands everything that touches the chat model to its opener's callbacks.

#include <QHash>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "front/group_pages.h"
#include "chat/group_roles.h"
#include "kit/kx_style_dialogs.h"

class QAbstractButton;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qz {

class KxAvatar;
class MemberBrowser;
class PermissionSettings;

// A two-state switch: a track with a knob, on in the accent colour.
class GroupSwitch : public KxHoverButton {
    Q_OBJECT
public:
    explicit GroupSwitch(bool on, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;
};

// How the member browser paints one member's row.
struct MemberRowLook {
    QString title;
    QString subtitle;
    QString face;
    QString role;
    bool muted = false;       // the badge, the red tag and a red subtitle
    bool accentRole = false;  // the role label in the accent colour (admins and the owner)
    QString userID;           // whose colour the letter disc takes
};

// The group page's shared-media tab area, built by whoever owns the shared media (none installed,
// or no chat named: no tab area).
using GroupTabsMaker = std::function<QWidget*(const GroupInfoArgs& args)>;
void setGroupTabsMaker(GroupTabsMaker maker);

class GroupInfoPage : public QWidget {
    Q_OBJECT
public:
    // tabs: the group chat's shared-media tabs (may be null); the page owns it.
    explicit GroupInfoPage(GroupInfoArgs args, QWidget* tabs = nullptr, QWidget* parent = nullptr);

    const GroupRoom& group() const { return group_; }
    const QList<GroupMember>& members() const { return members_; }
    QString linkCode() const { return linkCode_; }
    bool muted() const { return muted_; }
    bool busy() const { return busy_; }
    GroupRoles roles() const { return GroupRoles{group_, members_, args_.myUserID, linkCode_, args_.mutedMembers}; }
    // The name the page's notices carry: my nickname, or "有人".
    QString who() const;

    // The flows behind the rows, for the rows and their tests.
    QCoro::Task<void> rename();
    QCoro::Task<void> invite();
    QCoro::Task<void> setMode();
    QCoro::Task<void> resetInvites();
    QCoro::Task<void> toggleMute();
    QCoro::Task<void> avatarMenu();
    QCoro::Task<void> pickGroupColor();
    QCoro::Task<void> uploadGroupPhoto();
    QCoro::Task<void> letterAvatar();
    QCoro::Task<bool> setAutoDelete(int days);
    QCoro::Task<void> leave();
    void openPins();
    void copyLink();

    // The member browser's rows and the member sheet.
    MemberRowLook memberRow(const GroupMember& member) const;
    bool isFriend(const QString& userID) const;
    void tapMember(const GroupMember& member);
    QCoro::Task<void> openPerson(GroupMember member);
    QCoro::Task<void> showMember(GroupMember member, QRect anchor, std::function<QCoro::Task<void>()> reload);
    // action: "role", "mute", "unmute" or "kick".
    QCoro::Task<void> runMemberAction(GroupMember member, QString action, std::function<QCoro::Task<void>()> reload);
    MemberBrowser* makeMemberBrowser();
    PermissionSettings* makePermissions();
    // One settings field saved through the fresh-read rule; answers whether the server took it.
    QCoro::Task<bool> saveSetting(GroupRoom::Changes changes);

Q_SIGNALS:
    // One settings save finished (taken or refused): the next one waiting may start.
    void saveSettled();

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuild();
    QCoro::Task<void> load();
    QCoro::Task<void> loadLink();
    // Writes the changed fields onto the server's current settings, one save at a time in the
    // order asked; raises ChatApiException.
    QCoro::Task<void> saveGroup(GroupRoom::Changes changes);
    QCoro::Task<void> tell(QString text);
    void changed(const GroupRoom& room);
    QCoro::Task<void> openHistory();
    void openSubPage(const QString& route, const QString& title);
    QCoro::Task<void> share();
    QCoro::Task<void> showQr();
    QCoro::Task<void> pictureChange(GroupRoom::Changes changes);

    GroupInfoArgs args_;
    GroupRoom group_;
    // The member count the account's record last gave (the page's own follows the list it read).
    int recordCount_ = 0;
    QList<GroupMember> members_;
    QString linkCode_;
    bool muted_ = false;
    bool busy_ = false;
    bool saving_ = false;
    QWidget* body_ = nullptr;
    QVBoxLayout* col_ = nullptr;
    QPointer<QWidget> tabs_;
    // The member browser or permissions page opened last: its sheets and toasts show over it.
    QPointer<QWidget> memberView_;
};

// The group's name and introduction. Closes with the name trimmed and the introduction as typed.
struct GroupProfileEdit {
    QString name;
    QString intro;
};
class GroupProfileDialog : public KxDialog {
    Q_OBJECT
public:
    GroupProfileDialog(QWidget* window, KxAnswer* answer, const QString& name, const QString& intro);
    QLineEdit* nameField() const { return name_; }
    QPlainTextEdit* introField() const { return intro_; }
    GroupProfileEdit edit() const;

private:
    QLineEdit* name_;
    QPlainTextEdit* intro_;
};
QCoro::Task<std::optional<GroupProfileEdit>> showGroupProfileDialog(QWidget* context, QString name, QString intro);

// Friends to tick; closes with the ticked user IDs in the order ticked.
class InviteDialog : public KxDialog {
    Q_OBJECT
public:
    InviteDialog(QWidget* window, KxAnswer* answer, QList<Person> candidates);
    QLineEdit* searchField() const { return search_; }
    // The candidates the search text matches, in order.
    QList<Person> matches() const;
    QStringList chosen() const { return chosen_; }
    void toggle(const QString& userID);
    // Where a shown candidate's row lies in the list view (empty when it is not shown).
    QRect rowRect(const QString& userID) const;
    QWidget* listView() const { return list_; }

private:
    void refresh();
    QList<Person> candidates_;
    QStringList chosen_;
    QLineEdit* search_;
    QWidget* list_;
    QWidget* empty_;
    KxTextButton* inviteButton_ = nullptr;
};
QCoro::Task<std::optional<QStringList>> showInviteDialog(QWidget* context, QList<Person> candidates);

// The seven avatar colours as dots; the chosen index, none when dismissed.
QCoro::Task<std::optional<int>> showGroupColorDialog(QWidget* context);

// A group's pinned messages in the order given; a tap hands the pin's message ID to open.
class GroupPinsPage : public QWidget {
    Q_OBJECT
public:
    GroupPinsPage(QList<GroupPin> pins, std::function<void(QString messageID)> open, QWidget* parent = nullptr);
    const QList<GroupPin>& pins() const { return pins_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QList<GroupPin> pins_;
    std::function<void(QString)> open_;
};

// The group's members, searchable, as one painted list. It only loads, filters and lists: what a
// row says and what a tap or the sheet does belong to the group page.
struct MemberBrowserArgs {
    // Raises ChatApiException.
    std::function<QCoro::Task<QList<GroupMember>>()> load;
    std::function<MemberRowLook(const GroupMember&)> row;
    std::function<void(GroupMember)> tap;
    // anchor: a 1 x 1 rectangle at the pointer, in window coordinates.
    std::function<void(GroupMember, QRect anchor, std::function<QCoro::Task<void>()> reload)> sheet;
    // The privacy notice in place of the list.
    bool hideOthers = false;
};
class MemberRowsView;
class MemberBrowser : public QWidget {
    Q_OBJECT
public:
    explicit MemberBrowser(MemberBrowserArgs args, QWidget* parent = nullptr);
    QLineEdit* searchField() const { return search_; }
    bool loading() const { return loading_; }
    QString error() const { return error_; }
    const QList<GroupMember>& members() const { return members_; }
    // The members the search text matches, in order.
    QList<GroupMember> shown() const;
    QString shownTitle(int index) const;
    // What the list area says in place of rows ("" while rows show).
    QString emptyText() const;
    // The list's painting surface and where a member's row lies on it (empty when not shown).
    QWidget* rowSurface() const;
    QRect rowRect(const QString& userID) const;
    QRect retryRect() const;
    QCoro::Task<void> reload();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void refresh();
    void pointerAt(QPointF global, bool menu);
    MemberBrowserArgs args_;
    QList<GroupMember> members_;
    bool loading_ = true;
    QString error_;
    QLineEdit* search_ = nullptr;
    MemberRowsView* list_ = nullptr;
};

// Who may invite, remove, mute and clear, what members see of each other, and whether reactions
// and edits are on. Every change is saved at once through the setters; a refused one puts the
// shown choice back.
struct PermissionArgs {
    QString invite;
    QString privacy;
    bool reactions = true;
    bool edits = true;
    bool owner = false;
    QString kick;
    QString mute;
    QString clear;
    // Each answers whether the server took the new value.
    std::function<QCoro::Task<bool>(QString)> setInvite;
    std::function<QCoro::Task<bool>(QString)> setPrivacy;
    std::function<QCoro::Task<bool>(bool)> setReactions;
    std::function<QCoro::Task<bool>(bool)> setEdits;
    std::function<QCoro::Task<bool>(QString)> setKick;
    std::function<QCoro::Task<bool>(QString)> setMute;
    std::function<QCoro::Task<bool>(QString)> setClear;
};
class PermissionSettings : public QWidget {
    Q_OBJECT
public:
    explicit PermissionSettings(PermissionArgs args, QWidget* parent = nullptr);
    // The shown values, by key: "invite", "privacy", "kick", "mute", "clear", "reactions", "edits".
    QString shown(const QString& key) const;
    // The section captions shown, top to bottom.
    QStringList captions() const;
    // The radio row of that value in that section, or the switch of "reactions" / "edits".
    QAbstractButton* choiceRow(const QString& key, const QString& value = {}) const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void rebuild();
    QCoro::Task<void> change(QString key, QString value);
    PermissionArgs args_;
    QHash<QString, QString> shown_;
    QHash<QString, QString> confirmed_;
    QWidget* body_ = nullptr;
    QVBoxLayout* col_ = nullptr;
};

// Registers the member browser and the permissions page under their routes; they open from
// the group page that asks for them.
void installGroupPages();

} // namespace qz
