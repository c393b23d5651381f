/*
 * Keeps the passcode record and decides when the app is locked. load() reads the record, locks if
 * it holds a hash and starts listening to the application state; from then on leaving the app
 * notes the time and starts a timer, and coming back compares the time away with the chosen delay.
 * Passcode and biometric unlocks both end in open(). A non-empty hash_ is what "enabled" means
 * throughout, so setting or clearing it turns the lock on or off, and save() stores or removes the
 * record accordingly.
 */
#include "app_lock.h"
#include "server/proto_min.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QPasswordDigestor>
#include <QPointer>
#include <QRandomGenerator>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <limits>
#include <nlohmann/json.hpp>

#include "clock.h"
#include "server/prefs_store.h"
#include "server/push_sync.h"
#include "base/l10n.h"
#include "bridge/platform_bridge.h"
#include "bridge/platform_bridge_io.h"

namespace qz {

namespace {

// An owner that can be emptied, so that resetForTesting() destroys the service and the next
// instance() builds a new one.
std::unique_ptr<AppLock>& holder() {
    static std::unique_ptr<AppLock> lock;
    return lock;
}

// The delays on offer, in seconds: at once, 1, 5 and 30 minutes. Both the stored value and
// setAfter() are held to this list.
bool isDelay(qint64 s) { return s == 0 || s == 60 || s == 300 || s == 1800; }

QString textForm(const nlohmann::ordered_json& v) {
    if (v.is_null()) return {};
    if (v.is_string()) return QString::fromStdString(v.get<std::string>());
    return QString::fromStdString(v.dump());
}

// Values above the signed 64-bit maximum give none rather than turning negative. A number written
// as 60.0 gives none as well, because the parser keeps it as a floating-point value.
std::optional<qint64> integerOf(const nlohmann::ordered_json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > std::uint64_t(std::numeric_limits<qint64>::max())) return std::nullopt;
        return qint64(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

} // namespace

QString pbkdf2Sha256(const QString& passcode, const QString& salt, int iterations) {
    const auto decoded = QByteArray::fromBase64Encoding(salt.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // An empty salt decodes without an error, so it needs a test of its own.
    if (!decoded || salt.isEmpty()) return {};
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, passcode.toUtf8(), *decoded,
                                                              qMax(1, iterations), 32);
    return QString::fromLatin1(key.toBase64());
}

bool AppLock::same(const QString& a, const QString& b) {
    if (a.size() != b.size()) return false;
    // Every pair is visited, so the time tells nothing about where the texts differ.
    char16_t acc = 0;
    const QChar* pa = a.constData();
    const QChar* pb = b.constData();
    for (qsizetype i = 0; i < a.size(); ++i) acc |= char16_t(pa[i].unicode() ^ pb[i].unicode());
    return acc == 0;
}

AppLock& AppLock::instance() {
    auto& h = holder();
    if (!h) h.reset(new AppLock);
    return *h;
}

void AppLock::resetForTesting() { holder().reset(); }

AppLock::AppLock() {
    awayTimer_ = new Timer(this);
    awayTimer_->setSingleShot(true);
    connect(awayTimer_, &Timer::timeout, this, [this] { lockNow(); });
    // A file pick runs outside the app like any other step that leaves it.
    setOutsideMark([] {
        // The guarded pointer lets a step end after the service was replaced: the count it raised
        // went away with the old object, so there is nothing left to lower.
        QPointer<AppLock> lock = &AppLock::instance();
        lock->enterOutside();
        return std::function<void()>([lock] {
            if (lock) lock->leaveOutside();
        });
    });
}

QString AppLock::bioName() const {
    if (bioKind_ == u"face") return L(QStringLiteral("面容 ID"));
    if (bioKind_ == u"touch") return L(QStringLiteral("触控 ID"));
    if (bioKind_ == u"bio") return L(QStringLiteral("指纹或面部解锁"));
    if (bioKind_ == u"hello") return QStringLiteral("Windows Hello");
    return {};
}

int AppLock::waitLeft() const {
    const qint64 diff = waitUntil_ - Clock::now();
    if (diff <= 0) return 0;
    // Rounded up, so 0 is reached only when the wait is really over: 1500 ms left gives 2499 /
    // 1000 = 2, and 1 ms left still gives 1.
    return int((diff + 999) / 1000);
}

QCoro::Task<void> AppLock::load() {
    const QString text = PrefsStore::instance().getString(QString::fromLatin1(kKey)).value_or(QString());
    if (!text.isEmpty()) {
        const auto j = parseReceivedJson(text.toStdString());
        if (j.is_discarded()) {
            hash_.clear();
        } else if (j.is_object()) {
            // A missing member reads as null, which the readers below turn into a default or an
            // empty text.
            const auto member = [&j](const char* k) { return j.contains(k) ? j[k] : nlohmann::ordered_json(); };
            const auto d = integerOf(member("digits"));
            digits_ = (d && *d == 6) ? 6 : 4;
            salt_ = textForm(member("salt"));
            hash_ = textForm(member("hash"));
            const auto it = integerOf(member("iter"));
            // A count outside int answers with the default rather than wrapping.
            iter_ = (it && *it <= std::numeric_limits<int>::max() && *it >= std::numeric_limits<int>::min()) ? int(*it)
                                                                                                              : kIterations;
            const auto a = integerOf(member("after"));
            after_ = (a && isDelay(*a)) ? int(*a) : 60;
            const auto b = member("bio");
            bioOn_ = b.is_boolean() && b.get<bool>();
            const auto f = integerOf(member("failures"));
            failures_ = (f && *f >= 0 && *f <= std::numeric_limits<int>::max()) ? int(*f) : 0;
            waitUntil_ = integerOf(member("waitUntil")).value_or(0);
        }
    }
    // Without a salt the derivation answers "", so no passcode could ever match the hash. Dropping
    // it turns the lock off instead of leaving one that no passcode opens.
    if (salt_.isEmpty()) hash_.clear();
    locked_ = enabled();
    if (enabled()) bridgeLockCover(true);
    // Looks the service up on each call instead of capturing this, so the hook stays valid after a
    // reset.
    PushSync::hooks().passcodeSet = [] { return AppLock::instance().enabled(); };
    // Guards against a second load(): another connection would handle each state change twice.
    if (!observing_) {
        observing_ = true;
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            connect(app, &QGuiApplication::applicationStateChanged, this, &AppLock::didChangeAppLifecycleState);
    }
    refreshBio(); // runs on its own
    Q_EMIT changed();
    co_return;
}

QCoro::Task<QString> AppLock::derive(QString code, QString salt, int iter) {
    // 60000 rounds take long enough to freeze the window: a worker of its own each time.
    QFuture<QString> future = QtConcurrent::run(pbkdf2Sha256, code, salt, iter);
    co_return co_await future;
}

QCoro::Task<bool> AppLock::matches(QString code) {
    if (hash_.isEmpty()) co_return false;
    const QString salt = salt_;
    const int iter = iter_;
    const QString key = co_await derive(code, salt, iter);
    // Tested before the comparison because turnOff() may have emptied hash_ during the derivation,
    // and same() calls two empty texts equal.
    if (key.isEmpty()) co_return false;
    co_return same(key, hash_);
}

QCoro::Task<bool> AppLock::tryPasscode(QString code) {
    // During a wait even the right passcode is refused, and the attempt does not add to the
    // failures.
    if (!enabled() || waitLeft() > 0) co_return false;
    if (co_await matches(code)) {
        failures_ = 0;
        waitUntil_ = 0;
        save();
        open();
        co_return true;
    }
    // The lock may have been turned off while the key was derived.
    if (!enabled()) co_return false;
    ++failures_;
    if (failures_ % 5 == 0) {
        const int k = failures_ / 5;
        // Each fifth failure in a row starts a wait, doubling from 30 s: 5 failures give 30, 10
        // give 60, 15 give 120, 25 give 480. From 30 failures on, 30 * 32 = 960 is cut to 900.
        // Holding k at 6 also keeps the shift in range.
        const qint64 wait = qMin<qint64>(30LL * (1LL << (qMin(k, 6) - 1)), 900);
        waitUntil_ = Clock::now() + wait * 1000;
    }
    // The count and the end of the wait are stored after each failure, so restarting the app does
    // not clear them.
    save();
    Q_EMIT changed();
    co_return false;
}

QCoro::Task<void> AppLock::setPasscode(QString code) {
    // Read before hash_ is replaced below. Only turning the lock on sets the defaults and calls
    // onToggle; changing an existing passcode keeps the user's delay and biometric choice.
    const bool first = hash_.isEmpty();
    QByteArray bytes(16, Qt::Uninitialized);
    // Four 32-bit words fill the 16 bytes exactly, so the two sizes have to change together.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 4);
    const QString salt = QString::fromLatin1(bytes.toBase64());
    const QString key = co_await derive(code, salt, kIterations);
    // The members change only after the derivation, with no suspension between them, so hash, salt
    // and round count always belong to the same passcode.
    hash_ = key;
    salt_ = salt;
    iter_ = kIterations;
    digits_ = code.size() == 6 ? 6 : 4;
    failures_ = 0;
    waitUntil_ = 0;
    if (first) {
        after_ = 60;
        bioOn_ = !bioKind_.isEmpty();
    }
    save();
    bridgeLockCover(true);
    Q_EMIT changed();
    if (first && onToggle) onToggle();
}

QCoro::Task<void> AppLock::turnOff() {
    // Has to come before save(), which removes the stored record when it finds the hash empty.
    hash_.clear();
    salt_.clear();
    failures_ = 0;
    waitUntil_ = 0;
    bioOn_ = false;
    locked_ = false;
    covered_ = false;
    cancelAway();
    save();
    bridgeLockCover(false);
    Q_EMIT changed();
    if (onToggle) onToggle();
    co_return;
}

QCoro::Task<void> AppLock::setBio(bool on) {
    bioOn_ = on;
    save();
    Q_EMIT changed();
    co_return;
}

QCoro::Task<void> AppLock::setAfter(int seconds) {
    if (!isDelay(seconds)) co_return;
    after_ = seconds;
    save();
    Q_EMIT changed();
}

QCoro::Task<void> AppLock::refreshBio() {
    QPointer<AppLock> self(this);
    const QString kind = co_await bridgeBioKind();
    if (!self || kind == bioKind_) co_return;
    bioKind_ = kind;
    Q_EMIT changed();
}

QCoro::Task<bool> AppLock::runBio(QString reason) {
    bioBusy_ = true;
    // The system prompt can take the app out of the foreground. The raised count and bioBusy_ keep
    // the state handler from treating that as time away.
    ++outsideDepth_;
    QPointer<AppLock> self(this);
    bool passed = false;
    try {
        const QString fallback = L(QStringLiteral("输入密码"));
        passed = co_await bridgeBioUnlock(reason, fallback);
    } catch (...) {
        passed = false;
    }
    // The service may have been destroyed while the prompt was up, so no member is touched before
    // this test.
    if (!self) co_return false;
    --outsideDepth_;
    bioBusy_ = false;
    lastBioEnd_ = Clock::now();
    co_return passed;
}

QCoro::Task<bool> AppLock::tryBio() {
    if (!bio() || bioBusy_ || !locked_) co_return false;
    QPointer<AppLock> self(this);
    const QString reason = L(QStringLiteral("解锁 Mivora"));
    const bool passed = co_await runBio(reason);
    if (!self) co_return false;
    // The lock is tested again because the passcode may have opened it while the prompt was
    // showing.
    if (passed && locked_) {
        failures_ = 0;
        waitUntil_ = 0;
        save();
        open();
    }
    co_return passed;
}

// Only asks who is there: the lock, the failures and the wait stay as they are.
QCoro::Task<bool> AppLock::confirmWithBio() {
    if (!bio() || bioBusy_) co_return false;
    const QString reason = L(QStringLiteral("确认是你本人"));
    co_return co_await runBio(reason);
}

void AppLock::lockNow() {
    if (!enabled() || locked_) return;
    locked_ = true;
    ++lockGeneration_;
    awayTimer_->stop();
    takeFocus();
    Q_EMIT changed();
}

namespace {
std::function<void()>& focusTaker() {
    static std::function<void()> taker;
    return taker;
}
} // namespace

void AppLock::setFocusTaker(std::function<void()> taker) { focusTaker() = std::move(taker); }

void AppLock::takeFocus() {
    if (focusTaker()) focusTaker()();
}

void AppLock::cancelAway() {
    awayTimer_->stop();
    awayAt_.reset();
}

void AppLock::open() {
    locked_ = false;
    covered_ = false;
    // A time noted before the app locked may still be set; left in place, it could lock the app
    // again on the next return to the foreground.
    cancelAway();
    Q_EMIT changed();
}

void AppLock::save() {
    try {
        auto& prefs = PrefsStore::instance();
        if (hash_.isEmpty()) {
            prefs.remove(QString::fromLatin1(kKey));
            return;
        }
        nlohmann::ordered_json j;
        j["digits"] = digits_;
        j["salt"] = salt_.toStdString();
        j["hash"] = hash_.toStdString();
        j["iter"] = iter_;
        j["after"] = after_;
        j["bio"] = bioOn_;
        j["failures"] = failures_;
        j["waitUntil"] = waitUntil_;
        prefs.setString(QString::fromLatin1(kKey), QString::fromStdString(j.dump()));
    } catch (const std::exception& e) {
        // The state in memory stays right for this run; the next save writes it again.
        qWarning("app lock: the record was not saved: %s", e.what());
    }
}

void AppLock::didChangeAppLifecycleState(Qt::ApplicationState state) {
    // Recorded before the early return, so appState() is right even while no passcode is set.
    appState_ = state;
    if (!enabled()) return;
    if (state != Qt::ApplicationActive) {
        // A set awayAt_ is kept, so when Inactive is followed by Hidden the time away counts from
        // the first of the two.
        if (outsideDepth_ >= 1 || bioBusy_ || locked_ || awayAt_) return;
        awayAt_ = Clock::now();
        if (after_ == 0) {
            lockNow();
        } else {
            awayTimer_->start(qint64(after_) * 1000);
        }
        return;
    }
    awayTimer_->stop();
    const auto away = awayAt_;
    awayAt_.reset();
    covered_ = false;
    // The clock decides here as well, since the timer may not have fired while the process was
    // suspended. Whole seconds count: with a delay of 60, 59,999 ms away gives 59 and stays open,
    // 60,000 ms locks.
    if (away && !locked_ && (Clock::now() - *away) / 1000 >= after_) {
        locked_ = true;
        takeFocus();
    }
    // Closing a biometric prompt also makes the app active. Within 1500 ms of its end the
    // generation stays the same, so that is not taken for a fresh return.
    if (locked_ && !bioBusy_ && Clock::now() - lastBioEnd_ > kBioQuietMs) ++lockGeneration_;
    Q_EMIT changed();
    // Waits for the next pass of the event loop, so directly connected listeners of changed() have
    // finished before the cover goes.
    QTimer::singleShot(0, this, [] { bridgeLockUncover(); });
}

} // namespace qz
