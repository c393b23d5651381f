/*
 * Lets the user request a mailed code and type it in, either in a row placed on a form or in a
 * sheet for a new device. A click runs the send action the owner supplied; the actions here go
 * through sendVerifyCodeGuarded to ChatApi, and the row then reads the remaining wait from
 * LocalStore, which it also polls every second. The sheet embeds the same row in a dialog and
 * hands the typed code back through a KxAnswer. Widgets can be destroyed while a send is awaited,
 * so the coroutines that outlive a click reach them through QPointer and test it after each wait.
 */
#include "auth_verify_code.h"

#include <QApplication>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "accountviews/auth_parts.h"
#include "clock.h"
#include "server/chat_api.h"
#include "server/friendly_error.h"
#include "server/input_limits.h"
#include "server/local_store.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "account/mail_lang.h"

namespace qz {

// ---- VerifyCodeRow ------------------------------------------------------------------------------

VerifyCodeRow::VerifyCodeRow(QString hint, SendAction onSend, QWidget* parent)
    : QWidget(parent), onSend_(std::move(onSend)), hint_(std::move(hint)) {
    setObjectName(QStringLiteral("VerifyCodeRow"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* left = new QVBoxLayout;
    left->setSpacing(4);
    field_ = new AuthField(AuthGlyph::Key, qzCodeInput, this);
    field_->edit()->setObjectName(QStringLiteral("VerifyCodeField"));
    field_->edit()->setInputMethodHints(Qt::ImhDigitsOnly);
    field_->edit()->setMaxLength(6);
    field_->setHint(hint_);
    left->addWidget(field_);
    helper_ = authText(QString(), 12, 400, true, this);
    helper_->setContentsMargins(14, 0, 0, 0);
    left->addWidget(helper_);
    row->addLayout(left, 1);
    send_ = new FlatTextButton(15, 600, this);
    send_->setObjectName(QStringLiteral("VerifyCodeSend"));
    // The minimum width leaves the button less room to shrink when its label changes to a short
    // countdown such as 9s, which would shift the field beside it.
    send_->setMinimumWidth(104);
    // The same 54 as the code field's height. With the top alignment below, the button lines up
    // with the field and not with the field and helper text together.
    send_->setFixedHeight(54);
    row->addWidget(send_, 0, Qt::AlignTop);
    // The pointer becomes a QPointer parameter of a static coroutine, so a tap still waiting when
    // the row is deleted can notice it.
    connect(send_, &QAbstractButton::clicked, this, [this] { tap(this); });

    ticker_ = new Timer(this);
    ticker_->setInterval(1000);
    connect(ticker_, &Timer::timeout, this, &VerifyCodeRow::refreshLeft);
    // Keeps running at zero too, because a send made elsewhere can start a wait that this row has
    // to show.
    ticker_->start();
    // Back from elsewhere: the wait is shown as it stands now, not at the next tick.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s == Qt::ApplicationActive) refreshLeft();
    });
    connect(&qzLangTick(), &QzLangTick::changed, this, &VerifyCodeRow::retranslate);
    // Needed before refreshLeft: that returns early while the wait equals the initial 0, and the
    // button would be left without a label.
    retranslate();
    refreshLeft();
}

VerifyCodeRow::~VerifyCodeRow() = default;

QLineEdit* VerifyCodeRow::field() const { return field_->edit(); }
QString VerifyCodeRow::code() const { return field_->edit()->text(); }
QAbstractButton* VerifyCodeRow::sendButton() const { return send_; }

// Kept apart from sending_, so a page that allows sending again in the middle of a send does not
// enable the button early.
void VerifyCodeRow::setSendEnabled(bool enabled) {
    enabled_ = enabled;
    refreshButton();
}

void VerifyCodeRow::setHint(const QString& hint) {
    hint_ = hint;
    field_->setHint(hint);
}

void VerifyCodeRow::retranslate() {
    helper_->setText(L(QStringLiteral("填写邮箱里的 6 位验证码")));
    refreshButton();
}

void VerifyCodeRow::refreshLeft() {
    const int left = LocalStore::codeCooldownLeft();
    if (left == left_) return;
    left_ = left;
    refreshButton();
}

void VerifyCodeRow::refreshButton() {
    // The seconds are never translated.
    send_->setText(left_ > 0 ? QStringLiteral("%1s").arg(left_) : L(QStringLiteral("发送验证码")));
    // Three separate conditions must agree. With 37 seconds left the button reads 37s and stays
    // disabled whatever the page allows.
    send_->setEnabled(left_ <= 0 && !sending_ && enabled_);
    send_->updateGeometry();
    send_->update();
}

QCoro::Task<void> VerifyCodeRow::tap(QPointer<VerifyCodeRow> self) {
    // Repeats the button's conditions, since the state may differ from what the button last
    // showed, and also covers a row built with an empty action.
    if (!self || self->left_ > 0 || self->sending_ || !self->enabled_ || !self->onSend_) co_return;
    // The code is typed next. The click gave the button the keys, and the send disables it, which
    // would hand them on to whatever comes next: they go to the code field instead.
    if (self->send_->hasFocus()) self->field_->edit()->setFocus(Qt::OtherFocusReason);
    // Set before the first wait, so a second tap during the send stops at the check above.
    self->sending_ = true;
    self->refreshButton();
    // The copy lives in the coroutine's frame. If the row is deleted during the send, onSend_ goes
    // with it, but the running action keeps its captures.
    const SendAction send = self->onSend_;
    bool sent = false;
    try {
        co_await send();
        sent = true;
    } catch (...) {
        // The page that sent shows the failure; the row only shows the wait the log now holds.
    }
    // The row may have been deleted during the wait, so no member may be touched before this test.
    if (!self) co_return;
    if (sent) {
        const int left = LocalStore::codeCooldownLeft();
        // After a success the button must not look ready at once: a logged wait of 45 is used as
        // it is, while 0 is shown as 60 until the ticker next reads the log.
        self->left_ = left < 1 ? 60 : left;
        // Unless the user has gone on to another field meanwhile.
        if (!qobject_cast<QLineEdit*>(QApplication::focusWidget())) self->field_->edit()->setFocus(Qt::OtherFocusReason);
    } else {
        // A refusal may come with a wait of its own. If none is logged, this gives 0 and the user
        // can try again right away.
        self->left_ = LocalStore::codeCooldownLeft();
    }
    // Cleared after left_ is settled, so the refresh below shows the final state in one step.
    self->sending_ = false;
    self->refreshButton();
}

// ---- sending from a form ------------------------------------------------------------------------

namespace {
// A coroutine with its arguments by value keeps them in its own frame. The lambda that calls it is
// not a coroutine itself, so nothing depends on the lambda's captures once the task has started.
QCoro::Task<void> requestCode(ChatApi api, QString address, int usedFor) { co_await api.sendVerifyCode(address, usedFor); }
} // namespace

QCoro::Task<std::optional<QString>> sendFormCode(QString address, int usedFor) {
    try {
        ChatApi api;
        std::function<QCoro::Task<void>()> sender = [api, address, usedFor] { return requestCode(api, address, usedFor); };
        co_await sendVerifyCodeGuarded(address, sender);
    } catch (const ChatApiException& e) {
        // These messages can already be finished sentences, so shownFailure may keep them where
        // the table has just the generic text.
        co_return shownFailure(e.message());
    } catch (const CodeSendRefused& e) {
        co_return shownFailure(e.message());
    } catch (const std::exception& e) {
        // Other exceptions can carry raw technical text, so it goes through the friendly table
        // without the finished-sentence exception.
        co_return friendlyError(QString::fromUtf8(e.what()));
    }
    // An empty optional means the code was sent; the failures caught above return a text instead.
    co_return std::nullopt;
}

// ---- the new-device sheet -----------------------------------------------------------------------

namespace {

QCoro::Task<void> sendDeviceCode(ChatApi api, QString email) {
    const int purpose = ChatApi::kCodeAccount;
    co_await api.sendVerifyCode(email, purpose);
}

// The sheet's error or information line under the code row.
void showSheetLine(QLabel* line, const QString& error, const QString& info) {
    const bool isError = !error.isEmpty();
    // The error wins over the information, and with both empty the line hides itself and frees its
    // space in the sheet.
    line->setText(isError ? error : info);
    const QColor c = isError ? Kx::danger() : Kx::sub(line);
    line->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(c.name(QColor::HexArgb)));
    line->setVisible(!line->text().isEmpty());
}

// The sheet's send action: a failed send leaves the lines as they are (the row shows the wait).
QCoro::Task<void> sendSheetCode(ChatApi api, QString email, QPointer<QLabel> line) {
    std::function<QCoro::Task<void>()> sender = [api, email] { return sendDeviceCode(api, email); };
    // A failure is not caught here: it travels up to VerifyCodeRow::tap, which ends its sending
    // state, and the line below is not reached.
    co_await sendVerifyCodeGuarded(email, sender);
    // The sheet may have been closed while the code was being sent, which leaves the guarded
    // pointer null.
    if (line) showSheetLine(line, QString(), L(QStringLiteral("验证码已发到 %s"), email));
}

} // namespace

