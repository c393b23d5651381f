#pragma once
// The terms gate: the terms version the server publishes, the one this device last agreed to, and
// whether the app must ask again (a saved account exists and the two differ). Agreement is asked
// before every sign-in or registration (confirmTerms) and, when the server's version changes, by
// the terms-update screen that TermsLayer lays over the whole app. The legal pages are web pages
// opened in the browser.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>

#include <QCoro/QCoroTask>

#include "account/screen_cover.h"
#include "server/json_util.h"

namespace qz {

class CheckTextRow;
class KxFilledButton;
class PlainTextButton;
class ToneLabel;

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

// Asks before a sign-in (false) or a registration (true); true when the user agreed, and then the
// current version is recorded in the background.
QCoro::Task<bool> confirmTerms(QWidget* context, bool forRegistration);

// "terms" or "privacy": the page on the web site in the current UI language.
QString legalPageUrl(const QString& kind);
void openLegalPage(const QString& kind);

// Covers its child with the terms-update screen while the gate says agreement is needed. The child
// stays built but is out of reach meanwhile (disabled and hidden), and so are the dialogs the app
// opened over it; the lock layer lies outside and stays on top.
class TermsLayer : public QWidget {
    Q_OBJECT
public:
    explicit TermsLayer(QWidget* child, QWidget* parent = nullptr);
    QWidget* child() const { return child_; }
    // The update screen on show, null while none is needed.
    QWidget* updateScreen() const { return screen_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    bool eventFilter(QObject* o, QEvent* e) override;

private:
    void sync();
    void coverLater();
    void coverOthers();
    void uncoverOthers();
    QPointer<QWidget> child_;
    QPointer<QWidget> screen_;
    ScreenCover cover_;
    // The window the layer lies in, watched for views the app lays over it (dialogs, toasts).
    QPointer<QWidget> watched_;
    // What the update screen put under itself and disabled, in the order it found them.
    QList<QPointer<QWidget>> covered_;
    bool coverPending_ = false;
};

// The full-window screen that asks for agreement to changed terms.
class TermsUpdateScreen : public QWidget {
    Q_OBJECT
public:
    explicit TermsUpdateScreen(QWidget* parent = nullptr);
    bool checked() const { return checked_; }
    bool busy() const { return busy_; }
    CheckTextRow* consentRow() const { return consent_; }
    KxFilledButton* agreeButton() const { return agree_; }
    PlainTextButton* declineButton() const { return decline_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void setChecked(bool on);
    void setBusy(bool on);
    void sync();
    static QCoro::Task<void> agree(QPointer<TermsUpdateScreen> self);
    static QCoro::Task<void> decline();

    bool checked_ = false;
    bool busy_ = false;
    ToneLabel* body_ = nullptr;
    CheckTextRow* consent_ = nullptr;
    KxFilledButton* agree_ = nullptr;
    PlainTextButton* decline_ = nullptr;
    QList<QWidget*> links_;
};

} // namespace qz
