// The app lock service: key derivation, the lock record, the waits after wrong passcodes and the
// auto-lock after time away from the foreground.

#include <QLineEdit>
#include <QTest>
#include <QWidget>
#include <nlohmann/json.hpp>

#include "../server/server_fixture.h"
#include "account/app_lock.h"
#include "accountviews/account_views.h"
#include "clock.h"
#include "qz_test.h"
#include "bridge/platform_bridge_io.h"

using namespace qz;
using namespace qz::test;

namespace {

// With a fixed salt the stored hash depends on the passcode and the round count alone.
const QString kSalt = QStringLiteral("AAECAwQFBgcICQoLDA0ODw=="); // 16 bytes 0..15

// Writes a lock record for code derived with few rounds (fast), then starts a fresh service on it.
void storeRecord(const QString& code, int iter, int failures = 0, qint64 waitUntil = 0, int after = 60, int digits = 4) {
    // Only writes the record; a service takes it up when restart() loads it. Callers make their
    // StoreSandbox first, so the record lands in the test's own store.
    nlohmann::ordered_json j;
    j["digits"] = digits;
    j["salt"] = kSalt.toStdString();
    // The hash has to come from the same salt and round count that the record names, because the
    // lock repeats the derivation from those fields when a passcode is tried.
    j["hash"] = pbkdf2Sha256(code, kSalt, iter).toStdString();
    j["iter"] = iter;
    j["after"] = after;
    j["bio"] = false;
    j["failures"] = failures;
    j["waitUntil"] = waitUntil;
    PrefsStore::instance().setString("mivora.lock", QString::fromStdString(j.dump()));
}

// Plays the start of a new process: the service is reset and reads whatever record the store holds
// now. Tests go on with the returned reference and leave one taken earlier alone.
AppLock& restart() {
    AppLock::resetForTesting();
    QZ_AWAIT(AppLock::instance().load());
    return AppLock::instance();
}

} // namespace

// Where a test uses these steps, their order matters: the sandbox, the fake clock, the record,
// restart(), and then the right passcode, since a service that loads a lock starts out locked and
// the auto-lock can only be seen from the open state.
class AppLockServiceTest : public QObject {
    Q_OBJECT
private slots:
    // The service is one shared instance, so its state would otherwise carry over into the next
    // test or data row.
    void cleanup() { AppLock::resetForTesting(); }

