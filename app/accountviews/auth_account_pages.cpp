// Password reset, password change, e-mail change and the account-security list.

#include "auth_account_pages.h"

#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "account/app_lock.h"
#include "account/password_change.h"
#include "accountviews/auth_verify_code.h"
#include "accountviews/lock_screen.h"
#include "server/input_limits.h"
#include "server/local_store.h"
#include "kit/fold_layout.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "base/l10n.h"
#include "account/mail_lang.h"

namespace qz {

namespace {

constexpr int kFormButtonHeight = 48;

// The server steps of each form, as free coroutines of their own values.

QCoro::Task<void> changePasswordSaved(QString code, QString email, QString password) {
    ChatApi api;
    // A throw here leaves the saved accounts untouched: the remembered password changes only after
    // the server has taken the new one.
    co_await api.resetPassword(code, email, password);
    // The remembered password follows, so the next silent sign-in and account switch use it.
    const QList<SavedAccount> accounts = co_await LocalStore::readAccounts();
    for (const SavedAccount& a : accounts) {
        if (a.email != email) continue;
        SavedAccount updated = a;
        updated.password = password;
        updated.unread = 0;
        // The server already has the new password at this point. A throw that got out would end
        // the form's run as failed and have the change logged as not made.
        try {
            // Bound to a local: GCC 12 destroys a discarded co_await result twice.
            const std::optional<QString> answer = co_await LocalStore::saveAccount(updated);
            Q_UNUSED(answer);
        } catch (const std::exception&) {
            // The answers of these saves are not shown.
        }
    }
}

// Unlike changePasswordSteps, this writes no log entry and leaves the saved accounts alone. The
// parameters are copies held in the coroutine's own frame, so the request does not depend on the
// page that started it.
QCoro::Task<void> resetSteps(QString code, QString email, QString password) {
    ChatApi api;
    co_await api.resetPassword(code, email, password);
}

QCoro::Task<void> changePasswordSteps(QString code, QString email, QString password) {
    // The server voids every session of the account, this one too: the signed-in home asks the
    // log whether the change was made here, once the new password is kept.
    PasswordChangeLog::instance().begin(email);
    bool changed = false;
    // Each way out has to call end once: changedAt for this address waits as long as its count is
    // above 0. The catch takes any exception type and throws it on, so that runBusy can still show
    // the failure.
    try {
        co_await changePasswordSaved(code, email, password);
        changed = true;
    } catch (...) {
        PasswordChangeLog::instance().end(email, false);
        throw;
    }
    PasswordChangeLog::instance().end(email, changed);
}

// Nothing is returned, so a refused code can reach the form only as an exception; coming back
// normally means the code was accepted.
QCoro::Task<void> verifySteps(QString code, QString email, int usedFor) {
    ChatApi api;
    co_await api.verifyCode(code, email, usedFor);
}

QCoro::Task<void> bindSteps(Session session, QString newEmail, QString code) {
    ChatApi api;
    const int purpose = ChatApi::kCodeBind;
    // The new address is proven first, then the account is updated. A throw from either call skips
    // the local part below, and the remembered account keeps its old address.
    co_await api.verifyCode(code, newEmail, purpose);
    co_await api.updateAccount(session.chatToken, newEmail, session.userID);
    // The remembered account moves to the new address, its password with it.
    const QList<SavedAccount> accounts = co_await LocalStore::readAccounts();
    for (const SavedAccount& a : accounts) {
        if (a.email != session.email) continue;
        SavedAccount moved = a;
        moved.email = newEmail;
        const QString oldEmail = a.email;
        // The entry under the old address is removed, because saving under the new one alone would
        // not replace it. A local failure stays here, since the server has already moved the
        // account and the form should still end as done.
        try {
            const std::optional<SavedAccount> next = co_await LocalStore::removeAccount(oldEmail);
            const std::optional<QString> answer = co_await LocalStore::saveAccount(moved);
            Q_UNUSED(next);
            Q_UNUSED(answer);
        } catch (const std::exception&) {
        }
    }
}

} // namespace

// ---- the shared frame ---------------------------------------------------------------------------

AuthFormBase::AuthFormBase(QWidget* parent) : AuthFormPage(parent) {}

// Made without text. The page's retranslate fills it in, so a language change can set it again on
// the same label.
QLabel* AuthFormBase::addLead(qreal px) {
    QLabel* lead = authText(QString(), px, 400, true, body());
    column()->addWidget(lead);
    return lead;
}

AuthField* AuthFormBase::addEmailField(const QString& name) {
    auto* field = new AuthField(AuthGlyph::Mail, qzEmailInput, body());
    field->edit()->setObjectName(name);
    // These hints steer on-screen keyboards and check nothing; what was typed is tested when the
    // form sends or saves.
    field->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    column()->addWidget(field);
    return field;
}

AuthField* AuthFormBase::addPasswordField(const QString& name) {
    auto* field = new AuthField(AuthGlyph::Lock, qzPasswordInput, body());
    field->edit()->setObjectName(name);
    field->edit()->setEchoMode(QLineEdit::Password);
    column()->addWidget(field);
    return field;
}

VerifyCodeRow* AuthFormBase::addCodeRow(std::function<QCoro::Task<void>()> onSend) {
    auto* row = new VerifyCodeRow(QString(), std::move(onSend), body());
    column()->addWidget(row);
    // Kept so that refresh can switch the send buttons of all rows together with the main button.
    codeRows_.append(row);
    return row;
}

// Has to be the last call in a page's constructor: it puts the notice, the button and the closing
// stretch below the fields added so far, then runs retranslate, which uses the page's own widgets.
// By then the page's constructor body is running, so the virtual call reaches the page's version.
void AuthFormBase::finishForm(std::function<void()> onPress) {
    notice_ = new AuthNotice(body());
    column()->addWidget(notice_);
    button_ = brandButton(kFormButtonHeight, body());
    column()->addSpacing(6);
    column()->addWidget(button_);
    column()->addStretch(1);
    connect(button_, &QAbstractButton::clicked, this, std::move(onPress));
    // refresh follows retranslate because some texts depend on the form's state: ChangeEmailPage
    // sets its step line and button label there.
    connect(&qzLangTick(), &QzLangTick::changed, this, [this] {
        retranslate();
        refresh();
    });
    retranslate();
    refresh();
}

QString AuthFormBase::noticeText() const {
    // An error hides the info without erasing it, and an empty text counts as none, so the info
    // shows again once the error is cleared.
    if (error_ && !error_->isEmpty()) return *error_;
    if (info_ && !info_->isEmpty()) return *info_;
    return QString();
}

QAbstractButton* AuthFormBase::mainButton() const { return button_; }

void AuthFormBase::refresh() {
    // The null checks let refresh run before finishForm has made the notice and the button.
    if (notice_) notice_->setTexts(error_, info_);
    if (button_) button_->setEnabled(!busy_);
    // While a step runs, no new code can be requested either. as_const keeps the loop from
    // detaching the list.
    for (VerifyCodeRow* row : std::as_const(codeRows_)) row->setSendEnabled(!busy_);
}

// Replaces both texts at once: none clears a text, so a caller that wants to keep the info passes
// info_ back in.
void AuthFormBase::setNotice(std::optional<QString> error, std::optional<QString> info) {
    error_ = std::move(error);
    info_ = std::move(info);
    refresh();
}

bool AuthFormBase::refuseShortPassword(const QString& password) {
    // Counts UTF-16 units of the text as typed: "abcde" is refused, "abcdef" passes. The info
    // stays, so a line saying that the code was sent is not lost.
    if (password.size() >= 6) return false;
    setNotice(L(QStringLiteral("新密码至少 6 位")), info_);
    return true;
}

// Sends a code and reports the result twice: as a notice for the user and, on failure, as an
// exception for the caller. The page may close during the await, so self is tested again before
// each use, while the throw happens either way.
QCoro::Task<void> AuthFormBase::sendCode(QPointer<AuthFormBase> self, QString address, int usedFor) {
    const std::optional<QString> failed = co_await sendFormCode(address, usedFor);
    if (failed) {
        if (self) self->setNotice(*failed, std::nullopt);
        throw ChatApiException(*failed);
    }
    if (self) self->setNotice(std::nullopt, L(QStringLiteral("验证码已发到 %s"), address));
}

// Runs one set of server steps at a time for a page. It is true only when the steps ended without
// an exception and the page still exists, so a caller that gets true has a finished job and one
// that gets false has nothing left to do.
QCoro::Task<bool> AuthFormBase::runBusy(QPointer<AuthFormBase> self, std::function<QCoro::Task<void>()> steps) {
    if (!self || self->busy_) co_return false;
    // Set before the first suspension, so a second press during the run is turned away above.
    self->busy_ = true;
    // Clears the error of the last try, keeps the info and, through refresh, disables the buttons.
    self->setNotice(std::nullopt, self->info_);
    bool done = false;
    std::optional<QString> failure;
    try {
        co_await steps();
        done = true;
    } catch (const ChatApiException& e) {
        failure = shownFailure(e.message());
    } catch (const std::exception&) {
        // Anything else ends the busy state without a notice.
    }
    // The steps have run to their end even when the page was closed meanwhile; only the display is
    // skipped.
    if (!self) co_return false;
    self->busy_ = false;
    // Written straight to the field, as the refresh below shows the error and re-enables the
    // buttons in one go.
    if (failure) self->error_ = *failure;
    self->refresh();
    co_return done;
}

// ---- ResetPasswordPage --------------------------------------------------------------------------

ResetPasswordPage::ResetPasswordPage(QWidget* parent) : AuthFormBase(parent) {
    setObjectName(QStringLiteral("ResetPasswordPage"));
    lead_ = addLead();
    email_ = addEmailField(QStringLiteral("ResetEmail"));
    // The callback holds a QPointer instead of this, so a send asked for after the page is gone
    // ends in an exception and touches no dead widget.
    code_ = addCodeRow([self = QPointer<ResetPasswordPage>(this)] { return send(self); });
    password_ = addPasswordField(QStringLiteral("ResetPassword"));
    finishForm([this] { save(this); });
}

void ResetPasswordPage::retranslate() {
    setTitle(L(QStringLiteral("找回密码")));
    lead_->setText(L(QStringLiteral("向邮箱发送验证码，然后设置新密码。")));
    email_->setHint(L(QStringLiteral("邮箱")));
    code_->setHint(L(QStringLiteral("验证码")));
    password_->setHint(L(QStringLiteral("新密码")));
    button_->setText(L(QStringLiteral("重置密码")));
}

QCoro::Task<void> ResetPasswordPage::send(QPointer<ResetPasswordPage> self) {
    // The message is empty because no page is left to show one; the exception still tells the
    // caller that nothing was sent.
    if (!self) throw ChatApiException(QString());
    const QString address = self->email_->text().trimmed();
    // Only an empty field is refused here, spaces alone included, as the text was trimmed first.
    if (address.isEmpty()) {
        const QString text = L(QStringLiteral("请填写邮箱"));
        self->setNotice(text, std::nullopt);
        throw ChatApiException(text);
    }
    const int purpose = ChatApi::kCodeAccount;
    const QPointer<AuthFormBase> base = self.data();
    co_await sendCode(base, address, purpose);
}

QCoro::Task<void> ResetPasswordPage::save(QPointer<ResetPasswordPage> self) {
    // Tested here as well as in runBusy, because the password check below would otherwise change
    // the notice while a run is going on.
    if (!self || self->busy_) co_return;
    // Taken exactly as typed, while the code and the address are trimmed: a space at either end
    // belongs to the password.
    const QString password = self->password_->text();
    if (self->refuseShortPassword(password)) co_return;
    const QString code = self->code_->code().trimmed();
    const QString email = self->email_->text().trimmed();
    const QPointer<AuthFormBase> base = self.data();
    // A plain lambda that calls a coroutine. resetSteps copies the values into its own frame, so
    // nothing relies on the lambda's captures once the call has returned.
    std::function<QCoro::Task<void>()> steps = [code, email, password] { return resetSteps(code, email, password); };
    const bool done = co_await runBusy(base, steps);
    if (!done || !self) co_return;
    // The saved accounts stay as they are: the next sign-in saves the new password.
    showCenterToast(self, L(QStringLiteral("密码已重置，请用新密码登录")));
    closeRoute(self);
}

// ---- ChangePasswordPage -------------------------------------------------------------------------

ChangePasswordPage::ChangePasswordPage(QString email, QWidget* parent) : AuthFormBase(parent), email_(std::move(email)) {
    setObjectName(QStringLiteral("ChangePasswordPage"));
    lead_ = addLead();
    // Not a coroutine itself: it hands on the task of sendCode. The throw for a closed page
    // therefore leaves at the call, not when the task is awaited.
    code_ = addCodeRow([self = QPointer<ChangePasswordPage>(this)]() -> QCoro::Task<void> {
        if (!self) throw ChatApiException(QString());
        return sendCode(self.data(), self->email_, ChatApi::kCodeAccount);
    });
    password_ = addPasswordField(QStringLiteral("ChangePassword"));
    finishForm([this] { save(this); });
}

void ChangePasswordPage::retranslate() {
    setTitle(L(QStringLiteral("修改密码")));
    lead_->setText(L(QStringLiteral("验证码会发到 %s"), email_));
    code_->setHint(L(QStringLiteral("验证码")));
    password_->setHint(L(QStringLiteral("新密码")));
    button_->setText(L(QStringLiteral("保存新密码")));
}

// Follows the path of the password reset, but through changePasswordSteps, so the change is logged
// and the remembered password is updated before the page reports success and closes. The address
// is the one given to the constructor and cannot be edited here.
QCoro::Task<void> ChangePasswordPage::save(QPointer<ChangePasswordPage> self) {
    if (!self || self->busy_) co_return;
    const QString password = self->password_->text();
    if (self->refuseShortPassword(password)) co_return;
    const QString code = self->code_->code().trimmed();
    const QString email = self->email_;
    const QPointer<AuthFormBase> base = self.data();
    std::function<QCoro::Task<void>()> steps = [code, email, password] { return changePasswordSteps(code, email, password); };
    const bool done = co_await runBusy(base, steps);
    if (!done || !self) co_return;
    showCenterToast(self, L(QStringLiteral("密码已修改")));
    closeRoute(self);
}

// ---- ChangeEmailPage ----------------------------------------------------------------------------

ChangeEmailPage::ChangeEmailPage(Session session, QWidget* parent) : AuthFormBase(parent), session_(std::move(session)) {
    setObjectName(QStringLiteral("ChangeEmailPage"));
    lead_ = addLead();
    step_ = addLead(14);
    step_->setObjectName(QStringLiteral("ChangeEmailStep"));
    currentCode_ = addCodeRow([self = QPointer<ChangeEmailPage>(this)]() -> QCoro::Task<void> {
        if (!self) throw ChatApiException(QString());
        return sendCode(self.data(), self->session_.email, ChatApi::kCodeAccount);
    });
    currentCode_->setObjectName(QStringLiteral("CurrentCodeRow"));
    newEmail_ = addEmailField(QStringLiteral("NewEmail"));
    newCode_ = addCodeRow([self = QPointer<ChangeEmailPage>(this)] { return sendNew(self); });
    newCode_->setObjectName(QStringLiteral("NewCodeRow"));
    // One button serves both steps. currentOk_ is read at the press, so the same connection first
    // verifies the current address and later binds the new one.
    finishForm([this] {
        if (currentOk_) save(this);
        else verifyCurrent(this);
    });
}

void ChangeEmailPage::retranslate() {
    setTitle(L(QStringLiteral("更换绑定邮箱")));
    lead_->setText(L(QStringLiteral("当前邮箱 %s"), session_.email));
    currentCode_->setHint(L(QStringLiteral("当前邮箱验证码")));
    newEmail_->setHint(L(QStringLiteral("新邮箱")));
    newCode_->setHint(L(QStringLiteral("新邮箱验证码")));
}

// Both steps live on one page: the widgets are made once and only shown or hidden, so moving on to
// the second step builds nothing new. The base part runs first for the notice and the enabled
// states.
void ChangeEmailPage::refresh() {
    AuthFormBase::refresh();
    step_->setText(currentOk_ ? L(QStringLiteral("当前邮箱已验证，请验证新邮箱")) : L(QStringLiteral("先验证当前邮箱，再绑定新邮箱。")));
    currentCode_->setVisible(!currentOk_);
    newEmail_->setVisible(currentOk_);
    newCode_->setVisible(currentOk_);
    // The address is copied when a run starts; locking the field keeps what is shown equal to what
    // is being bound.
    newEmail_->edit()->setEnabled(!busy_);
    if (button_) button_->setText(currentOk_ ? L(QStringLiteral("绑定新邮箱")) : L(QStringLiteral("验证当前邮箱")));
}

QCoro::Task<void> ChangeEmailPage::sendNew(QPointer<ChangeEmailPage> self) {
    if (!self) throw ChatApiException(QString());
    const QString address = self->newEmail_->text().trimmed();
    std::optional<QString> problem;
    // Looks only for an @, which also catches an empty field. Something like "a@" passes this
    // test.
    if (!address.contains(u'@')) problem = L(QStringLiteral("请填写新邮箱"));
    // Exact comparison: the same address in other letter case is left to the server.
    else if (address == self->session_.email) problem = L(QStringLiteral("新邮箱不能和当前邮箱相同"));
    if (problem) {
        self->setNotice(*problem, std::nullopt);
        throw ChatApiException(*problem);
    }
    // The same purpose that bindSteps names when it has the code checked, so the two must change
    // together.
    const int purpose = ChatApi::kCodeBind;
    const QPointer<AuthFormBase> base = self.data();
    co_await sendCode(base, address, purpose);
}

QCoro::Task<void> ChangeEmailPage::verifyCurrent(QPointer<ChangeEmailPage> self) {
    if (!self || self->busy_ || self->currentOk_) co_return;
    const QString code = self->currentCode_->code().trimmed();
    const QString email = self->session_.email;
    const QPointer<AuthFormBase> base = self.data();
    std::function<QCoro::Task<void>()> steps = [code, email] { return verifySteps(code, email, ChatApi::kCodeAccount); };
    const bool done = co_await runBusy(base, steps);
    if (!done || !self) co_return;
    // Set before setNotice, whose refresh then swaps the fields. The focus comes last, when the
    // new address field is visible.
    self->currentOk_ = true;
    self->setNotice(std::nullopt, L(QStringLiteral("当前邮箱已验证，请验证新邮箱")));
    self->newEmail_->edit()->setFocus();
}

QCoro::Task<void> ChangeEmailPage::save(QPointer<ChangeEmailPage> self) {
    // Without the verified current address nothing is bound, even if this is called by another way
    // than the button.
    if (!self || self->busy_ || !self->currentOk_) co_return;
    const QString newEmail = self->newEmail_->text().trimmed();
    const QString code = self->newCode_->code().trimmed();
    const Session session = self->session_;
    const QPointer<AuthFormBase> base = self.data();
    std::function<QCoro::Task<void>()> steps = [session, newEmail, code] { return bindSteps(session, newEmail, code); };
    const bool done = co_await runBusy(base, steps);
    if (!done || !self) co_return;
    // The new address is the page's result. openChangeEmail receives it and closes the security
    // page with the same value, which openAccountSecurity then returns to its caller.
    closeRoute(self, Value(newEmail));
}

// ---- AccountSecurityPage ------------------------------------------------------------------------

SecurityRow::SecurityRow(QWidget* parent) : KxHoverButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(68);
}

