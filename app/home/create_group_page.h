#pragma once
// The pages that add people: the create-group page (a name and, optionally, friends to put in the
// new group) and the add-friend page (find a person by user ID and send a request). Each runs in
// the right pane on a wide window or as a pushed route on a narrow one, talks to the server
// itself and closes its route with its result.

#include <QAbstractScrollArea>
#include <QPointer>
#include <QSet>
#include <QWidget>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/social_api.h"
#include "value.h"

class QLabel;
class QLineEdit;

namespace qz {

class KxFaces;
class KxFilledButton;
class KxPageBar;
class ToneLabel;

// The friends as checkbox rows, painted on demand (no widget per row).
class FriendPickList : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 64;
    explicit FriendPickList(QList<Person> friends, QWidget* parent = nullptr);
    const QList<Person>& friends() const { return friends_; }
    const QSet<QString>& picked() const { return picked_; }
    // The user IDs in the order they were ticked.
    const QStringList& pickOrder() const { return order_; }
    QRect rowRect(int index) const;
    void toggle(int index);
    QSize sizeHint() const override { return {360, 320}; }

Q_SIGNALS:
    void toggled();

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void scrollContentsBy(int, int) override;

private:
    void updateRange();
    QList<Person> friends_;
    QSet<QString> picked_;
    QStringList order_;
    KxFaces* faces_;
};

class CreateGroupPage : public QWidget {
    Q_OBJECT
public:
    CreateGroupPage(std::shared_ptr<SocialApi> social, QList<Person> friends, QWidget* parent = nullptr);

    QLineEdit* nameField() const { return name_; }
    KxFilledButton* createButton() const { return create_; }
    FriendPickList* list() const { return list_; }
    // The error line's text, "" when none is shown.
    QString errorText() const;
    bool busy() const { return busy_; }
    // The create button's action.
    QCoro::Task<void> create();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setError(const QString& text);
    void setBusy(bool busy);
    void close(const Value& result);

    std::shared_ptr<SocialApi> social_;
    QList<Person> friends_;
    KxPageBar* bar_ = nullptr;
    QLineEdit* name_ = nullptr;
    QLabel* error_ = nullptr;
    FriendPickList* list_ = nullptr;
    KxFilledButton* create_ = nullptr;
    bool busy_ = false;
};

class AddFriendPage : public QWidget {
    Q_OBJECT
public:
    AddFriendPage(std::shared_ptr<SocialApi> social, QString myUserID, QString initialID, QWidget* parent = nullptr);

    QLineEdit* idField() const { return id_; }
    QLineEdit* greetingField() const { return greeting_; }
    KxFilledButton* lookupButton() const { return lookup_; }
    KxFilledButton* sendButton() const { return send_; }
    QString errorText() const;
    const std::optional<Person>& found() const { return found_; }
    bool foundFriend() const { return foundFriend_; }
    bool looking() const { return looking_; }
    bool sending() const { return sending_; }
    // How many lookups reached the server (my own IDs are answered without one).
    int lookups() const { return lookups_; }
    QCoro::Task<void> lookup();
    QCoro::Task<void> send();

Q_SIGNALS:
    // A friend found here: the user asked for the chat with them.
    void openChat(const Person& friendFound);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;

private:
    void sync();

    std::shared_ptr<SocialApi> social_;
    QString myUserID_;
    QString initialID_;
    QLineEdit* id_ = nullptr;
    QLineEdit* greeting_ = nullptr;
    KxFilledButton* lookup_ = nullptr;
    QLabel* error_ = nullptr;
    QWidget* person_ = nullptr;
    class PersonRow;
    PersonRow* row_ = nullptr;
    KxFilledButton* send_ = nullptr;
    QLabel* already_ = nullptr;
    KxFilledButton* chat_ = nullptr;
    std::optional<Person> found_;
    // The found person is a friend already.
    bool foundFriend_ = false;
    QString errorShown_;
    bool looking_ = false;
    bool sending_ = false;
    bool started_ = false;
    int lookups_ = 0;
    // Bumped by every lookup: only the newest one's answer is applied.
    quint64 lookupGen_ = 0;
};

} // namespace qz