QCoro::Task<std::optional<QString>> showNewDeviceCodeSheet(QWidget* context, ChatApi api, QString email) {
    QWidget* window = context ? context->window() : nullptr;
    // Without a window there is nothing to attach the sheet to, and the caller gets the same
    // result as for a cancel.
    if (!window) co_return std::nullopt;
    // Lives in this coroutine's frame, which lasts through the wait below, so the pointer given to
    // the dialog stays valid while the sheet is open.
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, L(QStringLiteral("新设备登录")), QColor::fromRgba(KxRgb::dialogBarrier), false);
    d->setObjectName(QStringLiteral("NewDeviceCodeSheet"));
    auto* text = authText(L(QStringLiteral("这台设备第一次登录这个账号，需要邮箱验证码。")), 14, 400, true, d->card());
    d->addContent(text);
    auto* spacer = new QWidget;
    spacer->setFixedHeight(12);
    d->addContent(spacer);
    auto* line = new QLabel;
    line->setObjectName(QStringLiteral("NewDeviceSheetLine"));
    line->setWordWrap(true);
    line->setFont(Kx::font(13));
    line->setVisible(false);
    // The texts live as long as the sheet; the send action reaches them through guarded pointers.
    QPointer<QLabel> lineGuard(line);
    auto* row = new VerifyCodeRow(L(QStringLiteral("邮箱验证码")), [api, email, lineGuard] { return sendSheetCode(api, email, lineGuard); });
    d->addContent(row);
    d->addContent(line);
    // Cancel answers with an invalid QVariant, which the end of this function turns into no code.
    d->addButton(L(QStringLiteral("取消")), QVariant());
    KxTextButton* confirm = d->addButton(L(QStringLiteral("确认")), QVariant(), false, true);
    // Drops the connections from the button to the dialog, so a click runs just the check below
    // and a code that is too short does not close the sheet.
    confirm->disconnect(d);
    QObject::connect(confirm, &QAbstractButton::clicked, d, [d, row, line] {
        const QString code = row->code().trimmed();
        // Spaces around the code do not count: 1234 closes the sheet with that code, while 123
        // leaves it open with the error line.
        if (code.size() >= 4) {
            d->finish(code);
            return;
        }
        showSheetLine(line, L(QStringLiteral("请先获取邮箱里的验证码")), QString());
    });
    // Enter in the code field confirms, as the button does.
    QObject::connect(row->field(), &QLineEdit::returnPressed, confirm, &QAbstractButton::click);
    d->open();
    row->field()->setFocus();
    const QVariant v = co_await answer.wait();
    // An invalid or empty answer counts as a cancel, so a returned code is never an empty string.
    if (!v.isValid() || v.toString().isEmpty()) co_return std::nullopt;
    co_return v.toString();
}

} // namespace qz
