/*
 * Decides whether the user must agree to the terms again by holding the published version next to
 * the agreed one. start loads the stored agreement and hooks the application state, then refresh
 * reads whether an account is saved and, when due, the published version. accept copies the
 * published version over the agreed one and stores it. Listeners hear of a new state through
 * changed and read it from the getters.
 */
#include "terms_gate.h"

#include <QGuiApplication>
#include <nlohmann/json.hpp>

#include "app_update.h"
#include "clock.h"
#include "server/endpoints.h"
#include "server/local_store.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"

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
    // A second start reloads the agreement and fetches again, but must not connect twice, or one
    // return to the foreground would be handled twice.
    if (!listening_) {
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            // Seeded with the present state, so only a later move from another state to active
            // counts as a return.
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
    // Read before the time check, so a sign-in or sign-out is noticed even when no request is due.
    active_ = co_await hasSavedAccount();
    const qint64 now = Clock::now();
    // With the last request at 1000000, a return at 1299999 asks nothing and one at 1300000
    // fetches again.
    if (force || now - lastFetch_ >= kRefreshMs) {
        // Set before the request goes out, so returns to the foreground meanwhile ask no second time.
        lastFetch_ = now;
        const std::optional<QString> v = co_await fetch();
        // A failed fetch keeps the version already known; an empty one replaces it, which makes
        // needed() false.
        if (v) current_ = *v;
    }
    emit changed();
}

QCoro::Task<void> TermsGate::accept() {
    // With the two versions equal, needed() is false even if the save below fails.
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
    // For "terms" in Japanese the path is "/terms?lang=ja".
    return Endpoints::page(QStringLiteral("/") + kind + QStringLiteral("?lang=") + code);
}

void openLegalPage(const QString& kind) { openExternal(legalPageUrl(kind)); }

} // namespace qz
