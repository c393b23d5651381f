/*
 * Checks how LocalStore divides what it saves: account lists, session records and settings go to
 * the preferences, while passwords and tokens go to the credential store. Each test works in its
 * own StoreSandbox, through which it can plant raw stored values, call LocalStore and then inspect
 * both stores. Calling reopen() stands for a new process, so what is read afterwards has to come
 * from the stores and not from memory. Where time matters a FakeClock takes the place of the real
 * one, which makes timestamps and waiting times exact.
 */
#include <QTest>
#include <nlohmann/json.hpp>

#include "qz_test.h"
#include "base/l10n.h"
#include "server/local_store.h"
#include "server_fixture.h"

using namespace qz;
using qz::test::StoreSandbox;

namespace {
// Only the email is required. The default password matters because saveAccount refuses an empty
// one, and removeForgetAndUnread compares against it.
SavedAccount account(const QString& email, const QString& password = QStringLiteral("secret1"), const QString& nickname = {}) {
    SavedAccount a;
    a.email = email;
    a.password = password;
    a.nickname = nickname;
    return a;
}

// A credential store that can be switched to "unavailable" (a locked or absent Secret Service).
class SwitchableStore : public CredentialStore {
public:
    // While this is set, every operation throws before it touches entries, so the contents are
    // intact when the store is switched back.
    bool broken = false;
    QHash<QString, QString> entries;
    // A missing key gives nullopt and an unavailable store throws; the tests rely on the two being
    // told apart. The key is taken by value so that it lives in the coroutine frame and not in the
    // caller.
    QCoro::Task<std::optional<QString>> read(QString key) override {
        if (broken) throw CredentialError(QStringLiteral("locked"));
        co_return entries.contains(key) ? std::optional<QString>(entries.value(key)) : std::nullopt;
    }
    // The check comes before the insert, so a failed write changes nothing. The co_return is what
    // makes this body a coroutine, as it awaits nothing.
    QCoro::Task<void> write(QString key, QString secret) override {
        if (broken) throw CredentialError(QStringLiteral("locked"));
        entries.insert(key, secret);
        co_return;
    }
    // Removing a key that is not there succeeds quietly, as QHash::remove does.
    QCoro::Task<void> remove(QString key) override {
        if (broken) throw CredentialError(QStringLiteral("locked"));
        entries.remove(key);
        co_return;
    }
};

// Keeps the order of the list, so comparing the result checks the positions of the accounts as
// well as their presence.
QStringList emails(const QList<SavedAccount>& list) {
    QStringList out;
    for (const auto& a : list) out << a.email;
    return out;
}
} // namespace

