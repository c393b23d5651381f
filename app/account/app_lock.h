#pragma once
// The app's passcode lock: a salted PBKDF2 key of a 4- or 6-digit passcode in the preferences
// store, the auto-lock after time away from the foreground, biometric unlock where the host offers
// it, and growing waits after wrong passcodes. One process-wide instance.

#include <QObject>
#include <QString>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

namespace qz {

class Timer;

// PBKDF2-HMAC-SHA-256, one 32-byte block: the passcode as UTF-8, the Base64 salt, at least one
// round. Standard Base64 of the key; "" when the salt is not valid Base64 (nothing can match).
QString pbkdf2Sha256(const QString& passcode, const QString& salt, int iterations);

class AppLock : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kKey = "mivora.lock";
    static constexpr int kIterations = 60000;
    static constexpr qint64 kBioQuietMs = 1500;

    static AppLock& instance();
    // Tests: a fresh service in place of the old one (nothing read yet).
    static void resetForTesting();
    // What takes the keyboard focus from the app as it locks, so no key typed under the lock
    // screen reaches a field: the views install it at start-up (accountviews/account_views.h).
    // It outlives resetForTesting; an empty function takes nothing.
    static void setFocusTaker(std::function<void()> taker);

    // Reads the record, locks when a passcode is set and starts following the application state.
    QCoro::Task<void> load();

    bool enabled() const { return !hash_.isEmpty(); }
    bool bio() const { return bioOn_ && !bioKind_.isEmpty(); }
    QString bioName() const;
    int waitLeft() const;

    bool locked() const { return locked_; }
    int digits() const { return digits_; }
    int after() const { return after_; }
    bool bioOn() const { return bioOn_; }
    QString bioKind() const { return bioKind_; }
    int failures() const { return failures_; }
    qint64 waitUntil() const { return waitUntil_; }
    int iterations() const { return iter_; }
    int lockGeneration() const { return lockGeneration_; }
    int outsideDepth() const { return outsideDepth_; }
    // load() has run (start-up reads the record once, before the root view shows).
    bool loaded() const { return observing_; }
    bool covered() const { return covered_; }
    // The last application state the service was told of (active until told otherwise).
    Qt::ApplicationState appState() const { return appState_; }

    QCoro::Task<bool> matches(QString code);
    QCoro::Task<bool> tryPasscode(QString code);
    QCoro::Task<void> setPasscode(QString code);
    QCoro::Task<void> turnOff();
    QCoro::Task<void> setBio(bool on);
    QCoro::Task<void> setAfter(int seconds);
    QCoro::Task<bool> tryBio();
    QCoro::Task<bool> confirmWithBio();
    QCoro::Task<void> refreshBio();
    void lockNow();

    // Runs a step that takes the user out of the app (a picker, a system dialog) without starting
    // the auto-lock; its error reaches the caller after the count was lowered.
    template <typename T>
    QCoro::Task<T> outside(std::function<QCoro::Task<T>()> step);

    // The application-state notice; connected to QGuiApplication::applicationStateChanged by load().
    void didChangeAppLifecycleState(Qt::ApplicationState state);
    // A system back request: consumed while locked.
    bool didPopRoute() const { return locked_; }

    // Called when the lock is first turned on and when it is turned off (re-registers push with the
    // hide-content flag). The owner clears it only while it is still its own.
    std::function<void()> onToggle;

    // Compares two derived keys in time that depends only on their length.
    static bool same(const QString& a, const QString& b);

Q_SIGNALS:
    void changed();

private:
    AppLock();
    QCoro::Task<QString> derive(QString code, QString salt, int iter);
    QCoro::Task<bool> runBio(QString reason);
    void open();
    void save();
    void takeFocus();
    void cancelAway();
    void enterOutside() { ++outsideDepth_; }
    void leaveOutside() { --outsideDepth_; }

    int digits_ = 4;
    QString salt_;
    QString hash_;
    int iter_ = kIterations;
    int after_ = 60;
    bool bioOn_ = false;
    int failures_ = 0;
    qint64 waitUntil_ = 0;

    bool locked_ = false;
    QString bioKind_;
    int lockGeneration_ = 0;
    std::optional<qint64> awayAt_;
    Timer* awayTimer_ = nullptr;
    int outsideDepth_ = 0;
    bool bioBusy_ = false;
    qint64 lastBioEnd_ = 0;
    bool observing_ = false;
    bool covered_ = false;
    Qt::ApplicationState appState_ = Qt::ApplicationActive;
};

template <typename T>
QCoro::Task<T> AppLock::outside(std::function<QCoro::Task<T>()> step) {
    enterOutside();
    struct Leave {
        AppLock* lock;
        ~Leave() { lock->leaveOutside(); }
    } leave{this};
    co_return co_await step();
}

} // namespace qz
