#include "terms_gate.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPaintEvent>
#include <QResizeEvent>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>

#include "app_update.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/local_store.h"
#include "kit/kx_page_buttons.h"
#include "kit/kx_style.h"
#include "kit/kx_style_dialogs.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "terms_parts.h"

namespace qz {

TermsGate& TermsGate::instance() {
    static TermsGate* gate = new TermsGate;  // lives for the whole process
    return *gate;
}

QString TermsGate::termsVersionOf(const Json& doc) {
    if (!doc.is_object()) return {};
    const auto terms = doc.find("terms");
    if (terms == doc.end() || !terms->is_object()) return {};
    return jsonText(*terms, "version").trimmed();
}

QCoro::Task<std::optional<QString>> TermsGate::fetch() {
    const std::optional<Json> doc = co_await fetchVersionDocument();
    if (!doc) co_return std::nullopt;
    co_return termsVersionOf(*doc);
}

namespace {
QCoro::Task<bool> hasSavedAccount() {
    try {
        const auto a = co_await LocalStore::readActive();
        co_return a.has_value();
    } catch (const std::exception&) {
        co_return false;
    }
}
} // namespace

QCoro::Task<void> TermsGate::start() {
    const TermsAccepted stored = LocalStore::readTermsAccepted();
    accepted_ = stored.version;
    acceptedAt_ = stored.at;
    if (!listening_) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            appState_ = app->applicationState();
            connect(app, &QGuiApplication::applicationStateChanged, this, &TermsGate::appStateChanged);
        }
        listening_ = true;
    }
    co_await refresh(true);
}

void TermsGate::appStateChanged(Qt::ApplicationState state) {
    const bool back = state == Qt::ApplicationActive && appState_ != Qt::ApplicationActive;
    appState_ = state;
    if (back) resumed();
}

void TermsGate::resumed() {
    if (listening_) refresh(false);
}

QCoro::Task<void> TermsGate::refresh(bool force) {
    active_ = co_await hasSavedAccount();
    const qint64 now = Clock::now();
    if (force || now - lastFetch_ >= kRefreshMs) {
        // Set before the request goes out, so returns to the foreground meanwhile ask no second time.
        lastFetch_ = now;
        const std::optional<QString> v = co_await fetch();
        if (v) current_ = *v;
    }
    emit changed();
}

QCoro::Task<void> TermsGate::accept() {
    accepted_ = current_;
    acceptedAt_ = Clock::now();
    try {
        LocalStore::saveTermsAccepted(accepted_, acceptedAt_);
    } catch (const std::exception&) {
        // The agreement holds for this run; a store that cannot write asks again next time.
    }
    active_ = co_await hasSavedAccount();
    emit changed();
}

QCoro::Task<void> TermsGate::acceptCurrent() {
    if (current_.isEmpty()) {
        const std::optional<QString> v = co_await fetch();
        current_ = v.value_or(QString());
    }
    if (!current_.isEmpty()) co_await accept();
}

void TermsGate::resetForTesting() {
    TermsGate& g = instance();
    g.current_.clear();
    g.accepted_.clear();
    g.acceptedAt_ = 0;
    g.active_ = false;
    g.lastFetch_ = 0;
    if (g.listening_) {
        if (auto* app = QCoreApplication::instance()) QObject::disconnect(app, nullptr, &g, nullptr);
        g.listening_ = false;
    }
    g.appState_ = Qt::ApplicationActive;
    emit g.changed();
}

// --- legal pages

QString legalPageUrl(const QString& kind) {
    QString code;
    switch (qzLang()) {
    case QzLang::en: code = QStringLiteral("en"); break;
    case QzLang::zh: code = QStringLiteral("zh"); break;
    case QzLang::zhHant: code = QStringLiteral("zh-Hant"); break;
    case QzLang::ja: code = QStringLiteral("ja"); break;
    }
    return Endpoints::page(QStringLiteral("/") + kind + QStringLiteral("?lang=") + code);
}

void openLegalPage(const QString& kind) { openExternal(legalPageUrl(kind)); }

// --- the consent dialog

namespace {
QColor inkOf(const QWidget* w) { return Kx::ink(w); }
QColor subOf(const QWidget* w) { return Kx::sub(w); }
QColor accentOf(const QWidget*) { return Kx::accent(); }
} // namespace

QCoro::Task<bool> confirmTerms(QWidget* context, bool forRegistration) {
    QWidget* window = context ? context->window() : nullptr;
    if (!window) co_return false;
    const QString action = forRegistration ? L(QStringLiteral("创建账号")) : L(QStringLiteral("登录"));
    KxAnswer answer;
    auto* d = new KxDialog(window, &answer, L(QStringLiteral("用户协议")), QColor::fromRgba(KxRgb::dialogBarrier), false);
    d->setObjectName(QStringLiteral("TermsConsentDialog"));
    const QString line = forRegistration ? L(QStringLiteral("创建账号即表示你已阅读并同意用户协议和隐私政策。"))
                                         : L(QStringLiteral("登录即表示你已阅读并同意用户协议和隐私政策。"));
    d->addContent(new ToneLabel(line, 15, 400, inkOf, Qt::AlignLeft, 1.45));
    auto* gap1 = new QWidget;
    gap1->setFixedHeight(10);
    d->addContent(gap1);
    d->addContent(new ToneLabel(
        L(QStringLiteral("消息（包括你删除的）保存在服务器上，只有在法律要求、收到举报或系统检测到违法内容时才会被查看。")), 13, 400,
        subOf, Qt::AlignLeft, 1.45));

    auto* links = new QWidget;
    auto* linkRow = new QHBoxLayout(links);
    linkRow->setContentsMargins(0, 8, 0, 0);
    linkRow->setSpacing(16);
    auto* terms = new PlainTextButton(L(QStringLiteral("用户协议")), 14, 600, accentOf, links);
    terms->setObjectName(QStringLiteral("TermsLinkTerms"));
    auto* privacy = new PlainTextButton(L(QStringLiteral("隐私政策")), 14, 600, accentOf, links);
    privacy->setObjectName(QStringLiteral("TermsLinkPrivacy"));
    linkRow->addWidget(terms);
    linkRow->addWidget(privacy);
    linkRow->addStretch(1);
    d->addContent(links);
    QObject::connect(terms, &QAbstractButton::clicked, [] { openLegalPage(QStringLiteral("terms")); });
    QObject::connect(privacy, &QAbstractButton::clicked, [] { openLegalPage(QStringLiteral("privacy")); });

    auto* actions = new QWidget;
    auto* actionRow = new QHBoxLayout(actions);
    actionRow->setContentsMargins(0, 14, 0, 0);
    actionRow->setSpacing(8);
    auto* cancel = new PlainTextButton(L(QStringLiteral("取消")), 15, 500, subOf, actions);
    cancel->setObjectName(QStringLiteral("TermsConsentCancel"));
    auto* ok = new KxFilledButton(action, 40, 10, 15, 600, Kx::accent(), actions);
    ok->setObjectName(QStringLiteral("TermsConsentAction"));
    ok->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    actionRow->addStretch(1);
    actionRow->addWidget(cancel);
    actionRow->addWidget(ok);
    d->addContent(actions);
    QObject::connect(cancel, &QAbstractButton::clicked, d, [d] { d->finish(false); });
    QObject::connect(ok, &QAbstractButton::clicked, d, [d] { d->finish(true); });
    d->open();
    ok->setFocus();

    const QVariant v = co_await answer.wait();
    if (!(v.isValid() && v.toBool())) co_return false;
    TermsGate::instance().acceptCurrent();  // not awaited
    co_return true;
}

} // namespace qz