void SecurityRow::setTexts(const QString& title, const QString& subtitle) {
    title_ = title;
    subtitle_ = subtitle;
    // paintEvent draws title_ and subtitle_ itself. The button's own text is set for whoever asks
    // the button, such as accessibility tools.
    setText(title);
    update();
}

QSize SecurityRow::sizeHint() const { return {360, 68}; }

void SecurityRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (underMouse() || isDown()) p.fillRect(rect(), Kx::hover(this));
    // The right inset leaves room for the chevron: in a row 360 wide the text ends at 316 and the
    // chevron covers 326 to 346.
    const int left = 20, right = 44;
    p.setFont(Kx::font(16, 500));
    p.setPen(Kx::ink(this));
    const QFontMetrics ft(p.font());
    p.drawText(QRect(left, 12, width() - left - right, ft.height()), Qt::AlignLeft | Qt::AlignVCenter,
               ft.elidedText(title_, Qt::ElideRight, width() - left - right));
    p.setFont(Kx::font(13));
    p.setPen(Kx::sub(this));
    const QFontMetrics fs(p.font());
    // Placed by the title's real font height: a title 20 high covers 12 to 32, and the subtitle
    // starts at 34.
    p.drawText(QRect(left, 14 + ft.height(), width() - left - right, fs.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fs.elidedText(subtitle_, Qt::ElideRight, width() - left - right));
    paintAuthGlyph(p, AuthGlyph::Chevron, QRectF(width() - 34, (height() - 20) / 2.0, 20, 20), Kx::sub(this));
}

