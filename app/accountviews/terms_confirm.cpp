// The consent dialog before a sign-in or a registration.

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QVariant>

#include "accountviews/terms_views.h"
#include "base/l10n.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "terms_parts.h"

namespace qz {

namespace {
// The colours go in as functions, not values, so a ToneLabel can ask again when the theme changes;
// consentAccent takes a widget only to fit ToneFn.
QColor consentInk(const QWidget* w) { return Kx::ink(w); }
QColor consentSub(const QWidget* w) { return Kx::sub(w); }
QColor consentAccent(const QWidget*) { return Kx::accent(); }
} // namespace

// Builds the dialog, suspends until a button answers, and gives true only for the accepting
// button. Without a context there is no window to lay the dialog over, so the answer is false and
// nothing is shown.
QCoro::Task<bool> confirmTerms(QWidget* context, bool forRegistration) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return false;
    const QString action = forRegistration ? L(QStringLiteral("创建账号")) : L(QStringLiteral("登录"));
    // Lives in the coroutine's frame, so the address handed to the dialog stays good while the
    // function is suspended.
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, L(QStringLiteral("用户协议")), QColor::fromRgba(KxRgb::dialogBarrier), false);
    d->setObjectName(QStringLiteral("TermsConsentDialog"));
    const QString line = forRegistration ? L(QStringLiteral("创建账号即表示你已阅读并同意用户协议和隐私政策。"))
                                         : L(QStringLiteral("登录即表示你已阅读并同意用户协议和隐私政策。"));
    d->addContent(new ToneLabel(line, 15, 400, consentInk, Qt::AlignLeft, 1.45));
    auto* gap1 = new QWidget;
    gap1->setFixedHeight(10);
    d->addContent(gap1);
    d->addContent(new ToneLabel(
        L(QStringLiteral("消息（包括你删除的）保存在服务器上，只有在法律要求、收到举报或系统检测到违法内容时才会被查看。")), 13, 400,
        consentSub, Qt::AlignLeft, 1.45));

    auto* links = new QWidget;
    auto* linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 8, 0, 0);
    linkRow->setSpacing(16);
    auto* terms = new PlainTextButton(L(QStringLiteral("用户协议")), 14, 600, consentAccent, links);
    terms->setObjectName(QStringLiteral("TermsLinkTerms"));
    auto* privacy = new PlainTextButton(L(QStringLiteral("隐私政策")), 14, 600, consentAccent, links);
    privacy->setObjectName(QStringLiteral("TermsLinkPrivacy"));
    linkRow->addWidget(terms);
    linkRow->addWidget(privacy);
    linkRow->addStretch(1);
    d->addContent(links);
    // Neither link calls finish(), so the user can read a page and still answer the same dialog
    // afterwards.
    QObject::connect(terms, &QAbstractButton::clicked, [] { openLegalPage(QStringLiteral("terms")); });
    QObject::connect(privacy, &QAbstractButton::clicked, [] { openLegalPage(QStringLiteral("privacy")); });

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 14, 0, 0);
    actionRow->setSpacing(8);
    auto* cancel = new PlainTextButton(L(QStringLiteral("取消")), 15, 500, consentSub, actions);
    cancel->setObjectName(QStringLiteral("TermsConsentCancel"));
    auto* ok = new KxFilledButton(action, 40, 10, 15, 600, Kx::accent(), actions);
    ok->setObjectName(QStringLiteral("TermsConsentAction"));
    ok->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The stretch comes first and takes the spare width, which puts both buttons at the right
    // edge; the link row has its stretch last and so keeps to the left.
    actionRow->addStretch(1);
    actionRow->addWidget(cancel);
    actionRow->addWidget(ok);
    d->addContent(actions);
    // With d as the context object the connections end with the dialog. The value given to
    // finish() is what the wait below reads.
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { d->finish(false); });
    QObject::connect(ok, &QAbstractButton::clicked, d, [d] { d->finish(true); });
    d->open();
    ok->setFocus();

    const QVariant v = co_await answer.wait();
    // An invalid value, meaning no answer at all, counts as a refusal just like finish(false).
    // Only a valid true goes on to record the agreement.
    if (!(v.isValid() && v.toBool())) co_return false;
    // The caller's sign-in need not wait for the recording, so true means that the user agreed,
    // not that the record is already made.
    TermsGate::instance().acceptCurrent();  // not awaited
    co_return true;
}

} // namespace qz
