#pragma once
// The terms gate: the terms version the server publishes, the one this device last agreed to, and
// whether the app must ask again (a saved account exists and the two differ). Agreement is asked
// before every sign-in or registration (confirmTerms) and, when the server's version changes, by
// the terms-update screen that TermsLayer lays over the whole app (both in
// accountviews/terms_views.h). The legal pages are web pages opened in the browser.

#include <QObject>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "server/json_util.h"

namespace qz {

class TermsGate : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kRefreshMs = 300000;

    static TermsGate& instance();

    // Loads the stored agreement, listens for returns to the foreground and fetches the version.
    QCoro::Task<void> start();
    // Re-reads whether an account is saved; fetches the version when forced or 300 s after the
    // last request; always notifies.
    QCoro::Task<void> refresh(bool force = false);
    // Records the current version as agreed.
    QCoro::Task<void> accept();
    // Records the current version (fetched first when unknown); nothing when it stays unknown.
    QCoro::Task<void> acceptCurrent();

    bool needed() const { return active_ && !current_.isEmpty() && accepted_ != current_; }
    QString current() const { return current_; }
    QString accepted() const { return accepted_; }
    qint64 acceptedAt() const { return acceptedAt_; }
    bool active() const { return active_; }
    qint64 lastFetch() const { return lastFetch_; }
    bool started() const { return listening_; }

    // The application became active again.
    void resumed();

    // The terms version in a version document: "terms"."version" as text, trimmed; "" when absent.
    static QString termsVersionOf(const Json& doc);

    // Tests: forget everything, as a new process would.
    static void resetForTesting();

Q_SIGNALS:
    void changed();

private:
    TermsGate() = default;
    // The server's terms version, "" when the document has none, none on any failure.
    static QCoro::Task<std::optional<QString>> fetch();
    void appStateChanged(Qt::ApplicationState state);

    QString current_;
    QString accepted_;
    qint64 acceptedAt_ = 0;
    bool active_ = false;
    qint64 lastFetch_ = 0;
    bool listening_ = false;
    Qt::ApplicationState appState_ = Qt::ApplicationActive;
};

// "terms" or "privacy": the page on the web site in the current UI language.
QString legalPageUrl(const QString& kind);
void openLegalPage(const QString& kind);

} // namespace qz