namespace {
// A thin divider indented 56 px.
class RowDivider : public QWidget {
public:
    explicit RowDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(QRect(56, 0, width() - 56, 1), Kx::line(this));
    }
};
} // namespace

AccountSecurityPage::AccountSecurityPage(Session session, QWidget* parent) : AuthFormPage(parent), session_(std::move(session)) {
    setObjectName(QStringLiteral("AccountSecurityPage"));
    // No side margins and no spacing: the rows span the full width, so their hover fill does too,
    // and they bring their own insets.
    column()->setContentsMargins(0, 8, 0, 24);
    column()->setSpacing(0);
    passwordRow_ = new SecurityRow(body());
    passwordRow_->setObjectName(QStringLiteral("SecurityPasswordRow"));
    emailRow_ = new SecurityRow(body());
    emailRow_->setObjectName(QStringLiteral("SecurityEmailRow"));
    lockRow_ = new SecurityRow(body());
    lockRow_->setObjectName(QStringLiteral("SecurityLockRow"));
    column()->addWidget(passwordRow_);
    column()->addWidget(new RowDivider(body()));
    column()->addWidget(emailRow_);
    column()->addWidget(new RowDivider(body()));
    column()->addWidget(lockRow_);
    column()->addStretch(1);
    connect(passwordRow_, &QAbstractButton::clicked, this, [this] {
        // The navigator is looked up at the click, since the page is not yet inside one while its
        // constructor runs. Without one the click does nothing.
        if (QzNavigator* nav = navigatorOf(this)) nav->push(new ChangePasswordPage(session_.email), QStringLiteral("/account/password"));
    });
    connect(emailRow_, &QAbstractButton::clicked, this, [this] { openChangeEmail(this); });
    connect(lockRow_, &QAbstractButton::clicked, this, [this] { openAppLockSettings(this); });
    // The lock row follows the lock service while the page is shown.
    connect(&AppLock::instance(), &AppLock::changed, this, &AccountSecurityPage::retranslate);
    // retranslate sets all texts of the page again, so the same function serves a language change
    // and a change of the lock.
    connect(&qzLangTick(), &QzLangTick::changed, this, &AccountSecurityPage::retranslate);
    retranslate();
}