    void pbkdf2KnownAnswers_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QByteArray>("salt");
        QTest::addColumn<int>("iter");
        QTest::addColumn<QByteArray>("hex");
        // Published PBKDF2-HMAC-SHA256 vectors (first 32 bytes).
        QTest::newRow("password/salt/1") << "password" << QByteArray("salt") << 1
                                         << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("password/salt/2") << "password" << QByteArray("salt") << 2
                                         << QByteArray("ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43");
        QTest::newRow("password/salt/4096") << "password" << QByteArray("salt") << 4096
                                            << QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a");
        QTest::newRow("passwd/salt/1") << "passwd" << QByteArray("salt") << 1
                                       << QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc");
        // A count below 1 makes one round.
        QTest::newRow("count 0 is one round") << "password" << QByteArray("salt") << 0
                                              << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
        QTest::newRow("negative count is one round") << "password" << QByteArray("salt") << -5
                                                     << QByteArray("120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b");
    }
    void pbkdf2KnownAnswers() {
        QFETCH(QString, password);
        QFETCH(QByteArray, salt);
        QFETCH(int, iter);
        QFETCH(QByteArray, hex);
        // The function takes its salt as Base64, while the table holds raw bytes, so they are
        // encoded first.
        const QString key = pbkdf2Sha256(password, QString::fromLatin1(salt.toBase64()), iter);
        // 32 key bytes make 44 Base64 characters: 11 groups of 4, padding included.
        QCOMPARE(key.size(), 44);
        QCOMPARE(QByteArray::fromBase64(key.toLatin1()).toHex(), hex);
    }

    void badSaltDerivesNothing() {
        // A salt that cannot be decoded gives an empty result, not a key made from the part that
        // could be read.
        QCOMPARE(pbkdf2Sha256("1234", "not*base64!", 10), QString());
        StoreSandbox store;
        // A salt that is not empty is enough for the lock to count as on. No key can be derived
        // from this one, so the passcode does not match: a damaged record leaves the app locked
        // and not open.
        PrefsStore::instance().setString("mivora.lock", R"({"digits":4,"salt":"@@@","hash":"x","iter":1})");
        auto& lock = restart();
        QVERIFY(lock.enabled());
        QVERIFY(!QZ_AWAIT(lock.matches("1234")));
    }

    // The rows move the difference to the first place, the last place and the length, so a
    // comparison that stops early or looks only at the shared part would fail one of them.
    void sameComparesWholeTexts_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<bool>("equal");
        QTest::newRow("equal") << "qwertyuiopasdfgh" << "qwertyuiopasdfgh" << true;
        QTest::newRow("first differs") << "Xwertyuiopasdfgh" << "qwertyuiopasdfgh" << false;
        QTest::newRow("last differs") << "qwertyuiopasdfgX" << "qwertyuiopasdfgh" << false;
        QTest::newRow("shorter") << "qwerty" << "qwertyuiopasdfgh" << false;
        QTest::newRow("both empty") << "" << "" << true;
        // Bits that cancel in one pair must not hide another pair's difference.
        QTest::newRow("two pairs differ") << "ab" << "ba" << false;
    }
    void sameComparesWholeTexts() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(bool, equal);
        // In the ab/ba row both pairs differ in the same bits: 0x61 ^ 0x62 is 3 each time.
        // Gathered with XOR the two would cancel to 0; gathered with OR they stay 3.
        QCOMPARE(AppLock::same(a, b), equal);
    }

    void setPasscodeStoresOnlyTheKeyAndSurvivesRestart() {
        StoreSandbox store;
        auto& lock = restart();
        QVERIFY(!lock.enabled());
        QVERIFY(!lock.locked());
        int toggles = 0;
        // Turning the lock on has to call this exactly once, as turning it off does near the end.
        lock.onToggle = [&toggles] { ++toggles; };
        QZ_AWAIT(lock.setPasscode("123456"));
        QCOMPARE(toggles, 1);
        QVERIFY(lock.enabled());
        QVERIFY(!lock.locked()); // setting never locks
        const QString raw = store.prefs().getString("mivora.lock").value_or("");
        QVERIFY(!raw.contains("123456"));
        // ordered_json keeps the keys as they were written. Plain nlohmann::json would sort them
        // by name, and the list below could not check the order.
        const auto j = nlohmann::ordered_json::parse(raw.toStdString());
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it) keys << QString::fromStdString(it.key());
        QCOMPARE(keys, QStringList({"digits", "salt", "hash", "iter", "after", "bio", "failures", "waitUntil"}));
        QCOMPARE(j["digits"].get<int>(), 6);
        QCOMPARE(j["iter"].get<int>(), 60000);
        // 24 characters are 16 salt bytes in Base64, and the 44 below are the 32-byte key.
        QCOMPARE(j["salt"].get<std::string>().size(), size_t(24));
        QCOMPARE(j["hash"].get<std::string>().size(), size_t(44));
        // None of the values has a space in it, so this checks that the record is written in
        // compact form.
        QVERIFY(!raw.contains(' '));
        const QString firstSalt = QString::fromStdString(j["salt"].get<std::string>());

        // 300 differs from the default of 60, so the value read after the restart must have come
        // from the store.
        QZ_AWAIT(lock.setAfter(300));
        // A new process: locked from the start, the right passcode opens it.
        store.reopen();
        auto& again = restart();
        QVERIFY(again.locked());
        QCOMPARE(again.digits(), 6);
        QCOMPARE(again.after(), 300);
        QVERIFY(!QZ_AWAIT(again.tryPasscode("654321")));
        QVERIFY(again.locked());
        QVERIFY(QZ_AWAIT(again.tryPasscode("123456")));
        QVERIFY(!again.locked());
        // The wrong try before had raised the count to 1; the right passcode clears it.
        QCOMPARE(again.failures(), 0);

        // A change keeps the delay, draws a new salt, may change the length.
        QZ_AWAIT(again.setPasscode("0000"));
        QCOMPARE(again.digits(), 4);
        QCOMPARE(again.after(), 300);
        const auto j2 = nlohmann::ordered_json::parse(store.prefs().getString("mivora.lock").value_or("").toStdString());
        QVERIFY(QString::fromStdString(j2["salt"].get<std::string>()) != firstSalt);
        QVERIFY(QZ_AWAIT(again.matches("0000")));
        QVERIFY(!QZ_AWAIT(again.matches("123456")));

        int offToggles = 0;
        again.onToggle = [&offToggles] { ++offToggles; };
        QZ_AWAIT(again.turnOff());
        QCOMPARE(offToggles, 1);
        QVERIFY(!store.prefs().contains("mivora.lock"));
        // With the record gone there is nothing to compare with, so even the last valid passcode
        // no longer matches.
        QVERIFY(!QZ_AWAIT(again.matches("0000")));
        // On again: the delay starts at 60 once more.
        QZ_AWAIT(again.setPasscode("1111"));
        QCOMPARE(again.after(), 60);
    }

    // A field that is missing or of the wrong kind falls back to its own default (4 digits, 60000
    // rounds, 60 seconds) and leaves the others as read. A missing, null or empty salt, or a
    // record that is not a JSON object, means that there is no lock.
    void recordReading_data() {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<int>("digits");
        QTest::addColumn<int>("iter");
        QTest::addColumn<int>("after");
        QTest::newRow("no iter") << R"({"digits":6,"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"h"})" << true << 6 << 60000 << 60;
        QTest::newRow("digits as text") << R"({"digits":"6","salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"h"})" << true << 4 << 60000 << 60;
        // 120 is not a delay the lock accepts, so it reads as 60. The 0 in the next row is
        // accepted and must not be taken for a missing value.
        QTest::newRow("after 120") << R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"h","after":120})" << true << 4 << 60000 << 60;
        QTest::newRow("after 0") << R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"h","after":0})" << true << 4 << 60000 << 0;
        // 5.5 is not cut to 5: the whole value is dropped for the default.
        QTest::newRow("iter real") << R"({"salt":"AAECAwQFBgcICQoLDA0ODw==","hash":"h","iter":5.5})" << true << 4 << 60000 << 60;
        QTest::newRow("empty salt") << R"({"salt":"","hash":"h"})" << false << 4 << 60000 << 60;
        QTest::newRow("null salt") << R"({"salt":null,"hash":"h"})" << false << 4 << 60000 << 60;
        QTest::newRow("not json") << R"({"salt":"x","hash":)" << false << 4 << 60000 << 60;
        QTest::newRow("an array") << R"([1,2])" << false << 4 << 60000 << 60;
    }
    void recordReading() {
        QFETCH(QString, json);
        StoreSandbox store;
        store.prefs().setString("mivora.lock", json);
        QFETCH(bool, enabled);
        auto& lock = restart();
        QCOMPARE(lock.enabled(), enabled);
        // Loading a usable record locks at once, so in every row the two answers agree.
        QCOMPARE(lock.locked(), lock.enabled());
        QTEST(lock.digits(), "digits");
        QTEST(lock.iterations(), "iter");
        QTEST(lock.after(), "after");
    }

    void setAfterIgnoresOtherValues() {
        StoreSandbox store;
        storeRecord("1234", 1);
        auto& lock = restart();
        // Kept to compare the whole stored text after the call: a delay that is refused must
        // change neither the service nor the record.
        const QString before = store.prefs().getString("mivora.lock").value_or("");
        QZ_AWAIT(lock.setAfter(120));
        QCOMPARE(lock.after(), 60);
        QCOMPARE(store.prefs().getString("mivora.lock").value_or(""), before);
        // An accepted value, to show that the call above was refused for its value and not because
        // setAfter() does nothing.
        QZ_AWAIT(lock.setAfter(1800));
        QCOMPARE(lock.after(), 1800);
    }

    // In these rows a wait comes at multiples of five and doubles from 30 s: 60, 120, 240, 480.
    // The next step would be 960 and is capped at 900, where it stays. Counts in between, such as
    // 4 and 9, bring no wait.
    void waitTable_data() {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("waitSeconds");
        QTest::newRow("4") << 4 << 0;
        QTest::newRow("5") << 5 << 30;
        QTest::newRow("9") << 9 << 0;
        QTest::newRow("10") << 10 << 60;
        QTest::newRow("15") << 15 << 120;
        QTest::newRow("20") << 20 << 240;
        QTest::newRow("25") << 25 << 480;
        QTest::newRow("30") << 30 << 900;
        QTest::newRow("35") << 35 << 900;
        QTest::newRow("100") << 100 << 900;
    }
    void waitTable() {
        QFETCH(int, failures);
        QFETCH(int, waitSeconds);
        StoreSandbox store;
        FakeClock clock;
        // One wrong passcode short of the row's count.
        storeRecord("1234", 1, failures - 1);
        auto& lock = restart();
        // The record starts one short, so a single wrong try reaches the row's count: 99 stored
        // becomes 100 without a hundred derivations.
        QVERIFY(!QZ_AWAIT(lock.tryPasscode("9999")));
        QCOMPARE(lock.failures(), failures);
        QCOMPARE(lock.waitLeft(), waitSeconds);
        // waitUntil() is a moment in milliseconds and waitLeft() the seconds up to it, hence the
        // factor 1000. Without a wait the moment is 0.
        QCOMPARE(lock.waitUntil(), waitSeconds ? clock.now() + waitSeconds * 1000LL : 0LL);
        if (!waitSeconds) return;
        // During the wait even the right passcode is neither checked nor counted.
        clock.advance(waitSeconds * 1000LL - 1);
        // One millisecond is left and still reads as 1: the rest is rounded up to whole seconds,
        // so 0 appears only once the wait is over.
        QCOMPARE(lock.waitLeft(), 1);
        QVERIFY(!QZ_AWAIT(lock.tryPasscode("1234")));
        QCOMPARE(lock.failures(), failures);
        QVERIFY(lock.locked());
        clock.advance(1);
        QCOMPARE(lock.waitLeft(), 0);
        // At the exact end of the wait a try is checked again, and success clears both the count
        // and the end time.
        QVERIFY(QZ_AWAIT(lock.tryPasscode("1234")));
        QCOMPARE(lock.failures(), 0);
        QCOMPARE(lock.waitUntil(), 0LL);
        QVERIFY(!lock.locked());
    }

    void countAndWaitSurviveRestart() {
        StoreSandbox store;
        FakeClock clock;
        // Starting from 7, the first two wrong tries below make 8 and 9 and bring no wait; the
        // third makes 10 and brings 60 s.
        storeRecord("1234", 1, 7);
        auto& lock = restart();
        QCOMPARE(lock.failures(), 7);
        QVERIFY(!QZ_AWAIT(lock.tryPasscode("0000")));
        QVERIFY(!QZ_AWAIT(lock.tryPasscode("0000")));
        QCOMPARE(lock.waitLeft(), 0);
        QVERIFY(!QZ_AWAIT(lock.tryPasscode("0000")));
        QCOMPARE(lock.waitLeft(), 60);
        clock.advance(20000);
        store.reopen();
        auto& again = restart();
        QCOMPARE(again.failures(), 10);
        // The wait is stored as its end time, so it runs on across the restart: 60 s less the 20
        // that passed leave 40.
        QCOMPARE(again.waitLeft(), 40);
        // A stored end far ahead is not shortened.
        storeRecord("1234", 1, 5, clock.now() + 86400000LL);
        // A whole day, against 900 s for the longest wait that a wrong passcode brings.
        QCOMPARE(restart().waitLeft(), 86400);
    }

    void autoLockAfterTimeAway_data() {
        QTest::addColumn<int>("after");
        QTest::addColumn<qint64>("awayMs");
        QTest::addColumn<bool>("fireTimers");
        QTest::addColumn<bool>("locked");
        QTest::newRow("0: at once") << 0 << qint64(0) << true << true;
        // This row and the next stand on either side of the limit: 59.9 s away leaves the app
        // open, exactly 60 s locks it.
        QTest::newRow("60: 59.9 s") << 60 << qint64(59900) << true << false;
        QTest::newRow("60: 60 s on the timer") << 60 << qint64(60000) << true << true;
        QTest::newRow("60: 60 s, timer not fired") << 60 << qint64(60000) << false << true;
        // 299999 ms is one millisecond short of the delay.
        QTest::newRow("300: 299 s") << 300 << qint64(299999) << true << false;
    }
    void autoLockAfterTimeAway() {
        QFETCH(int, after);
        QFETCH(qint64, awayMs);
        QFETCH(bool, fireTimers);
        StoreSandbox store;
        FakeClock clock;
        storeRecord("1234", 1, 0, 0, after);
        auto& lock = restart();
        QVERIFY(QZ_AWAIT(lock.tryPasscode("1234")));
        // The generation goes up with each lock, so comparing it later tells a new lock from a
        // state that was merely kept.
        const int gen = lock.lockGeneration();
        // Through the application's own state notice, which load() follows.
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationHidden); // a further leaving notice changes nothing
        // With a delay of 0 the lock comes on leaving and not on the return. A rise of exactly 1
        // shows that the second leaving notice did not lock again.
        if (after == 0) {
            QVERIFY(lock.locked());
            QCOMPARE(lock.lockGeneration(), gen + 1);
        }
        // advance() lets the away timer fire when it is due. setNow() only moves the clock, so the
        // lock has to notice the elapsed time by itself when the app comes back.
        if (fireTimers)
            clock.advance(awayMs);
        else
            clock.setNow(clock.now() + awayMs);
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QTEST(lock.locked(), "locked");
        if (lock.locked()) QVERIFY(lock.lockGeneration() > gen);
        // After an early return the away timer must be gone too; left running, it would lock the
        // app while it is in use.
        QCOMPARE(clock.pendingTimers(), 0);
    }

    // Locking takes the keyboard focus from the app (through what the views install at start-up), so
    // no key typed under the lock screen reaches a field: on the away timer and on a return after
    // the time away.
    void lockTakesTheFocus_data() {
        QTest::addColumn<bool>("fireTimers");
        QTest::newRow("on the timer") << true;
        QTest::newRow("on the return") << false;
    }
    void lockTakesTheFocus() {
        QFETCH(bool, fireTimers);
        // Puts in the function that takes the focus away; AppLock itself only calls what it was
        // given.
        installAccountViews();
        StoreSandbox store;
        FakeClock clock;
        storeRecord("1234", 1, 0, 0, 60);
        auto& lock = restart();
        QVERIFY(QZ_AWAIT(lock.tryPasscode("1234")));
        QWidget window;
        auto* field = new QLineEdit(&window);
        window.show();
        window.activateWindow();
        // hasFocus() is true only within the active window, so the field cannot be checked before
        // the window has become active.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        field->setFocus();
        QVERIFY(field->hasFocus());
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        if (fireTimers) {
            // The delay runs out while the app is still away, so the timer alone has to lock and
            // clear the focus.
            clock.advance(60000);
            QVERIFY(lock.locked());
            QVERIFY(!field->hasFocus());
        } else {
            clock.setNow(clock.now() + 60000);
            // Nothing has locked yet, because no timer fired; the lock and the loss of focus both
            // come with the return below.
            QVERIFY(field->hasFocus());
        }
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(lock.locked());
        QVERIFY(!field->hasFocus());
        // Takes out what installAccountViews() put in, so that later tests lock without it.
        AppLock::setFocusTaker({});
    }

    void outsideKeepsTheAppOpen() {
        StoreSandbox store;
        FakeClock clock;
        storeRecord("1234", 1, 0, 0, 60);
        auto& lock = restart();
        QVERIFY(QZ_AWAIT(lock.tryPasscode("1234")));
        // A file dialog that stays open for an hour.
        bool done = false;
        // The flag comes in as a parameter and not as a capture: parameters are kept in the
        // coroutine's frame, while captures belong to the lambda object and are gone when that is
        // destroyed.
        auto picker = [](bool* flag) -> QCoro::Task<void> {
            std::function<QCoro::Task<int>()> step = []() -> QCoro::Task<int> {
                co_await Clock::sleep(3600000);
                co_return 7;
            };
            const int v = co_await AppLock::instance().outside<int>(step);
            *flag = v == 7;
        };
        // The task runs up to its first wait as soon as it is called, so the count is already 1 on
        // the next line.
        auto task = picker(&done);
        QCOMPARE(lock.outsideDepth(), 1);
        lock.didChangeAppLifecycleState(Qt::ApplicationInactive);
        // One step serves both sides: it ends the dialog's sleep and is sixty times the 60 s
        // delay, which would lock the app if outside() were not open.
        clock.advance(3600000);
        QVERIFY(waitUntil([&] { return done; }));
        // The dialog has ended by now and the count is back down, yet the return does not lock:
        // the hour spent within outside() is not held against the user.
        lock.didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(!lock.locked());
        QCOMPARE(lock.outsideDepth(), 0);

        // A failing step reaches the caller after the count went down.
        auto failing = []() -> QCoro::Task<int> {
            std::function<QCoro::Task<int>()> step = []() -> QCoro::Task<int> {
                throw std::runtime_error("dialog failed");
                // Not reached, but a co_return is what makes this lambda a coroutine: the
                // exception then travels in the task and is not thrown by the call itself.
                co_return 0;
            };
            co_await AppLock::instance().outside<int>(step);
            co_return 1;
        };
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, QZ_AWAIT(failing()));
        // A count left at 1 after a failure would go on holding off the auto-lock.
        QCOMPARE(lock.outsideDepth(), 0);
    }

    // A file dialog opened through the shell's picker takes the app out of the foreground for an
    // hour without locking it; the same hour away without a dialog locks.
    void aFileDialogDoesNotLock() {
        StoreSandbox store;
        FakeClock clock;
        storeRecord("1234", 1, 0, 0, 60);
        auto& lock = restart();
        QVERIFY(QZ_AWAIT(lock.tryPasscode("1234")));
        // This chooser sends the state notices itself, so both the leaving and the return fall
        // within the open dialog; in the test above the return comes only after outside() has
        // ended.
        setFileChooserForTesting([](QString, QString) -> QCoro::Task<QString> {
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
            co_await Clock::sleep(3600000);
            Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
            co_return QString();
        });
        bool done = false;
        auto pick = [](bool* flag) -> QCoro::Task<void> {
            const QString kind = QStringLiteral("file");
            // The chooser's empty path stands for a dialog closed without a choice, so the flag
            // turns true only if the picker reports no file.
            const auto picked = co_await pickLocalFile(kind);
            *flag = !picked;
        };
        auto task = pick(&done);
        // The test does not call outside() here, so the count of 1 shows that pickLocalFile()
        // does.
        QCOMPARE(lock.outsideDepth(), 1);
        clock.advance(3600000);
        QVERIFY(waitUntil([&] { return done; }));
        // Taken out ahead of the checks below, since a failing check returns from the test and
        // would leave the chooser in place.
        setFileChooserForTesting({});
        QCOMPARE(lock.outsideDepth(), 0);
        QVERIFY(!lock.locked());

        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationInactive);
        clock.advance(3600000);
        // Locked by the timer while still away; the return after it must not undo that.
        QVERIFY(lock.locked());
        Q_EMIT qGuiApp->applicationStateChanged(Qt::ApplicationActive);
        QVERIFY(lock.locked());
    }

    void lifecycleIgnoredWhileOff() {
        StoreSandbox store;
        FakeClock clock;
        // The fresh sandbox holds no record, so the lock is off.
        auto& lock = restart();
        lock.didChangeAppLifecycleState(Qt::ApplicationInactive);
        // Leaving must not even start the away timer when there is nothing to lock.
        QCOMPARE(clock.pendingTimers(), 0);
        clock.advance(7200000);
        lock.didChangeAppLifecycleState(Qt::ApplicationActive);
        QVERIFY(!lock.locked());
        // didPopRoute() answers false here and true while the app is locked, as the end of the
        // next test shows.
        QVERIFY(!lock.didPopRoute());
    }

    void bioNotOfferedOnThisDesktop() {
        StoreSandbox store;
        storeRecord("1234", 1);
        auto& lock = restart();
        // The refresh finds no kind to offer, so bio() stays off and the attempt below fails
        // without opening the lock.
        QZ_AWAIT(lock.refreshBio());
        QCOMPARE(lock.bioKind(), QString());
        QVERIFY(!lock.bio());
        QVERIFY(!QZ_AWAIT(lock.tryBio()));
        QVERIFY(lock.locked());
        QVERIFY(lock.didPopRoute());
    }
};

QZ_TEST(AppLockServiceTest)
#include "app_lock_service_test.moc"