// Covers the account list: the limit of three, one entry per address, the active account, older
// stored forms, and changes that fail or overlap.
class SavedAccountsTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void fourthRefusedOrderAndPersistence() {
        StoreSandbox box;
        // nullopt means saved; a refusal comes back as the text to show. The blanks around the
        // address are typed on purpose and must be gone from the stored list.
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account(" a@x.test ", "pa"))), std::nullopt);
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account("b@x.test", "pb"))), std::nullopt);
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account("c@x.test", "pc"))), std::nullopt);
        const auto refused = QZ_AWAIT(LocalStore::saveAccount(account("d@x.test", "pd")));
        QCOMPARE(refused, std::optional<QString>(QStringLiteral("最多同时登录 3 个账号")));
        // The refused fourth account must not become active, so the last one that was saved still
        // is.
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("c@x.test"));

        // Saving one of the three again replaces it in place and makes it active.
        SavedAccount again = account("a@x.test", "pa2", "Alice");
        // The count is part of the saved account and has to survive the reopen along with the
        // nickname.
        again.unread = 4;
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(again)), std::nullopt);

        box.reopen();
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        // The account saved last is still first: a repeated save keeps its place, and the active
        // account is recorded apart from the order.
        QCOMPARE(emails(list), (QStringList{"a@x.test", "b@x.test", "c@x.test"}));
        QCOMPARE(list[0].password, QStringLiteral("pa2"));
        QCOMPARE(list[0].title(), QStringLiteral("Alice"));
        QCOMPARE(list[0].unread, 4);
        // Without a nickname the title falls back to the address.
        QCOMPARE(list[1].title(), QStringLiteral("b@x.test"));
        QCOMPARE(QZ_AWAIT(LocalStore::readLogin())->password, QStringLiteral("pa2"));
        // No password ever reaches the preferences store.
        for (const QString& key : box.prefs().keys())
            QVERIFY2(!box.prefs().getString(key).value_or(QString()).contains("pa2"), qPrintable(key));
        // A password is filed under the trimmed address itself, with no prefix.
        QCOMPARE(box.secrets()->entries().value("a@x.test"), QStringLiteral("pa2"));
    }

    // One address is one account whatever its letter case: a sign-in typed in another case
    // replaces the entry in its place (its mark goes, as with any sign-in the user makes), its
    // password moves to the new spelling, and a full list still takes it.
    void otherCaseIsTheSameAccount() {
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveAccount(account("bob@x.test", "old-pw")));
        QZ_AWAIT(LocalStore::saveAccount(account("c@x.test")));
        QZ_AWAIT(LocalStore::saveAccount(account("d@x.test")));
        // The mark is set in one spelling and asked for in another, so the lookup ignores case
        // before anything is replaced.
        QZ_AWAIT(LocalStore::markSignInNeeded("bob@x.test"));
        QVERIFY(LocalStore::signInNeeded("BOB@x.test"));

        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account(" Bob@X.test ", "new-pw"))), std::nullopt);
        box.reopen();
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), (QStringList{"Bob@X.test", "c@x.test", "d@x.test"}));
        QCOMPARE(list[0].password, QStringLiteral("new-pw"));
        QVERIFY(!list[0].signInNeeded);
        QVERIFY(!LocalStore::signInNeeded("bob@x.test"));
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("Bob@X.test"));
        // Credential entries are kept under the exact spelling. Without removing the old key, the
        // earlier password would stay behind with no account pointing to it.
        QVERIFY(!box.secrets()->entries().contains("bob@x.test"));
        QCOMPARE(box.secrets()->entries().value("Bob@X.test"), QStringLiteral("new-pw"));
        // Session keys ignore both case and surrounding blanks, so a session needs no move when
        // the spelling of the address changes.
        QCOMPARE(LocalStore::sessionKey(" Me@X.test "), LocalStore::sessionKey("me@x.test"));

        // The entry is found in any case by the operations that name an account.
        QZ_AWAIT(LocalStore::setUnread("BOB@x.test", 7));
        QCOMPARE(QZ_AWAIT(LocalStore::readAccounts())[0].unread, 7);
        QZ_AWAIT(LocalStore::forgetAccount("bob@x.test"));
        QCOMPARE(emails(QZ_AWAIT(LocalStore::readAccounts())), (QStringList{"c@x.test", "d@x.test"}));
        QVERIFY(!box.secrets()->entries().contains("Bob@X.test"));
    }

    // A list stored while another case made a second account is read as one account per address:
    // the newest sign-in's entry (the active one, else the later one) in the place of the first;
    // the other's password entry goes, and the list is written back so.
    void storedTwinsBecomeOne_data() {
        // The third row is the one where the active account does not decide between the two
        // spellings, so the later entry wins.
        QTest::addColumn<QString>("active");
        QTest::addColumn<QString>("kept");
        QTest::newRow("the later one active") << "Bob@x.test" << "Bob@x.test";
        QTest::newRow("the earlier one active") << "bob@x.test" << "bob@x.test";
        QTest::newRow("another account active") << "c@x.test" << "Bob@x.test";
    }
    void storedTwinsBecomeOne() {
        QFETCH(QString, active);
        QFETCH(QString, kept);
        StoreSandbox box;
        // The passwords and the list are planted directly because saveAccount would merge the two
        // spellings and never leave such a list.
        QZ_AWAIT(CredentialStore::instance().write("bob@x.test", "old-pw"));
        QZ_AWAIT(CredentialStore::instance().write("c@x.test", "pc"));
        QZ_AWAIT(CredentialStore::instance().write("Bob@x.test", "new-pw"));
        box.prefs().setString("mivora.accounts",
                              R"([{"email":"bob@x.test","userID":"u2","nickname":"Old","faceURL":"","unread":3,"signInNeeded":true},)"
                              R"( {"email":"c@x.test","userID":"u3","nickname":"","faceURL":"","unread":0},)"
                              R"( {"email":"Bob@x.test","userID":"u2","nickname":"New","faceURL":"","unread":1}])");
        box.prefs().setString("mivora.active", active);
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), (QStringList{kept, "c@x.test"}));
        const bool later = kept == QLatin1String("Bob@x.test");
        QCOMPARE(list[0].password, later ? QStringLiteral("new-pw") : QStringLiteral("old-pw"));
        // Only the earlier entry carries the mark in the planted list. It must therefore be there
        // exactly when that entry is kept, and must not pass to the later one.
        QCOMPARE(list[0].signInNeeded, !later);
        QCOMPARE(LocalStore::signInNeeded("BOB@X.TEST"), !later);
        const QString dropped = later ? QStringLiteral("bob@x.test") : QStringLiteral("Bob@x.test");
        QVERIFY(!box.secrets()->entries().contains(dropped));
        QCOMPARE(box.secrets()->entries().value(kept), list[0].password);
        // QString::contains is case-sensitive by default, so this looks for the dropped spelling
        // only and is not misled by the kept one.
        QVERIFY(!box.prefs().getString("mivora.accounts")->contains(dropped));
        // Merging leaves the active key as it was. It still names a listed account, since an
        // active spelling is the one that is kept.
        QCOMPARE(box.prefs().getString("mivora.active"), std::optional<QString>(active));
        // A save in a third case fills the same place.
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account("BOB@x.test", "third-pw"))), std::nullopt);
        QCOMPARE(emails(QZ_AWAIT(LocalStore::readAccounts())), (QStringList{"BOB@x.test", "c@x.test"}));
    }

    void emptyEmailOrPasswordRefused() {
        StoreSandbox box;
        // The address is trimmed before the check, so blanks alone count as empty. Either missing
        // part gives the same text, and nothing is added to the list.
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account("  ", "p"))), std::optional<QString>(QStringLiteral("请填写邮箱和密码")));
        QCOMPARE(QZ_AWAIT(LocalStore::saveAccount(account("a@x", ""))), std::optional<QString>(QStringLiteral("请填写邮箱和密码")));
        QVERIFY(QZ_AWAIT(LocalStore::readAccounts()).isEmpty());
    }

    void earlierFormatsAreMovedOut() {
        StoreSandbox box;
        // This account's password is in the credential store already, so its list entry needs none
        // to be valid.
        QZ_AWAIT(CredentialStore::instance().write("k@x.test", "pk"));
        // The entries differ in what they lack. The first still holds its password in plain form;
        // an entry without an address, one that is no object and one with no password in either
        // place are dropped. The last has blanks around its address and must still find the
        // password stored under the trimmed one.
        box.prefs().setString("mivora.accounts",
                              R"([{"email":"a@x.test","password":"pa","userID":7,"nickname":"A","faceURL":"f","unread":"3"},)"
                              R"( {"nickname":"no email"}, "junk", {"email":"nopass@x.test"},)"
                              R"( {"email":" k@x.test ","unread":"x"}])");
        box.prefs().setString("mivora.active", "k@x.test");
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), (QStringList{"a@x.test", "k@x.test"}));
        QCOMPARE(list[0].password, QStringLiteral("pa"));
        // Values of the wrong type are converted where they can be: the number 7 becomes the text
        // "7", the text "3" becomes the count 3, and "x" becomes 0.
        QCOMPARE(list[0].userID, QStringLiteral("7"));
        QCOMPARE(list[0].unread, 3);
        QCOMPARE(list[1].password, QStringLiteral("pk"));
        QCOMPARE(list[1].unread, 0);
        // Reading alone rewrites the list. Afterwards neither the password field nor its value may
        // remain in the preferences, and the credential store must hold it instead.
        const QString stored = *box.prefs().getString("mivora.accounts");
        QVERIFY2(!stored.contains("password") && !stored.contains("\"pa\""), qPrintable(stored));
        QCOMPARE(box.secrets()->entries().value("a@x.test"), QStringLiteral("pa"));
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("k@x.test"));
    }

    void singleAccountOfEarlierVersions() {
        StoreSandbox box;
        // These two keys are the form that held one account only. There is no list and no active
        // key, so readAccounts has to build both from them and trim the address.
        box.prefs().setString("mivora.email", " old@x.test ");
        box.prefs().setString("mivora.password", "oldpw");
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), QStringList{"old@x.test"});
        QCOMPARE(list[0].password, QStringLiteral("oldpw"));
        // The plain password must not outlive the move, or it would stay readable in the
        // preferences.
        QVERIFY(!box.prefs().contains("mivora.password"));
        QCOMPARE(box.prefs().getString("mivora.active"), std::optional<QString>(QStringLiteral("old@x.test")));
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("old@x.test"));
    }

    void activeFallsBackToFirst() {
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveAccount(account("a@x.test")));
        QZ_AWAIT(LocalStore::saveAccount(account("b@x.test")));
        box.prefs().setString("mivora.active", "ghost@x.test");
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("a@x.test"));
    }

    void removeForgetAndUnread() {
        StoreSandbox box;
        for (const char* e : {"a@x.test", "b@x.test", "c@x.test"}) QZ_AWAIT(LocalStore::saveAccount(account(e)));
        QZ_AWAIT(LocalStore::saveSession("c@x.test", "ct", "it", "qs", "u3"));
        // The header value is available without awaiting as soon as the session is saved.
        QCOMPARE(LocalStore::sessionHeaderValue(), QStringLiteral("qs"));

        // A negative count is stored as 0, and a count for an address that is not in the list adds
        // no entry.
        QZ_AWAIT(LocalStore::setUnread("b@x.test", -3));
        QZ_AWAIT(LocalStore::setUnread("ghost@x.test", 5));
        auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(list[1].unread, 0);
        QZ_AWAIT(LocalStore::rememberProfile("b@x.test", "face", "Bee", "u2"));
        list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(list[1].userID, QStringLiteral("u2"));
        QCOMPARE(list[1].password, QStringLiteral("secret1"));
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("c@x.test"));

        // Removing the active account makes the first remaining one active and drops its session.
        const auto next = QZ_AWAIT(LocalStore::removeAccount("c@x.test"));
        QCOMPARE(next->email, QStringLiteral("a@x.test"));
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("a@x.test"));
        // removeAccount takes the session record, the header value and the password away together,
        // so nothing of the removed account is sent or read later.
        QVERIFY(!QZ_AWAIT(LocalStore::readSession("c@x.test")));
        QVERIFY(LocalStore::sessionHeaderValue().isEmpty());
        QVERIFY(!box.secrets()->entries().contains("c@x.test"));

        // Forgetting another account keeps the active one and the session record.
        QZ_AWAIT(LocalStore::saveSession("b@x.test", "ct", "it", "", "u2"));
        QZ_AWAIT(LocalStore::forgetAccount("b@x.test"));
        QCOMPARE(emails(QZ_AWAIT(LocalStore::readAccounts())), QStringList{"a@x.test"});
        QCOMPARE(QZ_AWAIT(LocalStore::readActive())->email, QStringLiteral("a@x.test"));
        // Here forgetAccount differs from removeAccount: the session record of the address stays.
        QVERIFY(QZ_AWAIT(LocalStore::readSession("b@x.test")));

        // With no account left there is no next one, so the result is nullopt and the keys that
        // name an account are removed and not left empty.
        QCOMPARE(QZ_AWAIT(LocalStore::removeAccount("a@x.test")), std::nullopt);
        QVERIFY(!box.prefs().contains("mivora.active"));
        QVERIFY(!box.prefs().contains("mivora.email"));
    }

    // An unavailable credential store is not "no password": reading fails with its error and
    // nothing is written, so the saved accounts are all there once the store is back.
    void unavailableStoreNeverErasesAccounts() {
        StoreSandbox box;
        auto owned = std::make_unique<SwitchableStore>();
        // Ownership goes to CredentialStore in the next line, so this pointer is good only as long
        // as that instance stays installed. It is kept to switch the store off and on.
        SwitchableStore* store = owned.get();
        CredentialStore::setInstance(std::move(owned));
        QZ_AWAIT(LocalStore::saveAccount(account("a@x.test", "pa")));
        QZ_AWAIT(LocalStore::saveAccount(account("b@x.test", "pb")));
        const QString before = *box.prefs().getString("mivora.accounts");

        // Without this the passwords known from the two saves could hide that the store is
        // unavailable.
        box.reopen();   // a new process: nothing known in memory
        store->broken = true;
        QVERIFY_THROWS_EXCEPTION(CredentialError, QZ_AWAIT(LocalStore::readAccounts()));
        QVERIFY_THROWS_EXCEPTION(CredentialError, QZ_AWAIT(LocalStore::saveAccount(account("c@x.test", "pc"))));
        // Even a change of a count fails, though it concerns no password, because it cannot go
        // ahead without the accounts being read.
        QVERIFY_THROWS_EXCEPTION(CredentialError, QZ_AWAIT(LocalStore::setUnread("a@x.test", 2)));
        // The text is compared whole, so neither a dropped account nor a partial rewrite would go
        // unnoticed.
        QCOMPARE(*box.prefs().getString("mivora.accounts"), before);

        store->broken = false;
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), (QStringList{"a@x.test", "b@x.test"}));
        // The same store with the same entries is available again, so the passwords return without
        // any repair step.
        QCOMPARE(list[1].password, QStringLiteral("pb"));
    }

    // Changes started at the same time run one after another and none is lost.
    void concurrentChangesKeepEachOther() {
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveAccount(account("a@x.test")));
        bool doneA = false, doneB = false;
        // The lambda captures nothing and takes everything as parameters, because a coroutine's
        // parameters live in its frame while captures live in the lambda object. A Task can only
        // be moved, hence the std::move.
        auto run = [](QCoro::Task<void> t, bool* flag) -> QCoro::Task<void> {
            co_await std::move(t);
            *flag = true;
        };
        // QCoro tasks start when called, so this change is under way before the next one is made;
        // it is not awaited here, because that would put the two in sequence.
        auto t1 = run(LocalStore::setUnread("a@x.test", 9), &doneA);
        // Built outside the co_await: GCC 12 destroys temporaries of a co_await expression twice.
        auto save = [](SavedAccount a) -> QCoro::Task<void> {
            auto task = LocalStore::saveAccount(std::move(a));
            co_await std::move(task);
        };
        auto t2 = run(save(account("b@x.test")), &doneB);
        // Both flags are locals the coroutines write to through pointers, so the test has to wait
        // for both before it may go on or return.
        QVERIFY(qz::test::waitUntil([&] { return doneA && doneB; }));
        const auto list = QZ_AWAIT(LocalStore::readAccounts());
        QCOMPARE(emails(list), (QStringList{"a@x.test", "b@x.test"}));
        QCOMPARE(list[0].unread, 9);
    }
};

