#pragma once
// A group's information page and what it opens: the profile and invite dialogs, the avatar colour
// dialog and the pins page. The page works on its own copy of the group, changes the group on the
// server itself and hands everything that touches the chat model to its opener's callbacks.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/group_pages.h"
#include "chat/group_roles.h"
#include "kit/kx_style_dialogs.h"

class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace qz {

class KxAvatar;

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
    GroupRoles roles() const { return GroupRoles{group_, members_, args_.myUserID, linkCode_}; }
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
    QList<GroupMember> members_;
    QString linkCode_;
    bool muted_ = false;
    bool busy_ = false;
    bool saving_ = false;
    QWidget* body_ = nullptr;
    QVBoxLayout* col_ = nullptr;
    QPointer<QWidget> tabs_;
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

// Registers the stand-ins of the member browser and the permissions page when nothing else is
// registered under their routes.
void installGroupPages();

} // namespace qz
