#pragma once
// The sign-in and registration page: the silent sign-in of the remembered account at start, typed
// sign-in and registration with an e-mail code, the new-device code step, the language menu and
// the way to the password reset. In add-account mode it is a page route that closes with the new
// session instead of opening the home page.

#include "kit/kx_style_dialogs.h"
#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/chat_api.h"
#include "value.h"

class QBoxLayout;
class QSpacerItem;
class QLabel;
class QLineEdit;
class QStackedLayout;

namespace qz {

class AuthField;
class AuthNotice;
class KxFilledButton;
class KxPageBar;
class EyeButton;
class FlatTextButton;
class LoginSpinner;
class QzSplash;
class VerifyCodeRow;

// A session as a route's result, and back (none when the value holds no session).
Value sessionToValue(const Session& s);
std::optional<Session> sessionFromValue(const Value& v);

// Pushes the sign-in page in add-account mode on the app navigator; the new session, or none when
// the user left it.
QCoro::Task<std::optional<Session>> openAddAccount();

// Start-up: the sign-in page becomes the page the lock screen falls back to, and the guarded code
// sender learns the standing of addresses.
void installAuthHooks();

// Makes the page a sign-in leads to (freshSignIn: typed in now, not remembered from before). The
// home screen sits above this layer, so the shell installs it at start-up; until then a sign-in
// stays where it is. The page is made inside `parent` (the navigator that will show it).
using HomePageMaker = std::function<QWidget*(const Session& session, bool freshSignIn, QWidget* parent)>;
void setHomePageMaker(HomePageMaker maker);

// The language menu: the own name of the current language; choosing applies and stores it.
class LangButton : public KxHoverButton {
    Q_OBJECT
public:
    explicit LangButton(QColor color, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Applies and stores a language (what a row of the menu does).
    static void choose(int langIndex);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    static QCoro::Task<void> openMenu(QPointer<LangButton> self);
    QColor color_;
};

class AuthPage : public QWidget {
    Q_OBJECT
public:
    explicit AuthPage(bool addAccount = false, QWidget* parent = nullptr);
    // A parent alone would silently become the mode flag.
    explicit AuthPage(QWidget* parent) = delete;
    ~AuthPage() override;

    bool addAccount() const { return addAccount_; }
    bool registerMode() const { return register_; }
    bool busy() const { return busy_; }
    bool booting() const { return booting_; }
    bool obscured() const { return obscure_; }
    std::optional<QString> error() const { return error_; }
    std::optional<QString> info() const { return info_; }
    // The notice line as shown (error first), "" when none.
    QString noticeText() const;

    QLineEdit* emailField() const;
    QLineEdit* passwordField() const;
    // The registration fields: none until registration is first chosen.
    QLineEdit* nicknameField() const;
    VerifyCodeRow* codeRow() const { return codeRow_; }
    QAbstractButton* mainButton() const;
    QAbstractButton* modeSwitch() const;
    QAbstractButton* forgotButton() const;
    QAbstractButton* eyeButton() const;
    QAbstractButton* termsLink() const;
    LangButton* langButton() const { return lang_; }
    // A page made ahead of time (while the start's update check runs) holds back the silent
    // sign-in of the remembered account until it is released; a page never held starts it on
    // the first turn of the event loop.
    void holdSignIn();
    void releaseSignIn();
    // The page a session ended by the server leads to: the account's e-mail filled in, why it
    // ended on the notice line, and no silent sign-in (with the saved password it would take the
    // account back from the device that has it now).
    void showEnded(const QString& email, const QString& why);

    // The error notice's text for a failed sign-in (or registration) with the error's message.
    static QString authFailText(const QString& message, bool registration);

protected:
    void paintEvent(QPaintEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void buildForm();
    void placeOverlays();
    void retranslate();
    // The registration fields are made the first time they are wanted: most starts never show them.
    void ensureRegisterFields();
    // Applies the fields to the views (the repaint of every state change).
    void refresh();
    // The column's gaps and margins for the mode: tighter while registering.
    void fitSpacing();
    void flipMode();
    void flipObscure();
    void openHome(const Session& session, bool fromMemory);
    // The text of the error notice for a failed sign-in or registration.
    QString authFail(const QString& message) const;

    // The remembered account's silent sign-in got no reply: tried again by itself, on the back-off
    // schedule and as soon as the network comes back, while the form still holds that account.
    void retryLater();
    void retryRemembered();

    static QCoro::Task<void> boot(QPointer<AuthPage> self);
    static QCoro::Task<void> submit(QPointer<AuthPage> self, bool fromMemory);
    static QCoro::Task<Session> signIn(QPointer<AuthPage> self, QString email, bool fromMemory, QString password);
    static QCoro::Task<void> sendRegisterCode(QPointer<AuthPage> self);
    static QCoro::Task<void> openReset(QPointer<AuthPage> self);

    const bool addAccount_;
    ChatApi api_;
    bool register_ = false;
    bool busy_ = false;
    bool booting_ = true;
    enum class SignInStart { pending, held, started } signIn_ = SignInStart::pending;
    bool obscure_ = true;
    // The password field holds the remembered password: it can be used again but never shown.
    bool rememberedPassword_ = false;
    // The remembered account while its silent sign-in waits for the server (the user's own input
    // ends the wait), the tries it made, and which scheduled try is the current one.
    std::optional<std::pair<QString, QString>> waiting_;
    int retries_ = 0;
    int retryRound_ = 0;
    bool heardNetwork_ = false;
    std::optional<QString> error_;
    std::optional<QString> info_;

    QStackedLayout* stack_ = nullptr;
    QzSplash* splash_ = nullptr;
    QWidget* form_ = nullptr;
    QWidget* scroller_ = nullptr;
    LangButton* lang_ = nullptr;
    QWidget* logo_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QLabel* version_ = nullptr;
    AuthField* email_ = nullptr;
    AuthField* password_ = nullptr;
    EyeButton* eye_ = nullptr;
    QWidget* registerBox_ = nullptr;
    AuthField* nickname_ = nullptr;
    VerifyCodeRow* codeRow_ = nullptr;
    FlatTextButton* forgot_ = nullptr;
    AuthNotice* notice_ = nullptr;
    QLabel* agree_ = nullptr;
    FlatTextButton* terms_ = nullptr;
    KxFilledButton* main_ = nullptr;
    FlatTextButton* switch_ = nullptr;
    LoginSpinner* spinner_ = nullptr;
    KxPageBar* barTitle_ = nullptr;
    QWidget* updateBar_ = nullptr;
    QBoxLayout* centre_ = nullptr;
    struct Gap {
        QSpacerItem* item;
        int full;   // sign-in
        int tight;  // registration
    };
    QList<Gap> gaps_;
};

} // namespace qz