// Covers session records, the device ID and the two wipes, forgetEverything and adoptEnvironment,
// including what each of them must leave in place.
class SessionStoreTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void tokensLiveInTheCredentialStore() {
        // The clock stands still unless advanced, so the time saved with the session can be
        // compared exactly with clock.now().
        FakeClock clock;
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveSession(" Me@X.test ", "chat-t", "im-t", "qs-1", "u1"));
        // The key holds the address trimmed and in lower case, which lets any spelling find the
        // record. The record itself must contain none of the three tokens.
        const QString stored = *box.prefs().getString("mivora.session.me@x.test");
        QVERIFY2(!stored.contains("im-t") && !stored.contains("chat-t") && !stored.contains("qs-1"), qPrintable(stored));
        box.reopen();
        // The header value lives in memory, so a new process has none until the session has been
        // read.
        QVERIFY(LocalStore::sessionHeaderValue().isEmpty());
        const auto s = QZ_AWAIT(LocalStore::readSession("me@x.test"));
        QVERIFY(s);
        QCOMPARE(s->imToken, QStringLiteral("im-t"));
        QCOMPARE(s->chatToken, QStringLiteral("chat-t"));
        QCOMPARE(s->qzSession, QStringLiteral("qs-1"));
        QCOMPARE(s->userID, QStringLiteral("u1"));
        QCOMPARE(s->at, clock.now());
        QZ_AWAIT(LocalStore::dropSession("ME@x.test"));
        QVERIFY(!QZ_AWAIT(LocalStore::readSession("me@x.test")));
        // No account was saved in this test, so the tokens were the only entries and dropping the
        // session must leave the store empty.
        QVERIFY(box.secrets()->entries().isEmpty());
    }

    void earlierPlainSessionIsMoved() {
        StoreSandbox box;
        // The older form has the tokens in the preferences next to the user ID and the time.
        box.prefs().setString("mivora.session.a@x.test", R"({"userID":"u","imToken":"i","chatToken":"c","qzSession":"q","at":5})");
        const auto s = QZ_AWAIT(LocalStore::readSession("a@x.test"));
        QVERIFY(s);
        QCOMPARE(s->imToken, QStringLiteral("i"));
        QCOMPARE(s->at, 5);
        // After one read only the user ID and the time remain here. The second read still finds
        // "q", which can then only come from the credential store.
        QCOMPARE(*box.prefs().getString("mivora.session.a@x.test"), QStringLiteral(R"({"userID":"u","at":5})"));
        QCOMPARE(QZ_AWAIT(LocalStore::readSession("a@x.test"))->qzSession, QStringLiteral("q"));
    }

    // Each row lacks something a session needs: readable JSON, an object, a user ID or a token.
    // All of them read as no session and not as an error.
    void unusableSessions_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << "";
        QTest::newRow("not json") << "{nope";
        QTest::newRow("array") << "[1]";
        QTest::newRow("no user") << R"({"imToken":"i","at":1})";
        QTest::newRow("no token") << R"({"userID":"u","at":1})";
    }
    void unusableSessions() {
        QFETCH(QString, value);
        StoreSandbox box;
        box.prefs().setString("mivora.session.a@x.test", value);
        QVERIFY(!QZ_AWAIT(LocalStore::readSession("a@x.test")));
    }

    void deviceIdIsMadeOnceAndKept() {
        FakeClock clock;
        StoreSandbox box;
        const QString id = LocalStore::deviceID();
        // The ID is the time of its making in microseconds (the clock's milliseconds times 1000),
        // a hyphen and a random number.
        QVERIFY(id.startsWith(QString::number(clock.now() * 1000) + "-"));
        const qint64 random = id.section('-', 1).toLongLong();
        // The random part stays below 2^30 = 1073741824.
        QVERIFY(random >= 0 && random < (1LL << 30));
        box.reopen();
        QCOMPARE(LocalStore::deviceID(), id);
        // The ID names the installation and not an account, so a full wipe must not change it.
        QZ_AWAIT(LocalStore::forgetEverything());
        QCOMPARE(LocalStore::deviceID(), id);
    }

    void forgetEverythingKeepsSettings() {
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveAccount(account("a@x.test")));
        QZ_AWAIT(LocalStore::saveSession("a@x.test", "c", "i", "q", "u1"));
        const QString device = LocalStore::deviceID();
        LocalStore::saveLang("ja");
        // The lock, language and theme belong to the device and are written so that the final key
        // list can show they stay.
        box.prefs().setString("mivora.lock", "{}");
        LocalStore::saveThreads("u1", Json::object({{"t", 1}}));
        // Neither u2 nor u9 has a saved account here, so the wipe has to find per-user data by its
        // keys and not by going through the account list.
        LocalStore::saveThreads("u2", Json::object());
        LocalStore::saveMomentsFeed("u9", Json::array());
        LocalStore::saveDeviceJoinedAt("u1", 5);
        LocalStore::rememberCodeSend();
        LocalStore::saveTheme("dark");
        QZ_AWAIT(LocalStore::forgetEverything());
        QStringList keys = box.prefs().keys();
        keys.sort();
        // The keys are sorted because the comparison covers the complete list: a new setting that
        // should survive has to be added here and any other key must be gone.
        QCOMPARE(keys, (QStringList{"mivora.accounts", "mivora.device", "mivora.lang", "mivora.lock", "mivora.theme"}));
        // The account list is kept as an empty array and not removed.
        QCOMPARE(*box.prefs().getString("mivora.accounts"), QStringLiteral("[]"));
        QCOMPARE(LocalStore::deviceID(), device);
        QVERIFY(box.secrets()->entries().isEmpty());
        QVERIFY(LocalStore::sessionHeaderValue().isEmpty());
    }

    void adoptEnvironment() {
        StoreSandbox box;
        QZ_AWAIT(LocalStore::saveAccount(account("a@x.test")));
        // A leftover of the single-account form is planted to show that the wipe covers the old
        // keys as well.
        box.prefs().setString("mivora.password", "legacy");
        LocalStore::saveAlerts(false);
        // No environment is recorded yet, so this first call wipes the accounts and then notes
        // "prod". The alert setting is not account data and stays.
        QZ_AWAIT(LocalStore::adoptEnvironment());
        QVERIFY(QZ_AWAIT(LocalStore::readAccounts()).isEmpty());
        QVERIFY(!box.prefs().contains("mivora.password"));
        QCOMPARE(box.prefs().getString("mivora.env"), std::optional<QString>(QStringLiteral("prod")));
        QCOMPARE(LocalStore::readAlerts(), false);
        // The next start wipes nothing.
        QZ_AWAIT(LocalStore::saveAccount(account("b@x.test")));
        // The environment now matches the recorded one, so the account saved in between must
        // survive.
        QZ_AWAIT(LocalStore::adoptEnvironment());
        QCOMPARE(QZ_AWAIT(LocalStore::readAccounts()).size(), 1);
    }
};

