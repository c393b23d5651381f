#pragma once
// The signed-in home screen. For now a plain page: who is signed in, one line on the account's
// chats and a plain list of them, the way to the account's security settings, adding another
// account and signing out; a chat picked from the list opens in the page's place (back returns).
// It owns the account's HomeSession from sign-in to sign-out or a switch.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "chat/home_session.h"
#include "server/chat_api.h"

class QAbstractButton;
class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace qz {

class OpenChat;

// Makes the home page the page every sign-in leads to (installed by the shell at start-up).
void installHomePage();

class HomePage : public QWidget, private HomeView {
    Q_OBJECT
public:
    // Opens the sign-in page in add-account mode; the added account's session, or none.
    using AddAccount = std::function<QCoro::Task<std::optional<Session>>()>;

    HomePage(Session session, AddAccount onAddAccount, QString openKey, bool freshSignIn, QWidget* parent = nullptr);
    ~HomePage() override;

    const Session& session() const { return session_; }
    bool freshSignIn() const { return freshSignIn_; }
    QAbstractButton* signOutButton() const { return signOut_; }
    QAbstractButton* addAccountButton() const { return add_; }
    QAbstractButton* securityButton() const { return security_; }
    HomeSession* homeSession() const { return home_; }
    // "%s chats · %s unread": the listed chats and their unread total.
    QLabel* chatsLine() const { return note_; }
    // The listed chat's button (object name "HomeChat"), null when it is not listed.
    QAbstractButton* chatButton(const QString& key) const;
    // Opens a chat in the page's place; false for an unknown key.
    bool openChat(const QString& key);
    // Back to the page from the open chat.
    void closeChat();
    // The open chat (its view and timeline), shown or not.
    OpenChat* openChatView() const { return chat_; }
    bool chatOpen() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // HomeView
    bool showing(const QString& key) const override;
    void toast(const QString& text) override;
    QCoro::Task<bool> confirm(QString title, QString message, QString action, bool danger) override;

    void retranslate();
    void refreshChatList();
    // The link badge's text: "" while online and not catching up.
    static QString linkLabel(LinkState link, bool syncing);
    // Puts a home page for another session in place of every route.
    static void replaceWith(HomePage* home);
    static QCoro::Task<void> showTitle(QPointer<HomePage> self);
    static QCoro::Task<void> signOut(QPointer<HomePage> self);
    static QCoro::Task<void> addAccount(QPointer<HomePage> self);
    static QCoro::Task<void> openSecurity(QPointer<HomePage> self);

    const Session session_;
    const AddAccount onAddAccount_;
    const QString openKey_;
    const bool freshSignIn_;
    QLabel* title_;
    QLabel* who_;
    QLabel* note_;
    QAbstractButton* security_;
    QAbstractButton* add_;
    QAbstractButton* signOut_;
    HomeSession* home_ = nullptr;
    bool busy_ = false;
    QStackedLayout* pages_ = nullptr;
    QWidget* overview_ = nullptr;
    QVBoxLayout* chatList_ = nullptr;
    QStringList listedKeys_;
    OpenChat* chat_ = nullptr;
};

} // namespace qz
