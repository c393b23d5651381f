// The sign-in page's flows: the silent sign-in at start, submitting a sign-in or registration,
// the new-device code step, the registration code and the texts of a failure.
//
// Every flow holds the page through a QPointer and checks it after each awaited step: the page may
// be gone (replaced by the home page, closed by the user) by the time a reply arrives.

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPaintEvent>
#include <QStackedLayout>

#include "accountviews/auth_page.h"
#include "accountviews/auth_parts.h"
#include "accountviews/auth_account_pages.h"
#include "accountviews/terms_views.h"
#include "accountviews/auth_verify_code.h"
#include "server/account_guard.h"
#include "server/chat_api.h"
#include "server/credential_store.h"
#include "server/friendly_error.h"
#include "server/input_limits.h"
#include "server/local_store.h"
#include "server/token_refusals.h"
#include "kit/fold_layout.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "account/mail_lang.h"
#include "base/detached_task.h"
#include "bridge/platform_bridge.h"
#include "clock.h"

namespace qz {

namespace {

QString newDeviceText() { return L(QStringLiteral("这台设备第一次登录这个账号，需要邮箱验证码。")); }

HomePageMaker& homePageMaker() {
    static HomePageMaker maker;
    return maker;
}

} // namespace

void setHomePageMaker(HomePageMaker maker) { homePageMaker() = std::move(maker); }

QCoro::Task<void> AuthPage::boot(QPointer<AuthPage> self) {
    if (!self) co_return;
    if (self->addAccount_) {
        self->booting_ = false;
        self->refresh();
        co_return;
    }
    std::optional<SavedLogin> login;
    std::optional<QString> locked;
    try {
        login = co_await LocalStore::readLogin();
    } catch (const CredentialError& e) {
        // The remembered account is out of reach: the form says why, never silently empty.
        qWarning("mivora: the remembered account could not be read: %s", e.what());
        locked = e.userText();
    } catch (const std::exception&) {
        // An unreadable preferences store leaves nothing remembered.
    }
    if (!self) co_return;
    if (!login) {
        if (locked) self->error_ = *locked;
        self->booting_ = false;
        self->refresh();
        co_return;
    }
    if (TokenRefusals::signInNeeded(login->email) == TokenEnd::kicked) {
        // Another computer took this sign-in: only the user's own sign-in takes it back.
        self->showEnded(login->email, TokenRefusals::text(TokenEnd::kicked));
        co_return;
    }
    self->email_->edit()->setText(login->email);
    self->password_->edit()->setText(login->password);
    self->waiting_ = std::pair(login->email.trimmed(), login->password);
    self->rememberedPassword_ = !login->password.isEmpty();
    self->obscure_ = true;
    self->register_ = false;
    self->refresh();
    co_await submit(self, true);
}

QCoro::Task<void> AuthPage::submit(QPointer<AuthPage> self, bool fromMemory) {
    if (!self || self->busy_) co_return;
    const QString email = self->email_->text().trimmed();
    const QString password = self->password_->text();  // never trimmed
    const bool reg = self->register_;
    auto stop = [&self](const QString& text) {
        self->error_ = text;
        self->info_.reset();
        self->booting_ = false;
        self->refresh();
    };
    if (email.isEmpty() || password.isEmpty()) {
        stop(L(QStringLiteral("请填写邮箱和密码")));
        co_return;
    }
    if (!email.contains(u'@')) {
        stop(L(QStringLiteral("请填写正确的邮箱")));
        co_return;
    }
    if (reg) {
        if (const auto problem = passwordProblem(password)) {
            stop(*problem);
            co_return;
        }
        if (self->codeRow_->code().trimmed().isEmpty()) {
            stop(L(QStringLiteral("请先获取邮箱里的验证码")));
            co_return;
        }
    }
    if (!fromMemory) {
        QWidget* context = self;
        const bool agreed = co_await confirmTerms(context, reg);
        if (!agreed || !self) co_return;
        // Another press may have started a run while the question was open.
        if (self->busy_) co_return;
    }
    self->busy_ = true;
    // A silent try again keeps the network notice until it knows better.
    if (!fromMemory || !self->waiting_) self->error_.reset();
    self->info_.reset();
    self->refresh();

    // Never made when nobody chose to register.
    const QString nickname = self->nickname_ ? self->nickname_->text().trimmed() : QString();
    const QString code = self->codeRow_ ? self->codeRow_->code().trimmed() : QString();
    const bool addAccount = self->addAccount_;
    std::optional<QString> failure;  // the message of a ChatApiException
    bool kicked = false;             // the silent sign-in found the account taken by another computer
    bool unreached = false;          // the silent sign-in got no reply at all
    std::optional<QString> unsaved;  // the credential store failed: nothing is remembered
    // What a sign-in could not save is said here, once it is known whether the sign-in is used.
    std::optional<ChatApi::HoldUnsavedNotice> hold;
    hold.emplace();
    try {
        Session session;
        if (reg) {
            ChatApi api;
            const QString shownName = nickname.isEmpty() ? email : nickname;
            session = co_await api.registerAccount(email, shownName, password, code);
        } else {
            session = co_await signIn(self, email, fromMemory, password);
        }
        SavedAccount account;
        account.email = email;
        account.password = password;
        account.userID = session.userID;
        account.nickname = nickname;
        const std::optional<QString> refused = co_await LocalStore::saveAccount(account);
        if (refused) {
            if (self) self->error_ = *refused;
        } else {
            hold.reset();
            if (ChatApi::sessionUnsaved(email)) ChatApi::tellUnsavedSession();
            syncMailLang(email);  // runs on by itself; its outcome is not needed
            if (!self) co_return;
            if (addAccount) {
                closeRoute(self, sessionToValue(session));
            } else {
                self->openHome(session, fromMemory);
            }
        }
    } catch (const ChatApiException& e) {
        failure = e.message();
        kicked = fromMemory && e.serverCode() == TokenRefusals::kKickedCode;
        unreached = fromMemory && e.isUnreached();
    } catch (const CredentialError& e) {
        qWarning("mivora: the account was not saved: %s", e.what());
        unsaved = e.userText();
    } catch (const std::exception&) {
        // Any other failure ends the busy state without a notice.
    }
    hold.reset();
    // Only a sign-in that got no reply waits for the server.
    if (self && !unreached) self->waiting_.reset();

    if (unsaved) {
        // The sign-in is not used: no session of it is left behind either (the record of an
        // earlier one goes too, its tokens out of reach as well).
        try {
            co_await LocalStore::dropSession(email);
        } catch (const std::exception&) {
        }
        if (self) self->error_ = *unsaved;
    }

    if (failure && kicked) {
        if (self) {
            self->busy_ = false;
            self->showEnded(email, TokenRefusals::text(TokenEnd::kicked));
        }
        co_return;
    }
    if (failure && unreached) {
        // Nothing is wrong with the account: the network is. It stays remembered and signs in by
        // itself once the server answers.
        if (self) {
            self->error_ = L(QStringLiteral("网络异常，请检查"));
            self->busy_ = false;
            self->booting_ = false;
            self->refresh();
            self->retryLater();
        }
        co_return;
    }
    if (failure) {
        const QString message = *failure;
        const std::optional<AccountStanding> standing = co_await AccountGuard::ofEmail(email);
        if (standing && standing->gone()) {
            if (fromMemory) {
                try {
                    co_await LocalStore::forgetAccount(email);
                } catch (const std::exception&) {
                }
            }
            QString title, body;
            if (reg && standing->deleted()) {
                title = L(QStringLiteral("不能注册"));
                body = L(QStringLiteral("这个邮箱已被限制使用。")) + L(QStringLiteral("如有疑问，请联系官方客服：%s"), AccountGuard::supportEmail());
            } else {
                const GoneNotice notice = AccountGuard::goneNotice(*standing);
                title = notice.title;
                body = notice.body;
            }
            if (self) {
                self->error_ = body;
                self->refresh();
                QWidget* context = self;
                co_await showKxNotice(context, body, title);
            }
        } else if (self) {
            if (isNewDeviceLogin(message)) self->error_ = newDeviceText();
            else if (fromMemory) self->error_ = L(QStringLiteral("登录已过期，请重新输入邮箱和密码"));
            else self->error_ = self->authFail(message);
        }
    }
    if (!self) co_return;
    self->busy_ = false;
    self->booting_ = false;
    self->refresh();
}

void AuthPage::retryLater() {
    // The message gateway's reconnection schedule.
    static constexpr qint64 kRetryMs[] = {1000, 2000, 4000, 8000, 15000};
    const qint64 delay = kRetryMs[std::min<size_t>(size_t(retries_), std::size(kRetryMs) - 1)];
    ++retries_;
    const int round = ++retryRound_;
    QPointer<AuthPage> self(this);
    Clock::singleShot(delay, this, [self, round] {
        if (self && self->retryRound_ == round) self->retryRemembered();
    });
    if (heardNetwork_) return;
    heardNetwork_ = true;
    detachTask(bridgeListenNetwork([self](bool online) {
        if (online && self) self->retryRemembered();
    }));
}

void AuthPage::retryRemembered() {
    if (!waiting_ || busy_) return;
    // The user took over the form: their own sign-in, not the remembered one, goes next.
    if (register_ || email_->text().trimmed() != waiting_->first || password_->text() != waiting_->second) {
        waiting_.reset();
        return;
    }
    ++retryRound_;  // this try replaces the one scheduled
    detachTask(submit(QPointer<AuthPage>(this), true));
}

QCoro::Task<Session> AuthPage::signIn(QPointer<AuthPage> self, QString email, bool fromMemory, QString password) {
    ChatApi api;
    try {
        Session session;
        if (fromMemory) session = co_await api.resume(email, password);
        else session = co_await api.login(email, password);
        co_return session;
    } catch (const ChatApiException& e) {
        if (!isNewDeviceLogin(e.message()) || !self) throw;
    }
    self->busy_ = false;
    self->refresh();
    QWidget* context = self;
    const std::optional<QString> code = co_await showNewDeviceCodeSheet(context, api, email);
    if (!code || !self) throw ChatApiException(newDeviceText());
    self->busy_ = true;
    self->refresh();
    const QString verifyCode = *code;
    Session session = co_await api.login(email, password, verifyCode);
    co_return session;
}

QCoro::Task<void> AuthPage::sendRegisterCode(QPointer<AuthPage> self) {
    if (!self) throw ChatApiException(QString());
    const QString email = self->email_->text().trimmed();
    if (!email.contains(u'@')) {
        const QString text = L(QStringLiteral("请填写正确的邮箱"));
        self->error_ = text;
        self->info_.reset();
        self->refresh();
        throw ChatApiException(text);
    }
    const int purpose = ChatApi::kCodeBind;
    const std::optional<QString> failed = co_await sendFormCode(email, purpose);
    if (failed) {
        if (self) {
            self->error_ = *failed;
            self->info_.reset();
            self->refresh();
        }
        throw ChatApiException(*failed);
    }
    if (!self) co_return;
    self->error_.reset();
    self->info_ = L(QStringLiteral("验证码已发到 %s"), email);
    self->refresh();
}

QString AuthPage::authFail(const QString& message) const { return authFailText(message, register_); }

QString AuthPage::authFailText(const QString& message, bool reg) {
    // A text already finished in the current language stays itself (the error table would turn a
    // Latin-script one into "操作没有完成").
    const QString t = shownFailure(message);
    if (!t.isEmpty() && t != L(QStringLiteral("操作没有完成"))) {
        if (isL(t, QStringLiteral("邮箱或密码不对"))) return L(QStringLiteral("邮箱或密码不对，请再试一次"));
        if (isL(t, QStringLiteral("这个邮箱还没注册")))
            return reg ? L(QStringLiteral("这个邮箱已经注册过了")) : L(QStringLiteral("没有这个账号，要先注册"));
        return t;
    }
    const QString lower = message.toLower();
    if (lower.contains(QLatin1String("password")) || hasL(message, QStringLiteral("密码不对")) || hasL(message, QStringLiteral("密码不正确")))
        return L(QStringLiteral("邮箱或密码不对，请再试一次"));
    if (hasL(message, QStringLiteral("已经存在")) || lower.contains(QLatin1String("duplicate"))) return L(QStringLiteral("这个邮箱已经注册过了"));
    if (hasL(message, QStringLiteral("还没注册")) || hasL(message, QStringLiteral("没有这个账号")) || hasL(message, QStringLiteral("没有这个用户")) ||
        lower.contains(QLatin1String("unregistered")) || lower.contains(QLatin1String("not found")))
        return reg ? L(QStringLiteral("这个邮箱已经注册过了")) : L(QStringLiteral("没有这个账号，要先注册"));
    if (hasL(message, QStringLiteral("验证码"))) return t;
    if (hasL(message, QStringLiteral("连不上")) || hasL(message, QStringLiteral("超时")) || lower.contains(QLatin1String("network")))
        return L(QStringLiteral("现在连不上服务器，过一会再试"));
    return t.isEmpty() ? L(QStringLiteral("现在登录不了，过一会再试")) : t;
}

void AuthPage::openHome(const Session& session, bool fromMemory) {
    QzNavigator* nav = QzRail::navigator();
    if (!nav || !homePageMaker()) return;
    // Made inside the navigator: a page of hundreds of widgets made outside the styled window and
    // moved into it has every widget's style set a second time.
    QWidget* home = homePageMaker()(session, !fromMemory, nav);
    nav->popToFirst();
    nav->replaceTop(home, QStringLiteral("/home"));
}

QCoro::Task<void> AuthPage::openReset(QPointer<AuthPage> self) {
    if (!self || self->busy_) co_return;
    QPointer<QzNavigator> nav = QzRail::navigator();
    if (!nav) co_return;
    QWidget* page = new ResetPasswordPage;
    const QString name = QStringLiteral("/auth/reset");
    const Value closed = co_await nav->push(page, name);
    Q_UNUSED(closed);
}

} // namespace qz