// Covers the two limits on asking for a code: 60 seconds between requests and 10 requests in an
// hour, both worked out from a stored list of times.
class CodeSendLogTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    void spacingAndHourlyLimit() {
        FakeClock clock;
        StoreSandbox box;
        QCOMPARE(LocalStore::codeSendBlocked(), std::nullopt);
        LocalStore::rememberCodeSend();
        clock.advance(20000);
        // 20 of the 60 seconds have passed, so 40 are left.
        QCOMPARE(LocalStore::codeSendBlocked(), std::optional<QString>(QStringLiteral("请 40 秒后再获取验证码")));
        clock.advance(39200);  // 59.2 s after the request: a started second counts whole
        // 20000 + 39200 = 59200 ms leaves 800 ms, which is rounded up to 1 so that 0 is never
        // shown while a request is still blocked.
        QCOMPARE(LocalStore::codeCooldownLeft(), 1);
        // This brings the total to exactly 60000 ms, the first moment at which a new request is
        // allowed.
        clock.advance(800);
        QCOMPARE(LocalStore::codeSendBlocked(), std::nullopt);
        // Starting at 1 makes nine more requests, ten with the first. Each is followed by 61
        // seconds, so all ten lie within about ten minutes.
        for (int i = 1; i < 10; ++i) {
            LocalStore::rememberCodeSend();
            clock.advance(61000);
        }
        QCOMPARE(LocalStore::codeHourCount(), 10);
        // The last request is 61 seconds old, so the spacing no longer blocks and the refusal
        // below comes from the hourly limit alone.
        QCOMPARE(LocalStore::codeCooldownLeft(), 0);
        QCOMPARE(LocalStore::codeSendBlocked(), std::optional<QString>(QStringLiteral("1小时只能获取10次验证码，请稍后再试")));
    }

    void oldEntriesDroppedOnSave() {
        FakeClock clock;
        StoreSandbox box;
        const qint64 now = clock.now();
        // The first time is more than two hours old. The second is 50 minutes old and stored as
        // text, the third has a fraction; both are usable. "x", -4 and null are not times and are
        // skipped, which leaves a count of 2.
        box.prefs().setString("mivora.code.sends.device",
                              QStringLiteral(R"([%1, "%2", %3.7, "x", -4, null])").arg(now - 7300000).arg(now - 3000000).arg(now - 100000));
        QCOMPARE(LocalStore::codeHourCount(), 2);
        LocalStore::rememberCodeSend();
        // Saving writes the cleaned list back: the expired and unusable entries are gone, text and
        // fraction have become whole numbers, and the new time comes last.
        QCOMPARE(*box.prefs().getString("mivora.code.sends.device"),
                 QStringLiteral("[%1,%2,%3]").arg(now - 3000000).arg(now - 100000).arg(now));
    }
};