void AccountSecurityPage::retranslate() {
    setTitle(L(QStringLiteral("账号与安全")));
    passwordRow_->setTexts(L(QStringLiteral("修改密码")), L(QStringLiteral("向当前邮箱发送验证码")));
    emailRow_->setTexts(L(QStringLiteral("更换绑定邮箱")), session_.email);
    const AppLock& lock = AppLock::instance();
    lockRow_->setTexts(L(QStringLiteral("锁屏密码")), lock.enabled() ? L(QStringLiteral("已开启 · %s"), awayLabel(lock.after()))
                                                                     : L(QStringLiteral("打开 Mivora 时需要输入密码")));
}

QCoro::Task<void> AccountSecurityPage::openChangeEmail(QPointer<AccountSecurityPage> self) {
    // Where this page lies: inside the right pane on a wide window.
    QPointer<QzNavigator> nav = navigatorOf(self);
    if (!self || !nav) co_return;
    QWidget* page = new ChangeEmailPage(self->session_);
    const QString name = QStringLiteral("/account/email");
    const std::optional<QString> changed = co_await nav->pushFor<QString>(page, name);
    // Leaving the e-mail page without a new address keeps this page open. With one, this page
    // closes too, as its session_ still holds the old address.
    if (changed && self) closeRoute(self, Value(*changed));
}

// Opens the page over the main navigator and waits for it to close. None means that the address
// did not change, or that there was no navigator to show the page. A password change is not
// reported here; PasswordChangeLog holds it.
QCoro::Task<std::optional<QString>> openAccountSecurity(Session session) {
    QPointer<QzNavigator> nav = QzRail::navigator();
    if (!nav) co_return std::nullopt;
    QWidget* page = new AccountSecurityPage(std::move(session));
    const QString name = QStringLiteral("/account");
    const std::optional<QString> changed = co_await nav->pushFor<QString>(page, name);
    co_return changed;
}

} // namespace qz
