#pragma once
// The pages that change an account's credentials, each proven by a mailed code: the password reset
// (from the sign-in page), the password change and the e-mail change of the signed-in account, and
// the account-security list that leads to them and to the app lock.

#include "kit/kx_style_dialogs.h"
#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include <QCoro/QCoroTask>

#include "accountviews/auth_parts.h"
#include "server/chat_api.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace qz {

class VerifyCodeRow;

// The frame the three forms share: app bar, a column with the controls, the notice line and one
// full-width button; one busy flag that disables the button and the code rows.
class AuthFormBase : public AuthFormPage {
    Q_OBJECT
public:
    explicit AuthFormBase(QWidget* parent = nullptr);
    bool busy() const { return busy_; }
    std::optional<QString> error() const { return error_; }
    std::optional<QString> info() const { return info_; }
    QString noticeText() const;
    QAbstractButton* mainButton() const;

protected:
    // The controls, added to the column in the order of the calls.
    QLabel* addLead(qreal px = 15);
    AuthField* addEmailField(const QString& name);
    AuthField* addPasswordField(const QString& name);
    VerifyCodeRow* addCodeRow(std::function<QCoro::Task<void>()> onSend);
    // Adds the notice line and the button after the controls, lets the button run onPress and
    // fills in the texts, again at every change of language.
    void finishForm(std::function<void()> onPress);
    virtual void retranslate() = 0;
    virtual void refresh();
    void setNotice(std::optional<QString> error, std::optional<QString> info);
    // A new password shorter than 6 characters: the notice says so, and true.
    bool refuseShortPassword(const QString& password);

    // The send action of a code row: the checks are the caller's; guarded send, notice, failure.
    static QCoro::Task<void> sendCode(QPointer<AuthFormBase> self, QString address, int usedFor);
    // One server operation of the form: busy meanwhile, a refusal shown as the error; true when
    // the steps ran through and the form is still there.
    static QCoro::Task<bool> runBusy(QPointer<AuthFormBase> self, std::function<QCoro::Task<void>()> steps);

    bool busy_ = false;
    std::optional<QString> error_;
    std::optional<QString> info_;
    AuthNotice* notice_ = nullptr;
    KxFilledButton* button_ = nullptr;
    QList<VerifyCodeRow*> codeRows_;
};

class ResetPasswordPage : public AuthFormBase {
    Q_OBJECT
public:
    explicit ResetPasswordPage(QWidget* parent = nullptr);
    QLineEdit* emailField() const { return email_->edit(); }
    VerifyCodeRow* codeRow() const { return code_; }
    QLineEdit* passwordField() const { return password_->edit(); }

private:
    void retranslate() override;
    static QCoro::Task<void> send(QPointer<ResetPasswordPage> self);
    static QCoro::Task<void> save(QPointer<ResetPasswordPage> self);
    QLabel* lead_;
    AuthField* email_;
    VerifyCodeRow* code_;
    AuthField* password_;
};

class ChangePasswordPage : public AuthFormBase {
    Q_OBJECT
public:
    explicit ChangePasswordPage(QString email, QWidget* parent = nullptr);
    VerifyCodeRow* codeRow() const { return code_; }
    QLineEdit* passwordField() const { return password_->edit(); }

private:
    void retranslate() override;
    static QCoro::Task<void> save(QPointer<ChangePasswordPage> self);
    const QString email_;
    QLabel* lead_;
    VerifyCodeRow* code_;
    AuthField* password_;
};

class ChangeEmailPage : public AuthFormBase {
    Q_OBJECT
public:
    explicit ChangeEmailPage(Session session, QWidget* parent = nullptr);
    bool currentOk() const { return currentOk_; }
    VerifyCodeRow* currentCodeRow() const { return currentCode_; }
    VerifyCodeRow* newCodeRow() const { return newCode_; }
    QLineEdit* newEmailField() const { return newEmail_->edit(); }

private:
    void retranslate() override;
    void refresh() override;
    static QCoro::Task<void> sendNew(QPointer<ChangeEmailPage> self);
    static QCoro::Task<void> verifyCurrent(QPointer<ChangeEmailPage> self);
    static QCoro::Task<void> save(QPointer<ChangeEmailPage> self);
    const Session session_;
    bool currentOk_ = false;
    QLabel* lead_;
    QLabel* step_;
    VerifyCodeRow* currentCode_;
    AuthField* newEmail_;
    VerifyCodeRow* newCode_;
};

// One row of the security list: title, subtitle and a chevron.
class SecurityRow : public KxHoverButton {
    Q_OBJECT
public:
    explicit SecurityRow(QWidget* parent = nullptr);
    void setTexts(const QString& title, const QString& subtitle);
    QString subtitle() const { return subtitle_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    QString subtitle_;
};

class AccountSecurityPage : public AuthFormPage {
    Q_OBJECT
public:
    explicit AccountSecurityPage(Session session, QWidget* parent = nullptr);
    SecurityRow* passwordRow() const { return passwordRow_; }
    SecurityRow* emailRow() const { return emailRow_; }
    SecurityRow* lockRow() const { return lockRow_; }

private:
    void retranslate();
    static QCoro::Task<void> openChangeEmail(QPointer<AccountSecurityPage> self);
    const Session session_;
    SecurityRow* passwordRow_;
    SecurityRow* emailRow_;
    SecurityRow* lockRow_;
};

// Opens the account-security page for a session on the app navigator; the new address when the
// e-mail was changed from it, else none.
QCoro::Task<std::optional<QString>> openAccountSecurity(Session session);

} // namespace qz