// Covers the single settings: what each reader returns for missing or malformed values, and that
// written values come back after a reopen.
class PreferenceKeysTest : public QObject {
    Q_OBJECT
private slots:
    // The expected texts are the Simplified-Chinese source texts.
    void initTestCase() { qz::qzApplyLang(qz::QzLang::zh); }
    // The prefix of the stored column gives the type to plant: "s:" for text, "d:" for a double.
    // An empty column plants nothing, which is how a missing key is tested.
    void readers_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // 1.15 is not taken over but read as 1.05, the same value a missing key gives, while 1.3
        // is accepted.
        QTest::newRow("scale 1.15") << "mivora.desk.scale" << "d:1.15" << "1.05";
        QTest::newRow("scale 1.3") << "mivora.desk.scale" << "d:1.3" << "1.3";
        QTest::newRow("scale missing") << "mivora.desk.scale" << "" << "1.05";
        // Theme names are compared with their case, so "Dark" is unknown and gives the default.
        QTest::newRow("theme Dark") << "mivora.theme" << "s:Dark" << "system";
        QTest::newRow("theme light") << "mivora.theme" << "s:light" << "light";
        // Unusable entries are dropped one by one and the rest is kept; the feed rows below work
        // the same way, while a value that is no array gives an empty list.
        QTest::newRow("emoji mixed") << "mivora.emoji.recent" << R"(s:["", 5, "😀", null])" << "😀";
        QTest::newRow("emoji not json") << "mivora.emoji.recent" << "s:[" << "";
        QTest::newRow("feed mixed") << "moments_feed_u" << R"(s:[{"a":1}, "text", [1]])" << R"([{"a":1}])";
        QTest::newRow("feed object") << "moments_feed_u" << R"(s:{"a":1})" << "[]";
        // The two fields are treated differently: a version may be text or a number, but a time
        // stored as text counts as 0.
        QTest::newRow("terms at as text") << "mivora.terms.accepted" << R"(s:{"version":"3","at":"77"})" << "3@0";
        QTest::newRow("terms whole") << "mivora.terms.accepted" << R"(s:{"version":4,"at":77})" << "4@77";
        QTest::newRow("terms broken") << "mivora.terms.accepted" << "s:nope" << "@0";
        QTest::newRow("box not json") << "mivora.box.u" << "s:{oops" << "{}";
        QTest::newRow("box array") << "mivora.box.u" << "s:[1]" << "{}";
        QTest::newRow("box object") << "mivora.box.u" << R"(s:{"g:1":{"x":[1]}})" << R"({"g:1":{"x":[1]}})";
        QTest::newRow("channels missing") << "mivora.channels.u" << "" << "{}";
        QTest::newRow("lang ja") << "mivora.lang" << "s:ja" << "ja";
        QTest::newRow("lang unknown") << "mivora.lang" << "s:fr" << "(system)";
        QTest::newRow("alert sound missing") << "mivora.alert.sound" << "" << "default";
        // The text "false" is not a stored boolean, so the default of true applies.
        QTest::newRow("alerts stored as text") << "mivora.alerts" << "s:false" << "true";
        QTest::newRow("list width missing") << "mivora.desk.listWidth" << "" << "(none)";
        QTest::newRow("list width") << "mivora.desk.listWidth" << "d:320.5" << "320.5";
        QTest::newRow("joined missing") << "mivora.device.joined.u" << "" << "0";
    }
    void readers() {
        QFETCH(QString, key);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        StoreSandbox box;
        // The key is written straight to the preferences, past the writers of LocalStore, since
        // those would not produce the malformed values.
        if (stored.startsWith("s:")) box.prefs().setString(key, stored.mid(2));
        if (stored.startsWith("d:")) box.prefs().setDouble(key, stored.mid(2).toDouble());
        // Each reader's result is turned into text so that one table can serve them all. A new key
        // in readers_data needs its own branch below; without one this stays empty.
        QString got;
        if (key == "mivora.desk.scale") got = QString::number(LocalStore::readDeskScale());
        if (key == "mivora.theme") got = LocalStore::readTheme();
        if (key == "mivora.emoji.recent") got = LocalStore::readRecentEmoji().join(",");
        if (key == "moments_feed_u") got = toJsonText(LocalStore::readMomentsFeed("u"));
        if (key == "mivora.terms.accepted") got = LocalStore::readTermsAccepted().version + "@" + QString::number(LocalStore::readTermsAccepted().at);
        if (key == "mivora.box.u") got = toJsonText(LocalStore::readThreads("u"));
        if (key == "mivora.channels.u") got = toJsonText(LocalStore::readChannels("u"));
        // "(system)" is the test's own mark for no stored choice, so that nullopt can be told from
        // an empty text; "(none)" does the same for the list width.
        if (key == "mivora.lang") got = LocalStore::readLang().value_or("(system)");
        if (key == "mivora.alert.sound") got = LocalStore::readAlertSound();
        if (key == "mivora.alerts") got = LocalStore::readAlerts() ? "true" : "false";
        if (key == "mivora.desk.listWidth") got = LocalStore::readListWidth() ? QString::number(*LocalStore::readListWidth()) : "(none)";
        if (key == "mivora.device.joined.u") got = QString::number(LocalStore::deviceJoinedAt("u"));
        QCOMPARE(got, expected);
    }

    void writersRoundTrip() {
        StoreSandbox box;
        LocalStore::saveErasedPeers("u", {"p1", "p2"});
        LocalStore::saveLeftGroups("u", {"g1"});
        LocalStore::saveFriendNotices("u", {"n"});
        LocalStore::saveDeviceJoinedAt("u", 42);
        LocalStore::saveBanners(false);
        LocalStore::saveRingSound("bell");
        LocalStore::saveTermsAccepted("7", 99);
        // Everything below must come from what was written, since the reopen drops what is held in
        // memory.
        box.reopen();
        QCOMPARE(LocalStore::readErasedPeers("u"), (QStringList{"p1", "p2"}));
        QCOMPARE(LocalStore::readLeftGroups("u"), QStringList{"g1"});
        QCOMPARE(LocalStore::readFriendNotices("u"), QStringList{"n"});
        QCOMPARE(LocalStore::deviceJoinedAt("u"), 42);
        LocalStore::clearDeviceJoined("u");
        // After clearing, the time reads as 0, the same as for a user it was never saved for.
        QCOMPARE(LocalStore::deviceJoinedAt("u"), 0);
        QCOMPARE(LocalStore::readBanners(), false);
        QCOMPARE(LocalStore::readRingSound(), QStringLiteral("bell"));
        // The stored form is fixed exactly: the version as text and the time as a number, because
        // the reader takes no time from text.
        QCOMPARE(*box.prefs().getString("mivora.terms.accepted"), QStringLiteral(R"({"version":"7","at":99})"));
    }
};

// Not registered until its abort in this suite is understood (see the issue note).
QZ_TEST(SavedAccountsTest)
QZ_TEST(SessionStoreTest)
QZ_TEST(CodeSendLogTest)
QZ_TEST(PreferenceKeysTest)
#include "local_store_test.moc"
